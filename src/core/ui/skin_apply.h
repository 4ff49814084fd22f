#pragma once
// Listing the skins of the program folder and the part of applying one that
// is not drawing: reading its layout file, merging it into the current state,
// loading its pictures, and finding the dialog theme it names.
//
// Contract:
// - Files are read from <program folder>/skins/ (layout files "*.skn", one
//   picture folder per skin) and <program folder>/system_skin/ (dialog
//   themes, "<name>.qss"). Every name is matched without regard to case.
// - Errors are values: a missing layout file reads as empty (nothing changes,
//   the pictures are still sought); the first missing or unreadable picture
//   stops the apply and is returned, with everything before it applied.
// - UI thread (the state belongs to the main window); no display needed.
//
// How the main window applies a skin (its downloadskinClick):
//   SkinApplyResult r = applySkin(programFolder(), selectedItem, devicePixelRatio(), m_skin);
//   then show m_skin.layout on every element (all sections), the dialog theme
//   of m_skin.layout.other.skin (dialogThemeStyleSheetPath; unknown names keep
//   the current theme), and the pictures of m_skin.pictures (buttons take their
//   normal picture's size). If r.error: show r.error->message() and stop there.
//   Otherwise size the window to the "fon.PNG" picture, fit the spectrum to
//   its panel, make the playlist 25 pixels shorter than the tabbed panel, and
//   set the peak option from r.layout.spectrum.pick, falling back to the
//   settings window's peak check box (not to the previous skin).

#include <QString>
#include <QStringList>

#include <optional>

#include "core/ui/skin_layout.h"
#include "core/ui/skin_pictures.h"

namespace quira {

// The folder of the layout files: <program folder>/skins/ (with a trailing
// separator), found without regard to case.
QString skinsFolder(const QString& programFolder);

// The layout files ("*.skn", any case) of the skins folder, file names with
// their extension, sorted by name without regard to case so that the list
// (and the skin applied on a first start, the first one) does not depend on
// the file system.
QStringList listSkins(const QString& programFolder);

// The index of the skin to select at start: the saved "Skin" index when it
// names an item of a list of `count`, else the first (or -1 for an empty list).
int skinIndexToSelect(std::optional<int> savedIndex, int count);

// The skin state the main window keeps for its whole run. The four globals
// start empty or 0; `layout` holds the current value of every skinned
// property (seed it with the window's own design, or leave it empty to mean
// "as the widgets are now"); `pictures` the pictures the elements show.
struct SkinState {
    QString CurrentSkinFile;    // full path of the applied layout file
    QString SkinPictureFolder;  // picture folder name, from `Other`/`Name`
    int OpenHeight = 0;         // window height with the playlist shown
    int ClosedHeight = 0;       // window height with it hidden
    SkinLayout layout;
    SkinPictures pictures;
};

struct SkinApplyResult {
    bool applied = false;                   // false: no item selected, nothing happened
    bool layoutFileFound = false;           // a missing layout file reads as empty
    SkinLayout layout;                      // the values of this file alone
    std::optional<SkinPictureError> error;  // the picture that stopped the apply
};

// Applies the layout file `item` (a name from listSkins) onto `state`:
// CurrentSkinFile := <skins folder>/<item>; the file's values are merged into
// state.layout; OpenHeight/ClosedHeight follow `PLBtn`'s Open/Offen when the
// file gives them; SkinPictureFolder := `Other`/`Name` when given; then the
// pictures load from <skins folder>/<SkinPictureFolder>/ into state.pictures
// in loading order, stopping at the first one that fails.
SkinApplyResult applySkin(const QString& programFolder, const QString& item,
                          qreal devicePixelRatio, SkinState& state);

// The style sheet file for the dialog theme `name` (the skin's `Other`/`Skin`):
// <program folder>/system_skin/<name>.qss when it exists. Nothing for an
// empty or unknown name, or one that is not a plain file name, so the
// current theme stays.
std::optional<QString> dialogThemeStyleSheetPath(const QString& programFolder,
                                                 const QString& name);

}  // namespace quira

#pragma once
// The pictures of a skin: which file each button and background takes in
// which state folder, the order they load in, and loading them.
//
// Contract:
// - A skin's pictures live in <program folder>/skins/<picture folder>/ with
//   one subfolder per state: "normal", "move" (pointer over), "down"
//   (pressed). Every folder and file name is matched without regard to case.
// - Buttons have a picture in each state; backgrounds, the status pictures and
//   the compact window's restore button have a normal picture only.
// - A picture may have a twin drawn at twice the size, named like it with
//   "@2x" before the extension ("play@2x.PNG"). At a device pixel ratio of 2
//   or more the twin is used when it exists and reads; the image then carries
//   device pixel ratio 2, so its deviceIndependentSize() is the size the
//   layout works with. A missing or broken twin falls back to the plain file.
// - Loading stops at the first picture that is missing or does not read, and
//   reports that file; the pictures loaded before it stay in the set.
// - QImage only (no display needed); call from one thread at a time.

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace quira {

enum class SkinPictureState { Normal, Move, Down };
inline constexpr std::size_t kSkinPictureStateCount = 3;

// The folder of a state: "normal", "move", "down".
QString skinPictureStateFolder(SkinPictureState state);

// Every picture of a skin, named after the section of the element that shows
// it; the last seven have a normal picture only.
enum class SkinPictureId {
    Forward,          // previous track: "left.PNG"
    PlayPause,
    Back,             // next track: "right.PNG"
    PauseBtn,
    StopBtn,
    Replay,
    Random,
    Menu,
    SearchBtn,
    AddBtn,
    DelBtn,
    SomeBtn,
    SortBtn,
    PlayListBtn,
    MinimizeBtn,      // "minimized.PNG" when normal, "minimize.PNG" otherwise
    FixBtn,
    CloseBtn,
    SoundOffing,
    PLBtn,
    EQBtn,
    MinimizeLeftBtn,
    MinimizePlayBtn,
    MinimizeRightBtn,
    Fon,              // main window background; the window takes its size
    MiniFon,          // compact window background
    InfoImg,          // information panel picture
    MiniSoundOff,     // compact window's restore button
    StatusPlay,
    StatusPause,
    StatusStop,
};
inline constexpr std::size_t kSkinPictureCount = 30;

// True for the pictures that exist in all three states.
bool skinPictureHasStates(SkinPictureId id);

// The file name of a picture in a state, e.g. "left.PNG"; empty for a state a
// single-state picture does not have.
QString skinPictureFileName(SkinPictureId id, SkinPictureState state);

// Every picture of the three state folders in loading order: all normal
// pictures (single-state ones included), then the hover pictures, then the
// pressed ones.
struct SkinPictureRef {
    SkinPictureId id;
    SkinPictureState state;
};
const std::vector<SkinPictureRef>& skinPictureLoadOrder();

// "left.PNG" -> "left@2x.PNG".
QString skinPictureTwinName(const QString& fileName);

// A picture that was missing or did not read.
struct SkinPictureError {
    QString path;      // the file sought (as found on disk, or as composed)
    QString fileName;  // e.g. "left.PNG"
    bool missing = true;  // false: it exists but is not a readable picture

    // The message for the user; it names the file.
    QString message() const;
};

// The loaded pictures of one skin.
class SkinPictures {
public:
    const QImage& image(SkinPictureId id, SkinPictureState state = SkinPictureState::Normal) const;
    bool has(SkinPictureId id, SkinPictureState state = SkinPictureState::Normal) const;
    void set(SkinPictureId id, SkinPictureState state, QImage image);
    // Number of pictures loaded.
    int count() const;

private:
    std::array<std::array<QImage, kSkinPictureStateCount>, kSkinPictureCount> m_images;
};

// `path` if it exists, else the entry that matches it without regard to case,
// component by component below `base` (which is taken as it is). Returns the
// composed path when nothing matches. `relative` uses '/' between parts.
QString findPathIgnoringCase(const QString& base, const QString& relative);

// Loads every picture of the folder `pictureRoot` (the skin's picture folder,
// holding normal/, move/, down/) into `out`, in loading order, at
// `devicePixelRatio`. Returns the first failure, or nothing when all loaded.
std::optional<SkinPictureError> loadSkinPictures(const QString& pictureRoot, qreal devicePixelRatio,
                                                 SkinPictures& out);

// Loads one picture file (with its @2x twin at ratio >= 2); a null image when
// it does not read.
QImage loadSkinPictureFile(const QString& path, qreal devicePixelRatio);

}  // namespace quira

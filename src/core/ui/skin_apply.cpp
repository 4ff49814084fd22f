/*
 * Finds the skins folder and lists its .skn files. It picks which entry to select and applies a
 * skin: the layout file is read, merged into SkinState, and the skin's pictures are loaded. It
 * also locates a dialog theme style sheet. Folder and file names are matched ignoring case through
 * findPathIgnoringCase.
 */
#include "core/ui/skin_apply.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "core/common/paths.h"

namespace quira {
namespace {

// Layout files are a few kilobytes; anything past this is not a layout.
constexpr qint64 kMaxLayoutFileBytes = 1 << 20;

// Rejects separators and the dot names, so the name stays a single entry inside system_skin.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
           name != u"." && name != u"..";
}

}  // namespace

QString skinsFolder(const QString& programFolder) {
    return withTrailingSeparator(findPathIgnoringCase(programFolder, QStringLiteral("skins")));
}

QStringList listSkins(const QString& programFolder) {
    const QDir dir(skinsFolder(programFolder));
    QStringList names;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        // The suffix matches in any case, so "Blue.SKN" is listed.
        if (info.suffix().compare(u"skn", Qt::CaseInsensitive) == 0) {
            names << info.fileName();
        }
    }
    // Sorts ignoring case, then breaks ties by a case-sensitive compare, so "A.skn" and "a.skn"
    // always come out in the same order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

int skinIndexToSelect(std::optional<int> savedIndex, int count) {
    if (count <= 0) {
        return -1;
    }
    // A saved index of 5 with 3 skins falls back to 0. With no skins, the result is -1.
    if (savedIndex && *savedIndex >= 0 && *savedIndex < count) {
        return *savedIndex;
    }
    return 0;
}

SkinApplyResult applySkin(const QString& programFolder, const QString& item,
                          qreal devicePixelRatio, SkinState& state) {
    SkinApplyResult result;
    // An empty item leaves state untouched and returns with applied false.
    if (item.isEmpty()) {
        return result;
    }
    result.applied = true;

    const QString folder = skinsFolder(programFolder);
    // This is set even when no such file exists.
    state.CurrentSkinFile = findPathIgnoringCase(folder, item);

    QFile file(state.CurrentSkinFile);
    if (QFileInfo(state.CurrentSkinFile).isFile() && file.open(QIODevice::ReadOnly)) {
        result.layoutFileFound = true;
        // Reads at most 1 MiB; the rest of a larger file is not read.
        result.layout = SkinLayout::fromBytes(file.read(kMaxLayoutFileBytes));
    }
    result.layout.applyOnto(state.layout);

    // Heights and the picture folder change only when the layout names them. Otherwise the values
    // from the previous skin stay.
    if (result.layout.plBtn.open) {
        state.OpenHeight = *result.layout.plBtn.open;
    }
    if (result.layout.plBtn.offen) {
        state.ClosedHeight = *result.layout.plBtn.offen;
    }
    if (result.layout.other.name) {
        state.SkinPictureFolder = *result.layout.other.name;
    }

    const QString pictureRoot = findPathIgnoringCase(folder, state.SkinPictureFolder);
    // The result is still marked applied when loading the pictures fails; the failure is reported
    // only through error.
    result.error = loadSkinPictures(pictureRoot, devicePixelRatio, state.pictures);
    return result;
}

std::optional<QString> dialogThemeStyleSheetPath(const QString& programFolder,
                                                 const QString& name) {
    const QString trimmed = name.trimmed();
    // Surrounding spaces are trimmed before the check, so " dark " looks up dark.qss.
    if (!isPlainFileName(trimmed)) {
        return std::nullopt;
    }
    const QString themes = findPathIgnoringCase(programFolder, QStringLiteral("system_skin"));
    const QString path = findPathIgnoringCase(themes, trimmed + QStringLiteral(".qss"));
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace quira

/*
 * Finds, reads and stores the pictures of a skin folder. A fixed table gives each picture id its
 * file name in the normal folder and, for buttons, the name used in the move and down folders; the
 * load order is derived from it. Paths are resolved part by part without regard to case, and a @2x
 * twin is preferred on dense screens. loadSkinPictures walks the order, filling a SkinPictures
 * grid of id by state until the first missing or unreadable file.
 */
#include "core/ui/skin_pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace quira {
namespace {

struct PictureEntry {
    SkinPictureId id;
    const char16_t* normal;  // file in "normal"
    const char16_t* other;   // file in "move" and "down"; nullptr: normal only
};

// In loading order within a state folder.
constexpr std::array<PictureEntry, kSkinPictureCount> kPictures = {{
    {SkinPictureId::Forward, u"left.PNG", u"left.PNG"},
    {SkinPictureId::PlayPause, u"play.PNG", u"play.PNG"},
    {SkinPictureId::Back, u"right.PNG", u"right.PNG"},
    {SkinPictureId::PauseBtn, u"pause.PNG", u"pause.PNG"},
    {SkinPictureId::StopBtn, u"stop.PNG", u"stop.PNG"},
    {SkinPictureId::Replay, u"replay.PNG", u"replay.PNG"},
    {SkinPictureId::Random, u"random.PNG", u"random.PNG"},
    {SkinPictureId::Menu, u"menu.PNG", u"menu.PNG"},
    {SkinPictureId::SearchBtn, u"search.PNG", u"search.PNG"},
    {SkinPictureId::AddBtn, u"add.PNG", u"add.PNG"},
    {SkinPictureId::DelBtn, u"del.PNG", u"del.PNG"},
    {SkinPictureId::SomeBtn, u"other.PNG", u"other.PNG"},
    {SkinPictureId::SortBtn, u"sort.PNG", u"sort.PNG"},
    {SkinPictureId::PlayListBtn, u"playlist.PNG", u"playlist.PNG"},
    {SkinPictureId::MinimizeBtn, u"minimized.PNG", u"minimize.PNG"},
    {SkinPictureId::FixBtn, u"fixed.PNG", u"fixed.PNG"},
    {SkinPictureId::CloseBtn, u"close.PNG", u"close.PNG"},
    {SkinPictureId::SoundOffing, u"soundoffing.PNG", u"soundoffing.PNG"},
    {SkinPictureId::PLBtn, u"pl.PNG", u"pl.PNG"},
    {SkinPictureId::EQBtn, u"eq.PNG", u"eq.PNG"},
    {SkinPictureId::MinimizeLeftBtn, u"minileft.PNG", u"minileft.PNG"},
    {SkinPictureId::MinimizePlayBtn, u"miniplay.PNG", u"miniplay.PNG"},
    {SkinPictureId::MinimizeRightBtn, u"miniright.PNG", u"miniright.PNG"},
    {SkinPictureId::Fon, u"fon.PNG", nullptr},
    {SkinPictureId::MiniFon, u"minifon.PNG", nullptr},
    {SkinPictureId::InfoImg, u"infoimg.PNG", nullptr},
    {SkinPictureId::MiniSoundOff, u"minisoundoff.PNG", nullptr},
    {SkinPictureId::StatusPlay, u"statusplay.PNG", nullptr},
    {SkinPictureId::StatusPause, u"statuspause.PNG", nullptr},
    {SkinPictureId::StatusStop, u"statusstop.PNG", nullptr},
}};

// The table is indexed by the id's numeric value, so the entry at position n must be the one whose
// id converts to n. Reordering kPictures without the enum would return the wrong file names.
const PictureEntry& entryOf(SkinPictureId id) { return kPictures[static_cast<std::size_t>(id)]; }

std::size_t indexOf(SkinPictureState state) { return static_cast<std::size_t>(state); }

// Skin pictures are PNG files by name. Read as PNG straight away, they never
// make Qt load every image-format plug-in to ask each whether it knows the
// file (those libraries would stay resident for the program's life). A file
// in another format under a picture's name still reads, by its content, on
// the second try.
QImage readPicture(const QString& path) {
    QImage image;
    {
        // The block ends the reader's life before the fallback load reads the same file again.
        QImageReader reader(path, QByteArrayLiteral("png"));
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
    }
    if (image.isNull()) {
        image.load(path);
    }
    return image;
}

}  // namespace

QString skinPictureStateFolder(SkinPictureState state) {
    switch (state) {
    case SkinPictureState::Normal:
        return QStringLiteral("normal");
    case SkinPictureState::Move:
        return QStringLiteral("move");
    case SkinPictureState::Down:
        return QStringLiteral("down");
    }
    return {};
}

bool skinPictureHasStates(SkinPictureId id) { return entryOf(id).other != nullptr; }

QString skinPictureFileName(SkinPictureId id, SkinPictureState state) {
    const PictureEntry& entry = entryOf(id);
    // For Move and Down of a picture without states, `other` is nullptr, so the result is an empty
    // string.
    const char16_t* name = state == SkinPictureState::Normal ? entry.normal : entry.other;
    return name ? QString::fromUtf16(name) : QString();
}

const std::vector<SkinPictureRef>& skinPictureLoadOrder() {
    // Built once: the table's normal pictures come first, then the move pictures of the 23 rows
    // that have a second name, then their down pictures, each state in table order.
    static const std::vector<SkinPictureRef> order = [] {
        std::vector<SkinPictureRef> refs;
        for (const SkinPictureState state :
             {SkinPictureState::Normal, SkinPictureState::Move, SkinPictureState::Down}) {
            for (const PictureEntry& entry : kPictures) {
                if (state == SkinPictureState::Normal || entry.other) {
                    refs.push_back({entry.id, state});
                }
            }
        }
        return refs;
    }();
    return order;
}

QString skinPictureTwinName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0) {
        return fileName + QStringLiteral("@2x");
    }
    return fileName.first(dot) + QStringLiteral("@2x") + fileName.sliced(dot);
}

QString SkinPictureError::message() const {
    // Shows the resolved path, or the bare file name when no path was set, with the platform's
    // separators. The text differs for a missing file and an unreadable one.
    const QString shown = QDir::toNativeSeparators(path.isEmpty() ? fileName : path);
    return missing ? QStringLiteral("Не найдена картинка скина:\n%1").arg(shown)
                   : QStringLiteral("Не удалось прочитать картинку скина:\n%1").arg(shown);
}

const QImage& SkinPictures::image(SkinPictureId id, SkinPictureState state) const {
    return m_images[static_cast<std::size_t>(id)][indexOf(state)];
}

bool SkinPictures::has(SkinPictureId id, SkinPictureState state) const {
    return !image(id, state).isNull();
}

void SkinPictures::set(SkinPictureId id, SkinPictureState state, QImage image) {
    m_images[static_cast<std::size_t>(id)][indexOf(state)] = std::move(image);
}

// Counts filled slots only. Move and Down of pictures without states are never set by
// loadSkinPictures, so they stay null and are not counted.
int SkinPictures::count() const {
    int n = 0;
    for (const auto& states : m_images) {
        for (const QImage& image : states) {
            n += image.isNull() ? 0 : 1;
        }
    }
    return n;
}

QString findPathIgnoringCase(const QString& base, const QString& relative) {
    QString path = base;
    bool resolving = true;  // stop listing folders once a part is not found
    // Empty parts are skipped, so "a//b" resolves like "a/b".
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString direct = path.isEmpty() || path.endsWith(u'/') ? path + part
                                                                     : path + u'/' + part;
        // An exact match is taken without listing the folder. Once one part has no match, the rest
        // are appended as given, since a missing folder cannot be listed. Example: with skins/blue
        // on disk, base /app and "Skins/Blue" resolve to /app/skins/blue, while "Skins/Red" gives
        // /app/skins/Red, which does not exist.
        if (!resolving || QFileInfo::exists(direct)) {
            path = direct;
            continue;
        }
        // An empty base is listed as the current folder, while the returned path stays relative.
        const QStringList entries = QDir(path.isEmpty() ? QStringLiteral(".") : path)
                                        .entryList(QDir::AllEntries | QDir::Hidden |
                                                   QDir::System | QDir::NoDotAndDotDot);
        QString match;
        for (const QString& entry : entries) {
            // When several names differ only by case, the first match in listing order wins.
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        }
        if (match.isEmpty()) {
            resolving = false;
            path = direct;
        } else {
            path = path.isEmpty() || path.endsWith(u'/') ? path + match : path + u'/' + match;
        }
    }
    return path;
}

QImage loadSkinPictureFile(const QString& path, qreal devicePixelRatio) {
    // Below a ratio of 2 the twin is never sought. A twin is marked with ratio 2.0 so its logical
    // size equals the normal picture's. If it is absent or unreadable, the normal file is used.
    if (devicePixelRatio >= 2.0) {
        const QFileInfo info(path);
        const QString twin = findPathIgnoringCase(info.path(), skinPictureTwinName(info.fileName()));
        if (QFileInfo(twin).isFile()) {
            QImage image = readPicture(twin);
            if (!image.isNull()) {
                image.setDevicePixelRatio(2.0);
                return image;
            }
        }
    }
    return QFileInfo(path).isFile() ? readPicture(path) : QImage();
}

std::optional<SkinPictureError> loadSkinPictures(const QString& pictureRoot, qreal devicePixelRatio,
                                                 SkinPictures& out) {
    std::array<QString, kSkinPictureStateCount> folders;
    for (const SkinPictureState state :
         {SkinPictureState::Normal, SkinPictureState::Move, SkinPictureState::Down}) {
        folders[indexOf(state)] = findPathIgnoringCase(pictureRoot, skinPictureStateFolder(state));
    }
    for (const SkinPictureRef& ref : skinPictureLoadOrder()) {
        const QString fileName = skinPictureFileName(ref.id, ref.state);
        const QString path = findPathIgnoringCase(folders[indexOf(ref.state)], fileName);
        // A missing file stops the load with `missing` set; a file that exists but does not decode
        // stops it with `missing` clear.
        if (!QFileInfo(path).isFile()) {
            return SkinPictureError{path, fileName, true};
        }
        QImage image = loadSkinPictureFile(path, devicePixelRatio);
        if (image.isNull()) {
            return SkinPictureError{path, fileName, false};
        }
        // `out` is not cleared first: pictures loaded before a failure replace their slots, and
        // those after it keep whatever `out` held before.
        out.set(ref.id, ref.state, std::move(image));
    }
    return std::nullopt;
}

}  // namespace quira

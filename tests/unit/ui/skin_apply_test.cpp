/*
 * Checks how applySkin reads a layout file and its pictures into a SkinState, and checks the
 * helpers listSkins, skinIndexToSelect and dialogThemeStyleSheetPath, against program folders the
 * tests build in a temporary directory. SkinFolder writes .skn text and a small PNG for every
 * picture and state in skinPictureLoadOrder, and tags each PNG with the path the program asks for,
 * so tagOf can tell which file ended up in which slot. Several tests pass one SkinState through
 * successive applySkin calls to check what a skin leaves over from the one before. Others remove
 * or corrupt one file to check where loading stops and what the error names.
 */
#include "core/ui/skin_apply.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quira {
namespace {

// The three states a button has; backgrounds and status pictures have only Normal.
constexpr SkinPictureState kStates[] = {SkinPictureState::Normal, SkinPictureState::Move,
                                        SkinPictureState::Down};

// A program folder with skins made by code. Every picture is a small PNG
// that carries "<state folder>/<file name>" as a text chunk, so a test can
// tell which file a picture came from.
class SkinFolder {
public:
    // A failure is recorded with EXPECT and construction goes on; later writes then fail on their
    // own asserts.
    SkinFolder() { EXPECT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("skins"))); }

    QString programFolder() const { return m_dir.path(); }
    // Ends in a slash so file and folder names can be appended directly.
    QString skinsPath() const { return m_dir.path() + QStringLiteral("/skins/"); }

    void writeLayout(const QString& name, const QByteArray& text) const {
        // ASSERT in a void helper returns from the helper only, so the calling test carries on
        // after a failed write.
        ASSERT_TRUE(test::writeFileBytes(skinsPath() + name, text));
    }

    // All pictures of a picture folder; `upperCase` writes folder and file
    // names in another case than the program asks for.
    void writePictures(const QString& folder, bool upperCase = false, bool twins = false) const {
        for (const SkinPictureRef& ref : skinPictureLoadOrder()) {
            QString stateFolder = skinPictureStateFolder(ref.state);
            QString file = skinPictureFileName(ref.id, ref.state);
            // The tag is taken before upper-casing, so it always holds the name the program asks
            // for, for example normal/fon.PNG even when the file on disk is NORMAL/FON.PNG.
            const QString tag = stateFolder + u'/' + file;
            if (upperCase) {
                stateFolder = stateFolder.toUpper();
                file = file.toUpper();
            }
            const QString dir = skinsPath() + folder + u'/' + stateFolder;
            ASSERT_TRUE(QDir().mkpath(dir));
            // Plain pictures are 6 by 4 and their twins 12 by 8, so a twin at ratio 2 has the same
            // device-independent size as the plain picture.
            writePicture(dir + u'/' + file, tag, QSize(6, 4));
            if (twins) {
                // The twin's tag ends in "@2x" so tests can tell it from the plain file.
                writePicture(dir + u'/' + skinPictureTwinName(file), tag + QStringLiteral("@2x"),
                             QSize(12, 8));
            }
        }
    }

    static void writePicture(const QString& path, const QString& tag, QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // The QImage text is stored in the PNG and comes back through QImage::text after loading.
        image.setText(QStringLiteral("file"), tag);
        ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
    }

    QString picturePath(const QString& folder, SkinPictureId id, SkinPictureState state) const {
        // Uses the program's own case, so it matches files written without upperCase.
        return skinsPath() + folder + u'/' + skinPictureStateFolder(state) + u'/' +
               skinPictureFileName(id, state);
    }

private:
    // The whole folder is deleted when the SkinFolder goes out of scope.
    QTemporaryDir m_dir;
};

QString tagOf(const SkinState& state, SkinPictureId id, SkinPictureState s) {
    // Empty when the slot holds no picture, or holds a picture without the tag.
    return state.pictures.image(id, s).text(QStringLiteral("file"));
}

TEST(SkinApplyTest, PreviousAndNextButtonsAndTheMinimizeButtonTakeTheirFiles) {
    SkinFolder folder;
    folder.writeLayout(QStringLiteral("a.skn"), "[Other]\r\nName=pics\r\n");
    folder.writePictures(QStringLiteral("pics"));
    SkinState state;
    const SkinApplyResult r = applySkin(folder.programFolder(), QStringLiteral("a.skn"), 1.0, state);
    ASSERT_FALSE(r.error) << r.error->message().toStdString();
    for (const SkinPictureState s : kStates) {
        const QString dir = skinPictureStateFolder(s) + u'/';
        // Forward is drawn from left.PNG and Back from right.PNG in each state.
        EXPECT_EQ(tagOf(state, SkinPictureId::Forward, s), dir + QStringLiteral("left.PNG"));
        EXPECT_EQ(tagOf(state, SkinPictureId::Back, s), dir + QStringLiteral("right.PNG"));
    }
    // The normal minimize picture comes from a file with a different name than its move and down
    // pictures.
    EXPECT_EQ(tagOf(state, SkinPictureId::MinimizeBtn, SkinPictureState::Normal),
              QStringLiteral("normal/minimized.PNG"));
    EXPECT_EQ(tagOf(state, SkinPictureId::MinimizeBtn, SkinPictureState::Move),
              QStringLiteral("move/minimize.PNG"));
    EXPECT_EQ(tagOf(state, SkinPictureId::MinimizeBtn, SkinPictureState::Down),
              QStringLiteral("down/minimize.PNG"));
    // Backgrounds and status pictures have a normal picture only.
    EXPECT_EQ(tagOf(state, SkinPictureId::Fon, SkinPictureState::Normal), QStringLiteral("normal/fon.PNG"));
    EXPECT_FALSE(state.pictures.has(SkinPictureId::Fon, SkinPictureState::Move));
    EXPECT_FALSE(state.pictures.has(SkinPictureId::StatusStop, SkinPictureState::Down));
    // 23 pictures with three states each plus 7 with a normal picture only, 76 in all.
    EXPECT_EQ(state.pictures.count(), 23 * 3 + 7);
    EXPECT_EQ(state.SkinPictureFolder, QStringLiteral("pics"));
    EXPECT_EQ(state.CurrentSkinFile, folder.skinsPath() + QStringLiteral("a.skn"));
}

TEST(SkinApplyTest, NamesMatchWithoutRegardToCase) {
    SkinFolder folder;
    // Section, key, folder and file names all differ in case from what the program and the test
    // ask for.
    folder.writeLayout(QStringLiteral("Dark.SKN"), "[OTHER]\r\nname=Pics\r\n[forward]\r\nLEFT=9\r\n");
    folder.writePictures(QStringLiteral("PICS"), /*upperCase=*/true);
    SkinState state;
    const SkinApplyResult r = applySkin(folder.programFolder(), QStringLiteral("dark.skn"), 1.0, state);
    ASSERT_FALSE(r.error) << r.error->message().toStdString();
    EXPECT_TRUE(r.layoutFileFound);
    EXPECT_EQ(state.layout.forward.left, 9);
    // The current skin file keeps the name as it is on disk, not as it was asked for.
    EXPECT_EQ(state.CurrentSkinFile, folder.skinsPath() + QStringLiteral("Dark.SKN"));
    EXPECT_EQ(tagOf(state, SkinPictureId::PlayPause, SkinPictureState::Down),
              QStringLiteral("down/play.PNG"));
}

TEST(SkinApplyTest, PlaylistHeightsChangeOnlyWithAPlaylistButtonSection) {
    SkinFolder folder;
    folder.writePictures(QStringLiteral("p"));
    folder.writeLayout(QStringLiteral("none.skn"), "[Other]\r\nName=p\r\n[EQBtn]\r\nLeft=3\r\n");
    folder.writeLayout(QStringLiteral("some.skn"),
                       "[Other]\r\nName=p\r\n[PLBtn]\r\nOpen=600\r\nOffen=372\r\n");
    // half.skn has no Other section, so it names no picture folder; its Open is hex ($1F4 is 500)
    // and its Offen does not parse.
    folder.writeLayout(QStringLiteral("half.skn"), "[PLBtn]\r\nOpen=$1F4\r\nOffen=low\r\n");

    SkinState state;
    ASSERT_FALSE(applySkin(folder.programFolder(), QStringLiteral("none.skn"), 1.0, state).error);
    // A skin without PLBtn leaves both heights at their initial 0.
    EXPECT_EQ(state.OpenHeight, 0);  // the very first apply
    EXPECT_EQ(state.ClosedHeight, 0);
    ASSERT_FALSE(applySkin(folder.programFolder(), QStringLiteral("some.skn"), 1.0, state).error);
    EXPECT_EQ(state.OpenHeight, 600);
    EXPECT_EQ(state.ClosedHeight, 372);
    // The heights survive a later skin that has no PLBtn section.
    ASSERT_FALSE(applySkin(folder.programFolder(), QStringLiteral("none.skn"), 1.0, state).error);
    EXPECT_EQ(state.OpenHeight, 600);
    EXPECT_EQ(state.ClosedHeight, 372);
    // The picture folder is kept from the last skin that named one.
    ASSERT_FALSE(applySkin(folder.programFolder(), QStringLiteral("half.skn"), 1.0, state).error);
    // Open takes the parsed 500, while the unparsable Offen leaves 372 in place.
    EXPECT_EQ(state.OpenHeight, 500);
    EXPECT_EQ(state.ClosedHeight, 372);
    EXPECT_EQ(state.SkinPictureFolder, QStringLiteral("p"));
}

TEST(SkinApplyTest, SpectrumHiddenByOneSkinStaysHiddenWithASkinWithoutIt) {
    SkinFolder folder;
    folder.writePictures(QStringLiteral("p"));
    folder.writeLayout(QStringLiteral("a.skn"), "[Other]\r\nName=p\r\n[Spectrum]\r\nVisible=0\r\nPick=1\r\n");
    folder.writeLayout(QStringLiteral("b.skn"), "[Other]\r\nName=p\r\n[Volume]\r\nTop=4\r\n");
    SkinState state;
    // Set before the first apply, so the test shows that a skin, not the start value, turns the
    // spectrum off.
    state.layout.spectrum.visible = true;
    ASSERT_FALSE(applySkin(folder.programFolder(), QStringLiteral("a.skn"), 1.0, state).error);
    const SkinApplyResult b = applySkin(folder.programFolder(), QStringLiteral("b.skn"), 1.0, state);
    ASSERT_FALSE(b.error);
    EXPECT_EQ(state.layout.spectrum.visible, false);
    // The peak option falls back to the settings check box, not to the last skin.
    EXPECT_EQ(b.layout.spectrum.pick, std::nullopt);
    EXPECT_EQ(state.layout.volume.top, 4);
}

TEST(SkinApplyTest, AMissingPictureStopsTheApplyAndNamesTheFile) {
    SkinFolder folder;
    folder.writePictures(QStringLiteral("p"));
    // Fon and PLBtn are given so the test can show that layout values are applied before any
    // picture is loaded.
    folder.writeLayout(QStringLiteral("a.skn"), "[Other]\r\nName=p\r\nFon=255\r\n[PLBtn]\r\nOpen=600\r\n");
    const QString missing = folder.picturePath(QStringLiteral("p"), SkinPictureId::StopBtn, SkinPictureState::Move);
    ASSERT_TRUE(QFile::remove(missing));

    SkinState state;
    const SkinApplyResult r = applySkin(folder.programFolder(), QStringLiteral("a.skn"), 1.0, state);
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->missing);
    EXPECT_EQ(r.error->fileName, QStringLiteral("stop.PNG"));
    EXPECT_EQ(r.error->path, missing);
    EXPECT_TRUE(r.error->message().contains(missing)) << r.error->message().toStdString();
    // Everything before the picture is applied, nothing after it is.
    EXPECT_EQ(state.layout.other.fon, 255);
    EXPECT_EQ(state.OpenHeight, 600);
    // In load order, StatusStop normal and PauseBtn move come before StopBtn move; Replay move and
    // Forward down come after it.
    EXPECT_TRUE(state.pictures.has(SkinPictureId::StatusStop, SkinPictureState::Normal));
    EXPECT_TRUE(state.pictures.has(SkinPictureId::PauseBtn, SkinPictureState::Move));
    EXPECT_FALSE(state.pictures.has(SkinPictureId::StopBtn, SkinPictureState::Move));
    EXPECT_FALSE(state.pictures.has(SkinPictureId::Replay, SkinPictureState::Move));
    EXPECT_FALSE(state.pictures.has(SkinPictureId::Forward, SkinPictureState::Down));

    // A file that is there but is no picture stops it the same way.
    ASSERT_TRUE(test::writeFileBytes(missing, QByteArray("\x89PNG not really", 15)));
    // A fresh state, so no picture from the first run counts.
    SkinState again;
    const SkinApplyResult r2 = applySkin(folder.programFolder(), QStringLiteral("a.skn"), 1.0, again);
    ASSERT_TRUE(r2.error);
    // The missing flag tells an absent file from one that is there but unreadable; path names the
    // file in both cases.
    EXPECT_FALSE(r2.error->missing);
    EXPECT_EQ(r2.error->path, missing);
}

TEST(SkinApplyTest, AMissingLayoutFileChangesNothingButPicturesAreSought) {
    SkinFolder folder;
    folder.writePictures(QStringLiteral("p"));
    folder.writeLayout(QStringLiteral("a.skn"), "[Other]\r\nName=p\r\n[Back]\r\nLeft=5\r\n");
    SkinState state;
    ASSERT_FALSE(applySkin(folder.programFolder(), QStringLiteral("a.skn"), 1.0, state).error);
    // A snapshot to show that a skin file that does not exist leaves the layout untouched.
    const SkinLayout before = state.layout;

    const SkinApplyResult r = applySkin(folder.programFolder(), QStringLiteral("gone.skn"), 1.0, state);
    // The apply still counts as applied and reloads the pictures from the folder kept in state.
    EXPECT_TRUE(r.applied);
    EXPECT_FALSE(r.layoutFileFound);
    EXPECT_FALSE(r.error);  // the pictures of the current folder are found again
    EXPECT_EQ(state.layout, before);
    // The current skin file is set to the missing name even so.
    EXPECT_EQ(state.CurrentSkinFile, folder.skinsPath() + QStringLiteral("gone.skn"));

    // Nothing selected: nothing happens at all.
    const SkinApplyResult none = applySkin(folder.programFolder(), QString(), 1.0, state);
    // An empty name is not applied and leaves the current skin file alone.
    EXPECT_FALSE(none.applied);
    EXPECT_EQ(state.CurrentSkinFile, folder.skinsPath() + QStringLiteral("gone.skn"));

    // With no picture folder named anywhere the first picture is reported.
    SkinState fresh;
    const SkinApplyResult r3 = applySkin(folder.programFolder(), QStringLiteral("gone.skn"), 1.0, fresh);
    ASSERT_TRUE(r3.error);
    // With no folder named, the first picture sought is left.PNG, the normal Forward picture, and
    // that is what fails.
    EXPECT_EQ(r3.error->fileName, QStringLiteral("left.PNG"));
}

TEST(SkinApplyTest, TwinsAreUsedAtTwiceThePixelRatio) {
    SkinFolder folder;
    folder.writePictures(QStringLiteral("p"), /*upperCase=*/true, /*twins=*/true);
    folder.writeLayout(QStringLiteral("a.skn"), "[Other]\r\nName=p\r\n");
    // 1.5 stays on the plain files and 3.0 uses the twins: the twin is taken once the ratio
    // reaches 2.
    for (const qreal dpr : {1.0, 1.5, 2.0, 3.0}) {
        SkinState state;
        ASSERT_FALSE(applySkin(folder.programFolder(), QStringLiteral("a.skn"), dpr, state).error);
        const QImage& play = state.pictures.image(SkinPictureId::PlayPause, SkinPictureState::Move);
        EXPECT_EQ(play.text(QStringLiteral("file")),
                  dpr >= 2 ? QStringLiteral("move/play.PNG@2x") : QStringLiteral("move/play.PNG"))
            << dpr;
        // Either way the layout sees the same size.
        EXPECT_EQ(play.deviceIndependentSize(), QSizeF(6, 4)) << dpr;
    }
    // A broken twin falls back to the plain picture.
    const QString twin = folder.skinsPath() + QStringLiteral("p/NORMAL/") +
                         skinPictureTwinName(QStringLiteral("FON.PNG"));
    // The twin file exists but holds no picture.
    ASSERT_TRUE(test::writeFileBytes(twin, "broken"));
    SkinState state;
    ASSERT_FALSE(applySkin(folder.programFolder(), QStringLiteral("a.skn"), 2.0, state).error);
    EXPECT_EQ(tagOf(state, SkinPictureId::Fon, SkinPictureState::Normal), QStringLiteral("normal/fon.PNG"));
    // The fallback keeps the plain picture's ratio of 1, even though 2.0 was asked for.
    EXPECT_EQ(state.pictures.image(SkinPictureId::Fon).devicePixelRatio(), 1.0);
}

TEST(SkinApplyTest, APictureInAnotherFormatUnderItsPngNameStillReads) {
    SkinFolder folder;
    folder.writePictures(QStringLiteral("p"), /*upperCase=*/false, /*twins=*/true);
    folder.writeLayout(QStringLiteral("a.skn"), "[Other]\r\nName=p\r\n");
    const QString fon = folder.picturePath(QStringLiteral("p"), SkinPictureId::Fon, SkinPictureState::Normal);
    QImage bitmap(10, 7, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    // The file keeps its .PNG name but holds BMP data, so the reader must go by content.
    ASSERT_TRUE(bitmap.save(fon, "BMP"));
    ASSERT_TRUE(bitmap.scaled(20, 14).save(folder.skinsPath() + QStringLiteral("p/normal/") +
                                               skinPictureTwinName(QStringLiteral("fon.PNG")),
                                           "BMP"));
    for (const qreal dpr : {1.0, 2.0}) {
        SkinState state;
        const SkinApplyResult r = applySkin(folder.programFolder(), QStringLiteral("a.skn"), dpr, state);
        ASSERT_FALSE(r.error) << r.error->message().toStdString();
        const QImage& picture = state.pictures.image(SkinPictureId::Fon);
        // The 10 by 7 picture at ratio 1 and the 20 by 14 twin at ratio 2 both give 10 by 7.
        EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(10, 7)) << dpr;
        EXPECT_EQ(picture.devicePixelRatio(), dpr);
        // Blue shows that the BMP content was loaded, not one of the red test PNGs.
        EXPECT_EQ(picture.pixelColor(3, 3), QColor(Qt::blue)) << dpr;
    }
}

TEST(SkinApplyTest, ListsLayoutFilesSortedAndPicksTheSavedOne) {
    SkinFolder folder;
    folder.writeLayout(QStringLiteral("beta.skn"), "");
    folder.writeLayout(QStringLiteral("Alpha.SKN"), "");
    folder.writeLayout(QStringLiteral("notes.txt"), "");
    folder.writeLayout(QStringLiteral("skn"), "");
    ASSERT_TRUE(QDir(folder.skinsPath()).mkdir(QStringLiteral("folder.skn")));
    // Only files ending in .skn, in any case, count: notes.txt, a file named just skn and a folder
    // named folder.skn are left out, and the sort ignores case.
    EXPECT_EQ(listSkins(folder.programFolder()),
              (QStringList{QStringLiteral("Alpha.SKN"), QStringLiteral("beta.skn")}));
    // A program folder without a skins folder lists nothing.
    EXPECT_TRUE(listSkins(folder.programFolder() + QStringLiteral("/nowhere")).isEmpty());

    const std::vector<std::tuple<std::optional<int>, int, int>> cases = {
        {std::nullopt, 2, 0}, {1, 2, 1}, {2, 2, 0}, {-1, 2, 0}, {0, 0, -1}, {std::nullopt, 0, -1},
    };
    for (const auto& [saved, count, expected] : cases) {
        EXPECT_EQ(skinIndexToSelect(saved, count), expected) << saved.value_or(-99) << " " << count;
    }
}

TEST(SkinApplyTest, DialogThemesAreFoundByNameOnly) {
    SkinFolder folder;
    ASSERT_TRUE(QDir(folder.programFolder()).mkpath(QStringLiteral("System_Skin")));
    const QString qss = folder.programFolder() + QStringLiteral("/System_Skin/Graphite.QSS");
    ASSERT_TRUE(test::writeFileBytes(qss, "QWidget { color: red; }"));
    // A style sheet outside System_Skin that a name such as ../secret could point at.
    ASSERT_TRUE(test::writeFileBytes(folder.programFolder() + QStringLiteral("/secret.qss"), "x"));
    EXPECT_EQ(dialogThemeStyleSheetPath(folder.programFolder(), QStringLiteral("graphite")), qss);
    // Surrounding spaces are trimmed and case is ignored.
    EXPECT_EQ(dialogThemeStyleSheetPath(folder.programFolder(), QStringLiteral(" Graphite ")), qss);
    // Empty names, unknown names and names with path separators or dot segments all give no theme.
    for (const char* name : {"", "Zest (internal)", "Unknown", "../secret", "..", "/etc/passwd", "a\\b"}) {
        EXPECT_EQ(dialogThemeStyleSheetPath(folder.programFolder(), QString::fromUtf8(name)),
                  std::nullopt)
            << name;
    }
}

}  // namespace
}  // namespace quira

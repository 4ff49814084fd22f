// The skinned main window on the offscreen platform: every control where the
// skin puts it, the window the size of its background, buttons that change
// picture under the pointer, skins switched at run time, and the controls
// bound to their settings and to the engine.

#include "app/shell/main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <type_traits>
#include <vector>

#include "app/shell/default_cover.h"
#include "app/shell/secondary_windows.h"
#include "app/shell/skin_widgets.h"
#include "app/ui/MediaTrackBar.h"
#include "core/common/message_sink.h"
#include "core/playlist/m3uLite.h"
#include "core/playlist/playlist_display.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Every main-window section that places one control of the face.
const QStringList kFaceSections = {
    QStringLiteral("Forward"),     QStringLiteral("PlayPause"),   QStringLiteral("Back"),
    QStringLiteral("PauseBtn"),    QStringLiteral("StopBtn"),     QStringLiteral("Replay"),
    QStringLiteral("Random"),      QStringLiteral("Menu"),        QStringLiteral("SearchBtn"),
    QStringLiteral("AddBtn"),      QStringLiteral("DelBtn"),      QStringLiteral("SomeBtn"),
    QStringLiteral("SortBtn"),     QStringLiteral("PlayListBtn"), QStringLiteral("MinimizeBtn"),
    QStringLiteral("FixBtn"),      QStringLiteral("CloseBtn"),    QStringLiteral("SoundOffing"),
    QStringLiteral("PLBtn"),       QStringLiteral("EQBtn"),       QStringLiteral("StatusImg"),
    QStringLiteral("AlbumPic"),    QStringLiteral("Panel"),       QStringLiteral("SFXVis"),
    QStringLiteral("Spectrum"),    QStringLiteral("LabelIspoln"), QStringLiteral("LabelTitle"),
    QStringLiteral("LabelAlbum"),  QStringLiteral("LabelYear"),   QStringLiteral("LabelTime"),
    QStringLiteral("LabelCount"),  QStringLiteral("LabelSize"),   QStringLiteral("LabelBitrate"),
    QStringLiteral("LabelkHz"),    QStringLiteral("LabelStereo"), QStringLiteral("Length"),
    QStringLiteral("SearchEdit"),  QStringLiteral("Marque"),      QStringLiteral("Volume"),
    QStringLiteral("Position"),    QStringLiteral("Balance"),
};

// Checks every face control against the places the layout gives; returns
// the number of values compared.
int expectPlaces(const TForm1& form, const SkinLayout& layout) {
    // Counts only the values actually compared, so a caller can tell a layout that set many places
    // from one that set almost none.
    int compared = 0;
    // sections calls back with each section's name and a pointer to its SkinLayout member. The
    // callback is a generic lambda, so each section type is checked in its own instantiation.
    SkinLayout::sections([&](QStringView name, auto member) {
        using Section = std::remove_cvref_t<decltype(layout.*member)>;
        const Section& section = layout.*member;
        QWidget* widget = form.sectionWidget(name);
        // Sections that place no face control are skipped before any assertion, so a null lookup
        // for them does not fail the test.
        if (!kFaceSections.contains(name.toString())) {
            return;
        }
        SCOPED_TRACE(name.toString().toStdString());
        // A failed ASSERT returns from this lambda only; the remaining sections are still checked.
        ASSERT_NE(widget, nullptr);
        // Each field is optional, and only a field the skin file sets is compared and counted.
        // SkinPlace and SkinBox both carry left, top and visible.
        if constexpr (std::is_base_of_v<SkinPlace, Section> || std::is_base_of_v<SkinBox, Section>) {
            if (section.left) { EXPECT_EQ(widget->x(), *section.left); ++compared; }
            if (section.top) { EXPECT_EQ(widget->y(), *section.top); ++compared; }
            // visible is compared with isHidden rather than isVisible, so the result does not
            // depend on whether the form itself is shown.
            if (section.visible) { EXPECT_EQ(!widget->isHidden(), *section.visible); ++compared; }
        }
        // Only box sections also give a width and height.
        if constexpr (std::is_base_of_v<SkinBox, Section>) {
            if (section.width) { EXPECT_EQ(widget->width(), *section.width); ++compared; }
            if (section.height) { EXPECT_EQ(widget->height(), *section.height); ++compared; }
        }
        // A panel is placed by left, top and height; its width is not compared.
        if constexpr (std::is_same_v<Section, SkinPanel>) {
            if (section.left) { EXPECT_EQ(widget->x(), *section.left); ++compared; }
            if (section.top) { EXPECT_EQ(widget->y(), *section.top); ++compared; }
            if (section.height) { EXPECT_EQ(widget->height(), *section.height); ++compared; }
        }
    });
    // Callers expect more than 100 compared values per skin, which keeps an empty or misread
    // layout from passing.
    return compared;
}

QImage pictureFile(const QString& program, const QString& folder, const QString& state, const QString& file) {
    return QImage(program + QStringLiteral("skins/") + folder + u'/' + state + u'/' + file);
}

// The lists are declared before the form in each test, so they are destroyed after the form that
// refers to them.
struct FormFixture {
    TM3UList m3u;
    TM3UList fav;
};

TEST(MainWindowTest, EveryShippedSkinPlacesTheFaceAndSizesTheWindow) {
    const QString program = test::binFolder() + u'/';
    const QStringList skins = listSkins(program);
    ASSERT_GE(skins.size(), 2);
    for (int index = 0; index < skins.size(); ++index) {
        SCOPED_TRACE(skins.at(index).toStdString());
        // Every skin gets a fresh form and fresh lists, so what one skin left behind cannot
        // satisfy another skin's checks.
        FormFixture lists;
        TForm1 form(lists.m3u, lists.fav, program);
        form.skinsearchClick();
        form.selectSkin(index);
        // The sink is installed after the skin is chosen and before it is applied, so any message
        // the apply writes is recorded; none is expected.
        RecordingMessageSink sink;
        ScopedMessageSink scoped(&sink);
        ASSERT_TRUE(form.downloadskinClick());
        EXPECT_TRUE(sink.messages().empty());

        // The layout is parsed again from the file on disk, apart from the form, to serve as the
        // expected places.
        const SkinLayout layout = SkinLayout::fromBytes(test::readFileBytes(skinsFolder(program) + skins.at(index)));
        EXPECT_GT(expectPlaces(form, layout), 100);

        // other.name names the skin's picture folder.
        ASSERT_TRUE(layout.other.name);
        const QImage fon = pictureFile(program, *layout.other.name, QStringLiteral("normal"), QStringLiteral("fon.PNG"));
        ASSERT_FALSE(fon.isNull());
        // The window is exactly the size of the normal background picture.
        EXPECT_EQ(form.size(), fon.size());
        // Buttons take their normal picture's size; the previous-track
        // button shows "left.PNG".
        const QImage left = pictureFile(program, *layout.other.name, QStringLiteral("normal"), QStringLiteral("left.PNG"));
        EXPECT_EQ(form.button(SkinPictureId::Forward)->size(), left.size());
        // Both sides are converted to ARGB32 first, so the comparison does not hinge on the format
        // each image happened to be loaded in.
        EXPECT_EQ(form.button(SkinPictureId::Forward)->shownImage().convertToFormat(QImage::Format_ARGB32),
                  left.convertToFormat(QImage::Format_ARGB32));
        // The playlist is 25 pixels shorter than the panel.
        EXPECT_EQ(form.playlistView()->height(), form.panel()->height() - 25);
        // The dialog theme in force is the one the layout's other section names as skin.
        EXPECT_EQ(form.dialogTheme(), *layout.other.skin);
        // The face is drawn: the background picture shows.
        const QImage painted = form.grab().toImage();
        // The pixel two columns in, halfway down, must match the background picture. rgb() makes
        // alpha opaque on both sides, so only the colour counts.
        EXPECT_EQ(painted.pixelColor(2, painted.height() / 2).rgb(), fon.pixelColor(2, fon.height() / 2).rgb());
    }
}

// Events go to the centre of the widget. The held buttons are the pressed one only for a press and
// none for a release or a move, and a move reports no button of its own.
void sendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF pos(widget.width() / 2.0, widget.height() / 2.0);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, pos, widget.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void sendLeave(QWidget& widget) {
    // A bare Leave event, like the one Qt sends when the pointer leaves the widget, without moving
    // any real pointer.
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

TEST(MainWindowTest, ButtonsShowHoverAndPressedPicturesAndTogglesKeepPressed) {
    const QString program = test::binFolder() + u'/';
    FormFixture lists;
    TForm1 form(lists.m3u, lists.fav, program);
    // After FormCreate the form holds a skin whose pictures the checks below compare against.
    form.FormCreate();
    const SkinPictures& pictures = form.skin().pictures;

    TSkinButton& play = *form.button(SkinPictureId::PlayPause);
    // Without a move picture the hover check would compare against a null image.
    ASSERT_FALSE(pictures.image(SkinPictureId::PlayPause, SkinPictureState::Move).isNull());
    EXPECT_EQ(play.shownImage(), pictures.image(SkinPictureId::PlayPause, SkinPictureState::Normal));
    sendMouse(play, QEvent::MouseMove);
    EXPECT_EQ(play.shownState(), SkinPictureState::Move);
    EXPECT_EQ(play.shownImage(), pictures.image(SkinPictureId::PlayPause, SkinPictureState::Move));
    sendMouse(play, QEvent::MouseButtonPress);
    EXPECT_EQ(play.shownImage(), pictures.image(SkinPictureId::PlayPause, SkinPictureState::Down));
    // Leaving while the button is still held returns it to the normal picture; no release is sent.
    sendLeave(play);
    EXPECT_EQ(play.shownImage(), pictures.image(SkinPictureId::PlayPause, SkinPictureState::Normal));

    // The three pictures of each state differ, or the test above proves nothing.
    EXPECT_NE(pictures.image(SkinPictureId::PlayPause, SkinPictureState::Normal),
              pictures.image(SkinPictureId::PlayPause, SkinPictureState::Move));
    EXPECT_NE(pictures.image(SkinPictureId::PlayPause, SkinPictureState::Move),
              pictures.image(SkinPictureId::PlayPause, SkinPictureState::Down));

    // Repeat: a click turns the mode on; leaving keeps the pressed picture.
    TSkinButton& replay = *form.button(SkinPictureId::Replay);
    sendMouse(replay, QEvent::MouseMove);
    // Move, press and release make one full click on the repeat button.
    sendMouse(replay, QEvent::MouseButtonPress);
    sendMouse(replay, QEvent::MouseButtonRelease);
    EXPECT_TRUE(replay.isOn());
    sendLeave(replay);
    // A toggle that is on keeps the Down state after the pointer leaves, unlike the play button
    // above.
    EXPECT_EQ(replay.shownState(), SkinPictureState::Down);
    sendMouse(replay, QEvent::MouseButtonPress);
    sendMouse(replay, QEvent::MouseButtonRelease);
    sendLeave(replay);
    // A second click turns it off, and after leaving it falls back to Normal.
    EXPECT_FALSE(replay.isOn());
    EXPECT_EQ(replay.shownState(), SkinPictureState::Normal);

    // The minimize button: "minimized.PNG" normal, "minimize.PNG" under the pointer.
    const QString folder = form.skin().SkinPictureFolder;
    TSkinButton& minimize = *form.button(SkinPictureId::MinimizeBtn);
    // The normal picture comes from the normal folder under another file name than the hover
    // picture.
    EXPECT_EQ(minimize.shownImage().convertToFormat(QImage::Format_ARGB32),
              pictureFile(program, folder, QStringLiteral("normal"), QStringLiteral("minimized.PNG"))
                  .convertToFormat(QImage::Format_ARGB32));
    sendMouse(minimize, QEvent::MouseMove);
    EXPECT_EQ(minimize.shownImage().convertToFormat(QImage::Format_ARGB32),
              pictureFile(program, folder, QStringLiteral("move"), QStringLiteral("minimize.PNG"))
                  .convertToFormat(QImage::Format_ARGB32));
}

// A program folder of our own: the shipped pictures, and layout files made
// from a shipped one by moving every place.
class SkinSwitchTest : public ::testing::Test {
protected:
    // Each test gets its own temporary program folder. The shipped graphite pictures are linked in
    // rather than copied, and the shipped Graphite.skn is read as the source text for the layouts
    // the tests write.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        program = m_root.path() + u'/';
        const QString shipped = test::binFolder() + QStringLiteral("/skins/");
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("skins")));
        // QFile::link makes a symbolic link where the platform supports it; the assertion stops
        // the test where it cannot.
        ASSERT_TRUE(QFile::link(shipped + QStringLiteral("graphite"), program + QStringLiteral("skins/graphite")));
        original = QString::fromUtf8(test::readFileBytes(shipped + QStringLiteral("Graphite.skn")));
        ASSERT_FALSE(original.isEmpty());
    }
    // Writes a layout file into the temporary skins folder as UTF-8.
    void write(const QString& name, const QString& text) {
        ASSERT_TRUE(test::writeFileBytes(program + QStringLiteral("skins/") + name, text.toUtf8()));
    }
    // Every Left and Top of the file moved by (dx, dy).
    static QString shifted(const QString& text, int dx, int dy) {
        QString out;
        // The pattern needs the whole trimmed row, so a negative number, or a space around '=', is
        // left unshifted.
        static const QRegularExpression line(QStringLiteral("^(Left|Top|ImageLeft|ImageTop)=(\\d+)$"));
        // Splits on '\n' only and trims each row before matching, so a row ending in '\r' still
        // matches. A matched row is rewritten without its indentation or '\r'; other rows are kept
        // as they were. Each output row gets '\n', so the result has one newline more than the
        // input.
        for (const QString& row : text.split(u'\n')) {
            const QRegularExpressionMatch m = line.match(row.trimmed());
            if (m.hasMatch()) {
                // Left and ImageLeft take dx, Top and ImageTop take dy. For example, "Left=12"
                // with dx 3 becomes "Left=15", and "ImageTop=4" with dy 2 becomes "ImageTop=6".
                const int delta = m.captured(1).endsWith(QStringLiteral("Left")) ? dx : dy;
                out += m.captured(1) + u'=' + QString::number(m.captured(2).toInt() + delta) + u'\n';
            } else {
                out += row + u'\n';
            }
        }
        return out;
    }

    // The temporary folder and everything written into it are removed with the fixture.
    QTemporaryDir m_root;
    QString program;
    QString original;
};

TEST_F(SkinSwitchTest, SwitchingSkinsMovesEveryControlToTheNewPlace) {
    write(QStringLiteral("A.skn"), original);
    write(QStringLiteral("B.skn"), shifted(original, 3, 2));
    FormFixture lists;
    TForm1 form(lists.m3u, lists.fav, program);
    form.skinsearchClick();
    // The skin search lists A.skn before B.skn, so index 0 is the original layout and index 1 the
    // shifted one.
    ASSERT_EQ(form.skinNames(), QStringList({QStringLiteral("A.skn"), QStringLiteral("B.skn")}));
    form.selectSkin(0);
    ASSERT_TRUE(form.downloadskinClick());
    const SkinLayout a = SkinLayout::fromBytes(original.toUtf8());
    EXPECT_GT(expectPlaces(form, a), 100);

    // Positions under skin A, recorded per face section before the switch.
    std::map<QString, QPoint> before;
    for (const QString& section : kFaceSections) {
        before[section] = form.sectionWidget(section)->pos();
    }
    form.selectSkin(1);
    ASSERT_TRUE(form.downloadskinClick());
    const SkinLayout b = SkinLayout::fromBytes(shifted(original, 3, 2).toUtf8());
    EXPECT_GT(expectPlaces(form, b), 100);
    for (const QString& section : kFaceSections) {
        SCOPED_TRACE(section.toStdString());
        // Every face control must have moved, which holds only if each face section of the file
        // has a Left or a Top.
        EXPECT_NE(form.sectionWidget(section)->pos(), before[section]);
    }
    // The current skin file is the full path of B.skn inside the temporary skins folder.
    EXPECT_EQ(form.skin().CurrentSkinFile, skinsFolder(program) + QStringLiteral("B.skn"));
}

TEST_F(SkinSwitchTest, AMissingPictureStopsTheApplyAndNamesTheFile) {
    write(QStringLiteral("A.skn"), original);
    // The broken picture folder holds only an empty normal folder, so the pictures the apply looks
    // for are missing.
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("skins/broken/normal")));
    QString broken = shifted(original, 5, 0);
    // Renaming the picture folder in the layout points B at the empty folder; its places stay
    // shifted by 5 in x.
    broken.replace(QStringLiteral("Name=graphite"), QStringLiteral("Name=broken"));
    write(QStringLiteral("B.skn"), broken);
    FormFixture lists;
    TForm1 form(lists.m3u, lists.fav, program);
    form.skinsearchClick();
    form.selectSkin(0);
    ASSERT_TRUE(form.downloadskinClick());
    // The height of 300 set here shows whether the failed apply resizes the window.
    form.resize(form.width(), 300);

    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    form.selectSkin(1);
    EXPECT_FALSE(form.downloadskinClick());
    // Exactly one message is written, and it names the first missing picture, left.PNG.
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_TRUE(sink.messages().front().text.contains(QStringLiteral("left.PNG")));
    // The places before the pictures were applied; the window was not resized.
    EXPECT_EQ(form.sectionWidget(u"Menu")->x(), 12 + 5);
    EXPECT_EQ(form.height(), 300);
}

TEST(MainWindowTest, PlaylistButtonTogglesHeightsAndEqualizerButtonOpensItsPage) {
    FormFixture lists;
    TForm1 form(lists.m3u, lists.fav, test::binFolder() + u'/');
    form.FormCreate();
    // The heights of the window with the playlist open and closed come from the loaded skin.
    const int open = form.skin().OpenHeight;
    const int closed = form.skin().ClosedHeight;
    ASSERT_GT(open, closed);
    ASSERT_GT(closed, 0);
    form.resize(form.width(), open);
    // Each click swaps the height between open and closed.
    form.PLBtnClick();
    EXPECT_EQ(form.height(), closed);
    form.PLBtnClick();
    EXPECT_EQ(form.height(), open);
    form.PLBtnClick();
    // With the playlist closed, the equalizer button opens it again and shows the EQ page.
    form.EQBtnClick();
    EXPECT_EQ(form.height(), open);
    EXPECT_EQ(form.panel()->currentIndex(), static_cast<int>(PanelPage::EQ));
}

TEST(MainWindowTest, ControlsFollowTheirSettingsAndDriveTheEngine) {
    FormFixture lists;
    for (int i = 0; i < 5; ++i) {
        lists.m3u.Files << QStringLiteral("/m/%1.mp3").arg(i);
        lists.m3u.Titles << QStringLiteral("Artist - Song %1").arg(i);
        lists.m3u.Durations << QStringLiteral("%1").arg(60 + i);
    }
    TForm1 form(lists.m3u, lists.fav, test::binFolder() + u'/');
    std::map<int, int> bands;
    int balance = -1000, volume = -1;
    // The hooks, in order, take a band and its dB, the balance, and the volume; the fourth is left
    // empty. Balance starts at -1000 and volume at -1, so a call that never comes shows up.
    form.setEngineHooks({[&](int band, int db) { bands[band] = db; }, [&](int value) { balance = value; },
                         [&](int value) { volume = value; }, {}});
    form.FormCreate();

    // The saved settings as the form gets them on first show: ten band values, the volume, the
    // balance position, the panel page as vklad, and the skin index.
    Settings settings;
    settings.volume = 42;
    settings.eq = {1, -2, 3, -4, 5, -6, 7, -8, 9, -15};
    settings.balancePos = -3;
    settings.vklad = static_cast<int>(PanelPage::Journal);
    settings.skin = 1;
    FirstShowResult shown;
    shown.playlistSelection = 3;
    // FormShow applies the settings to the controls and also pushes them through the engine hooks.
    form.FormShow(settings, shown);

    EXPECT_EQ(form.volumeSlider()->Position(), 42);
    EXPECT_EQ(volume, 42);
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(form.bandSlider(band)->Position(), settings.eq[static_cast<std::size_t>(band)]);
        EXPECT_EQ(bands[band], settings.eq[static_cast<std::size_t>(band)]);
    }
    // Balance position -3 reaches the engine as -30, ten times the slider's position; 7 later
    // gives 70.
    EXPECT_EQ(balance, -30);
    EXPECT_EQ(form.panel()->currentIndex(), static_cast<int>(PanelPage::Journal));
    EXPECT_EQ(form.selectedSkin(), 1);
    EXPECT_EQ(form.height(), form.skin().OpenHeight);
    // The face's balance slider is hidden here, but it still follows the equalizer's balance
    // slider, as checked below.
    EXPECT_TRUE(form.balanceSlider()->isHidden());
    EXPECT_EQ(form.playlistView()->currentIndex().row(), 3);
    // Row 4 shows the line MakeDisplayLine builds from its title and its duration of 64 seconds.
    EXPECT_EQ(form.playlistView()->model()->data(form.playlistView()->model()->index(4, 0)).toString(),
              MakeDisplayLine(QStringLiteral("Artist - Song 4"), QStringLiteral("64")));

    // A band moved by the user reaches the engine and the settings.
    form.bandSlider(2)->setUpdateChange(true);
    form.bandSlider(2)->setPosition(12);
    EXPECT_EQ(bands[2], 12);
    form.eqBalanceSlider()->setUpdateChange(true);
    form.eqBalanceSlider()->setPosition(7);
    EXPECT_EQ(balance, 70);
    EXPECT_EQ(form.balanceSlider()->Position(), 7);

    Settings out;
    // FormClose writes every setting back: the moved band and balance, the untouched band 9, the
    // volume, the page, the skin and the selected playlist row.
    form.FormClose(out);
    EXPECT_EQ(out.volume, 42);
    EXPECT_EQ(out.eq[2], 12);
    EXPECT_EQ(out.eq[9], -15);
    EXPECT_EQ(out.balancePos, 7);
    EXPECT_EQ(out.vklad, static_cast<int>(PanelPage::Journal));
    EXPECT_EQ(out.skin, 1);
    EXPECT_EQ(out.pl, 3);
}

TEST(MainWindowTest, FadesInWithoutBlockingAndComesBackOntoTheScreen) {
    FormFixture lists;
    TForm1 form(lists.m3u, lists.fav, test::binFolder() + u'/');
    form.FormCreate();
    Settings settings;
    settings.left = -20000;  // saved on a screen that is no longer there
    settings.top = 30000;
    form.FormShow(settings, {});
    // The saved place lies far off any screen; after FormShow the frame must overlap the available
    // desktop.
    const QRect desk = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    EXPECT_TRUE(desk.intersects(form.frameGeometry()));

    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quira"));
    form.show();
    // Right after show the fade has started but not finished, and the opacity is still under half.
    EXPECT_FALSE(form.fadeFinished());
    EXPECT_LT(form.windowOpacity(), 0.5);
    // The fade runs on the event loop: the program answers in between.
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    // A 1 ms timer counts its ticks while the fade runs; any tick proves the event loop kept
    // turning.
    other.start(1);
    QElapsedTimer guard;
    guard.start();
    // Waits up to 20 seconds, with each processEvents call blocking for at most 50 ms for new
    // events.
    while (!form.fadeFinished() && guard.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(form.fadeFinished());
    EXPECT_GT(ticks, 0);
    EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);
    // Posted deferred deletes run here; after them, no child timer named Timer2 is left on the
    // form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.findChild<QTimer*>(QStringLiteral("Timer2")), nullptr);
}

TEST(MainWindowTest, TextsComeFromTheTextTable) {
    FormFixture lists;
    TForm1 form(lists.m3u, lists.fav, test::binFolder() + u'/');
    EXPECT_EQ(form.button(SkinPictureId::CloseBtn)->toolTip(), QStringLiteral("Выйти"));
    EXPECT_EQ(form.panel()->tabText(static_cast<int>(PanelPage::Record)), QStringLiteral("Звукозапись"));
    EXPECT_FALSE(form.panel()->isTabVisible(static_cast<int>(PanelPage::HiddenSettings)));
    EXPECT_EQ(form.button(SkinPictureId::SearchBtn)->toolTip(), QStringLiteral("Поиск"));
    // The quit action is found by its object name N42.
    auto* quit = form.findChild<QAction*>(QStringLiteral("N42"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), QStringLiteral("Выйти"));
    // A language replaces a text; the window follows.
    ASSERT_TRUE(form.texts().setText(71, QStringLiteral("Exit")));
    ASSERT_TRUE(form.texts().setText(106, QStringLiteral("Find...")));
    form.applyTexts();
    EXPECT_EQ(quit->text(), QStringLiteral("Exit"));
    EXPECT_EQ(form.button(SkinPictureId::SearchBtn)->toolTip(), QStringLiteral("Find"));
}

TEST(MainWindowTest, OtherWindowsAreCreatedInOrderAndCanBeReplaced) {
    TextTable texts;
    WindowFactory factory;
    QWidget* panel = nullptr;
    // The maker for Form5 is replaced before the windows are built, and the window it returns is
    // the one kept.
    factory.setMaker(WindowId::Form5, [&] { return panel = new QWidget(nullptr, Qt::Window); });
    std::vector<QString> order;
    // The callback runs once per window as it is created and records its object name, which gives
    // the creation order.
    SecondaryWindows windows(factory, texts, [&](WindowId, QWidget* w) { order.push_back(w->objectName()); });
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("Form2"), QStringLiteral("Form33"), QStringLiteral("Form5"),
                                           QStringLiteral("Form6"), QStringLiteral("Form7"), QStringLiteral("Form8"),
                                           QStringLiteral("Form9"), QStringLiteral("Form10")}));
    EXPECT_EQ(windows.window(WindowId::Form5), panel);
    EXPECT_EQ(windows.window(WindowId::Form2)->windowTitle(), QStringLiteral("Редактор тегов"));
    EXPECT_EQ(windows.window(WindowId::Form33)->windowTitle(), QStringLiteral("Удаление по шаблону"));
    EXPECT_EQ(windows.window(WindowId::Form8)->windowTitle(), QStringLiteral("Настройки"));
    // Text 172 is the settings window's title; applyTexts on the windows makes it take the new
    // one.
    texts.setText(172, QStringLiteral("Settings"));
    windows.applyTexts(texts);
    EXPECT_EQ(windows.window(WindowId::Form8)->windowTitle(), QStringLiteral("Settings"));
}

// The default cover is drawn once at the screen's ratio and shared by every
// place that shows it; a different ink draws a different one.
TEST(MainWindowTest, DefaultCoverIsOneSharedPictureAtTheScreensRatio) {
    // The sizes below hold only at a device pixel ratio of 1.
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 1.0);
    const QImage cover = DefaultCoverPicture();
    EXPECT_EQ(cover.size(), QSize(104, 104));
    EXPECT_EQ(cover.deviceIndependentSize().toSize(), QSize(104, 104));
    // A second call returns the same cached picture, with the same cache key.
    EXPECT_EQ(DefaultCoverPicture().cacheKey(), cover.cacheKey());
    // The frame and the note are drawn: the note stands out of the faint
    // fill in the middle, the frame's edge is not transparent, the corner
    // outside the frame is.
    int noteInk = 0;
    // The 44 by 44 middle square, from 30 to 73 on both axes, must hold more than 100 pixels with
    // alpha above 80.
    for (int y = 30; y < 74; ++y) {
        for (int x = 30; x < 74; ++x) {
            noteInk += qAlpha(cover.pixel(x, y)) > 80 ? 1 : 0;
        }
    }
    EXPECT_GT(noteInk, 100);
    // Pixel (52, 1) on the top edge of the frame has some alpha, while the corner (0, 0) has none.
    EXPECT_GT(qAlpha(cover.pixel(52, 1)), 0);
    EXPECT_EQ(qAlpha(cover.pixel(0, 0)), 0);

    const QImage white = DefaultCoverPicture(Qt::white);
    // A white ink gives another picture, with a different cache key and a different frame pixel.
    EXPECT_NE(white.cacheKey(), cover.cacheKey());
    EXPECT_NE(white.pixel(52, 1), cover.pixel(52, 1));
    // The default grey picture is still cached after the white one was made.
    EXPECT_EQ(DefaultCoverPicture(), cover);  // the grey one comes back the same
}

}  // namespace
}  // namespace quira

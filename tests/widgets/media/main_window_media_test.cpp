// The playlist commands wired into the real main window, on Qt's offscreen
// platform: the menus reach the commands, drops on the view add in order,
// the search box and F3 wrap round, the queue range steers the transport's
// step, and the delete-by-pattern window applies and cancels.

#include "app/shell/main_window_media.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "app/playlist/delete_by_pattern.h"
#include "app/playlist/playlist_list_model.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_transport.h"
#include "app/shell/secondary_windows.h"
#include "core/common/event_dispatcher.h"
#include "core/common/message_sink.h"
#include "core/engine/bass_deck.h"
#include "core/engine/bass_deck_fx.h"
#include "core/playlist/add_media.h"
#include "core/playlist/m3uLite.h"
#include "core/shell/settings_model.h"
#include "core/shell/transport.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"
#include "unit/transport/fake_engine.h"

namespace quira {
namespace {

void addEntry(TM3UList& list, const QString& path, const QString& title, const QString& duration) {
    list.Files << path;
    list.Titles << title;
    list.Durations << duration;
}

// The main window with its playlist commands, as main.cpp builds them.
struct Window {
    Window() : form(m3u, fav, test::binFolder() + u'/'), media(form, m3u, fav, dispatcher) {
        // The engine's supported names and the open dialog's filter, as the
        // device's set-up leaves them.
        LoadPlugins();
        media.setSettings(&settings);
        // Nothing here may open a real dialog: an unanswered one would hang.
        media.dialogs = MediaDialogs{};
    }
    QListView* view() const { return form.playlistView(); }
    int selected() const { return SelectedRow(form.playlistView()); }
    QAction* item(const char* name) const {
        return form.findChild<QAction*>(QString::fromLatin1(name));
    }
    void trigger(const char* name) {
        QAction* a = item(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }
    // Lets the adder finish what it was given.
    bool settle() {
        for (int i = 0; i < 5000; ++i) {
            dispatcher.drain();
            QApplication::processEvents();
            if (media.adder().idle()) {
                return true;
            }
            QThread::msleep(2);
        }
        return false;
    }

    RecordingMessageSink sink;
    ScopedMessageSink scopedSink{&sink};
    TM3UList m3u;
    TM3UList fav;
    ManualDispatcher dispatcher;
    Settings settings;
    TForm1 form;
    MainWindowMedia media;
};

QString writeTone(const QString& path) {
    EXPECT_TRUE(test::writeFileBytes(path, test::toneWav(440.0, 0.5, 1.2)));
    return path;
}

TEST(MainWindowMediaTest, MenusAndTheirShortcutsReachTheCommands) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Window w;
    // The shortcuts of the hidden menu belong to the window's items.
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"N25", "Ctrl+Ins"}, {"N14", "Ctrl+U"},  {"N17", "Ctrl+L"},  {"N33", "Ctrl+S"},
        {"N34", "Ctrl+Del"}, {"N53", "Shift+E"}, {"N31", "Shift+1"}, {"N29", "Shift+3"},
        {"N30", "Shift+0"},  {"N85", "Alt+O"}};
    for (const auto& [name, sequence] : keys) {
        QAction* a = w.item(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->shortcut(), QKeySequence::fromString(QString::fromLatin1(sequence))) << name;
        EXPECT_TRUE(w.form.actions().contains(a)) << name;
    }

    // "Добавить файлы...": the dialog gets the engine's filter in Qt's form;
    // the names are added in order and the first entry of a list that was
    // empty is selected.
    const QString a = writeTone(dir.filePath(QStringLiteral("b.wav")));
    const QString b = writeTone(dir.filePath(QStringLiteral("a.wav")));
    QStringList seenFilters;
    w.media.dialogs.openFiles = [&](const QStringList& filters) {
        seenFilters = filters;
        return QStringList{a, b};
    };
    w.trigger("N13");
    ASSERT_TRUE(w.settle());
    ASSERT_FALSE(seenFilters.isEmpty());
    EXPECT_TRUE(seenFilters.first().startsWith(QStringLiteral("All Formats (*.mp3 *.mp2 ")))
        << seenFilters.first().toStdString();
    EXPECT_EQ(seenFilters.last(), QStringLiteral("All Files (*)"));
    EXPECT_EQ(w.m3u.Files, (QStringList{a, b}));
    EXPECT_EQ(w.view()->model()->rowCount(), 2);
    EXPECT_EQ(w.selected(), 0);

    // The station box: a stream address is added; Cancel adds nothing.
    w.media.dialogs.station = [](const QString&) {
        return std::optional<QString>(QStringLiteral("http://radio.example/live"));
    };
    w.trigger("N14");
    w.media.dialogs.station = [](const QString&) { return std::nullopt; };
    w.trigger("N14");
    ASSERT_EQ(w.m3u.count(), 3);
    EXPECT_EQ(w.m3u.Files[2], QStringLiteral("http://radio.example/live"));

    // Sorts.
    w.trigger("N30");  // by file name: a.wav first
    EXPECT_EQ(w.m3u.Files.first(), b);
    w.trigger("N31");  // by time: the stream's 0 first
    EXPECT_EQ(w.m3u.Durations.first(), QStringLiteral("0"));

    // Save: ".m3u" is added only when the typed name lacks it.
    for (const QString& typed :
         {dir.filePath(QStringLiteral("one")), dir.filePath(QStringLiteral("two.m3u"))}) {
        w.media.dialogs.savePlaylist = [typed] { return typed; };
        w.trigger("N33");
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("one.m3u"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("two.m3u"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("two.m3u.m3u"))));

    // Navigation by ten runs off the end: no selection.
    SelectRow(w.view(), 0);
    w.trigger("N102");
    EXPECT_EQ(w.selected(), -1);
    w.trigger("N57");
    EXPECT_EQ(w.selected(), 2);

    // "Удалить" removes the selected entry; the view follows.
    w.trigger("N18");
    EXPECT_EQ(w.m3u.count(), 2);
    EXPECT_EQ(w.view()->model()->rowCount(), 2);

    // Clear from the delete menu asks (text 213); No keeps the list, and the
    // playlist menu's clear does not ask at all.
    QStringList questions;
    w.media.dialogs.confirm = [&](const QString& q) {
        questions << q;
        return false;
    };
    w.trigger("N20");
    EXPECT_EQ(w.m3u.count(), 2);
    EXPECT_EQ(questions, QStringList{w.form.texts().text(213)});
    w.trigger("N34");
    EXPECT_EQ(w.m3u.count(), 0);
    EXPECT_EQ(questions.size(), 1);

    // "Открыть плейлист..." replaces the list with the saved one.
    w.media.dialogs.openPlaylist = [&] { return dir.filePath(QStringLiteral("one.m3u")); };
    w.trigger("N32");
    EXPECT_EQ(w.m3u.count(), 3);
    EXPECT_EQ(w.view()->model()->rowCount(), 3);

    // Shift+Delete on a stream does nothing (and asks nothing).
    bool askedTrash = false;
    w.media.dialogs.confirmTrash = [&](const QString&) { return askedTrash = true; };
    SelectRow(w.view(), 0);
    ASSERT_TRUE(w.m3u.Files[0].startsWith(u"http"));
    w.trigger("ShiftDel");
    EXPECT_EQ(w.m3u.count(), 3);
    EXPECT_FALSE(askedTrash);

    // "Удалить несуществующие файлы" keeps the stream and the existing file.
    QFile::remove(a);
    w.trigger("N53");
    EXPECT_EQ(w.m3u.Files, (QStringList{QStringLiteral("http://radio.example/live"), b}));
    EXPECT_EQ(w.selected(), 0);
    EXPECT_TRUE(w.sink.messages().empty());
}

TEST(MainWindowMediaTest, DropsOnTheViewAddInOrderAndASingleFileIsPlayed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Window w;
    test::FakeEngine engine;
    M3UPlayableList playlist(w.m3u, M3UPlayableList::Kind::Playlist);
    playlist.bindSelection([&] { return w.selected(); },
                           [&](int row) { SelectRow(w.view(), row); });
    Transport transport(Transport::Inputs{&engine, &playlist, nullptr, {}, {}, {}, {}});
    w.media.bindTransport(transport);

    const auto drop = [&](const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths) {
            urls << QUrl::fromLocalFile(p);
        }
        data.setUrls(urls);
        QWidget* target = w.view()->viewport();
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
    };

    // Three files, named against their order, and a text file that is no audio.
    QStringList three;
    for (const char* name : {"c.wav", "a.wav", "b.wav"}) {
        three << writeTone(dir.filePath(QString::fromLatin1(name)));
    }
    test::writeFileBytes(dir.filePath(QStringLiteral("notes.txt")), "text");
    drop(three + QStringList{dir.filePath(QStringLiteral("notes.txt"))});
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.m3u.Files, three);
    EXPECT_EQ(w.view()->model()->rowCount(), 3);
    EXPECT_TRUE(engine.plays.empty());

    // "Добавить папку...": the folder dialog is titled with text 216; the
    // scan's files are added and the first entry is selected.
    QDir(dir.path()).mkdir(QStringLiteral("scan"));
    const QString scanned = writeTone(dir.filePath(QStringLiteral("scan/x.MP3")));
    writeTone(dir.filePath(QStringLiteral("scan/y.Mp3")));  // a mixed-case ending is not taken
    QString folderTitle;
    w.media.dialogs.folder = [&](const QString& title) {
        folderTitle = title;
        return dir.filePath(QStringLiteral("scan"));
    };
    SelectRow(w.view(), 2);
    w.trigger("N25");
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(folderTitle, w.form.texts().text(216));
    EXPECT_EQ(w.m3u.Files.mid(3), QStringList{scanned});
    EXPECT_EQ(w.selected(), 0);
    EXPECT_FALSE(w.media.progressBar()->isVisible());
    w.trigger("N18");  // "Удалить" the first entry again: c.wav
    ASSERT_EQ(w.m3u.count(), 3);

    // A folder that holds exactly one file: that file is added and played.
    QDir(dir.path()).mkdir(QStringLiteral("one"));
    const QString single = writeTone(dir.filePath(QStringLiteral("one/only.wav")));
    drop({dir.filePath(QStringLiteral("one"))});
    // The folder is expanded off the window: the drop has changed nothing yet.
    EXPECT_FALSE(w.media.adder().idle());
    EXPECT_EQ(w.m3u.count(), 3);
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(w.m3u.count(), 4);
    EXPECT_EQ(w.m3u.Files.last(), single);
    EXPECT_EQ(w.selected(), 3);
    EXPECT_EQ(engine.lastPlay(), single);

    // A playlist dropped alone replaces the list and its first entry plays;
    // files dropped right after it, before either was handled, are added to
    // the loaded list, in that order.
    const QString m3u = dir.filePath(QStringLiteral("list.m3u"));
    ASSERT_TRUE(test::writeFileBytes(m3u, (three[1] + u'\n' + three[2] + u'\n').toUtf8()));
    drop({m3u});
    drop({three[0], single});
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.m3u.Files, (QStringList{three[1], three[2], three[0], single}));
    EXPECT_EQ(engine.lastPlay(), three[1]);
    EXPECT_EQ(w.selected(), 3);
}

TEST(MainWindowMediaTest, RescanReadsOffTheWindowAndEndsAsTheBlockingOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = writeTone(dir.filePath(QStringLiteral("plain.wav")));
    const QString mp3 = dir.filePath(QStringLiteral("tagged.mp3"));
    const test::ProcessResult lame = test::runProcess(
        QStringLiteral("lame"),
        {QStringLiteral("--silent"), QStringLiteral("--tt"), QStringLiteral("Song"),
         QStringLiteral("--ta"), QStringLiteral("Band"), wav, mp3});
    ASSERT_EQ(lame.exitCode, 0);
    // Titles and lengths as a playlist's "#EXTINF:" lines left them.
    const auto fill = [&](TM3UList& list) {
        addEntry(list, mp3, QStringLiteral("Old"), QStringLiteral("999"));
        addEntry(list, dir.filePath(QStringLiteral("missing.mp3")), QStringLiteral("Gone"),
                 QStringLiteral("60"));
        addEntry(list, wav, QStringLiteral("From a list"), QStringLiteral("3"));
        addEntry(list, QStringLiteral("http://radio.example/live"), QStringLiteral("Radio One"),
                 QStringLiteral("-1"));
    };
    TM3UList blocking;
    fill(blocking);
    blocking.ReScan();
    ASSERT_EQ(blocking.count(), 3);
    EXPECT_EQ(blocking.Titles[0], QStringLiteral("Band - Song"));

    Window w;
    fill(w.m3u);
    w.m3u.Update();
    SelectRow(w.view(), 2);
    w.trigger("N75");
    // The command returns before any tag is read, and the window's events
    // run while the reads are still to be handed over.
    EXPECT_FALSE(w.media.adder().idle());
    bool ranMeanwhile = false;
    QTimer::singleShot(
        0, [&] { ranMeanwhile = !w.media.adder().idle() && w.m3u.Titles[0] == u"Old"; });
    QApplication::processEvents();
    EXPECT_TRUE(ranMeanwhile);
    ASSERT_TRUE(w.settle());
    std::vector<std::array<QString, 3>> got, want;
    for (int i = 0; i < w.m3u.count(); ++i) {
        got.push_back({w.m3u.Files[i], w.m3u.Titles[i], w.m3u.Durations[i]});
    }
    for (int i = 0; i < blocking.count(); ++i) {
        want.push_back({blocking.Files[i], blocking.Titles[i], blocking.Durations[i]});
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(w.view()->model()->rowCount(), 3);
    EXPECT_EQ(w.selected(), 0);
    EXPECT_FALSE(w.media.progressBar()->isVisible());

    // Clearing the list meanwhile drops the rescan: nothing comes back.
    fill(w.m3u);
    w.m3u.Update();
    w.trigger("N75");
    w.trigger("N34");
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.m3u.count(), 0);
    EXPECT_EQ(w.view()->model()->rowCount(), 0);
}

TEST(MainWindowMediaTest, CopySubmenuPutsAddressFileAndTitleOnTheClipboard) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Window w;
    const QString file = writeTone(dir.filePath(QStringLiteral("Песня 1.wav")));
    w.m3u.Add(file, true);
    addEntry(w.m3u, QStringLiteral("http://radio.example/live"), QStringLiteral("[Live] Radio"),
             QStringLiteral("0"));
    w.m3u.Update();
    ASSERT_EQ(w.m3u.count(), 2);

    // "Копировать" follows "Вставить" in the view's menu, with its three items.
    const QList<QAction*> top = w.media.playlistMenu()->actions();
    ASSERT_GE(top.size(), 2);
    EXPECT_EQ(top[0]->objectName(), QStringLiteral("CtrlV1"));
    EXPECT_EQ(top[1]->objectName(), QStringLiteral("N115"));
    EXPECT_EQ(top[1]->text(), w.form.texts().text(2));
    ASSERT_NE(top[1]->menu(), nullptr);
    QStringList items;
    for (QAction* a : top[1]->menu()->actions()) {
        items << a->objectName() + u'=' + a->text();
    }
    EXPECT_EQ(items, (QStringList{QStringLiteral("N4=") + w.form.texts().text(10),
                                  QStringLiteral("ctrlC1=") + w.form.texts().text(11),
                                  QStringLiteral("N116=") + w.form.texts().text(12)}));
    EXPECT_EQ(w.item("ctrlC1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));

    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto urls = [clipboard] {
        const QMimeData* data = clipboard->mimeData();
        return data ? data->urls() : QList<QUrl>();
    };
    SelectRow(w.view(), 0);
    w.trigger("N4");
    EXPECT_EQ(clipboard->text(), file);
    w.trigger("N116");
    EXPECT_EQ(clipboard->text(), QStringLiteral("Песня 1"));
    w.trigger("ctrlC1");
    EXPECT_EQ(urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
    EXPECT_TRUE(clipboard->mimeData()
                    ->data(QStringLiteral("x-special/gnome-copied-files"))
                    .startsWith("copy\n"));

    // Ctrl+C in the view reaches the same item.
    w.form.show();
    w.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.form));
    w.view()->setFocus();
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(w.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(urls(), QList<QUrl>{QUrl::fromLocalFile(file)});

    // A stream: its address and the title after the last bracket; no file.
    SelectRow(w.view(), 1);
    w.trigger("N4");
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://radio.example/live"));
    w.trigger("N116");
    EXPECT_EQ(clipboard->text(), QStringLiteral("Radio"));
    QTest::keyClick(w.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("Radio"));
    EXPECT_TRUE(urls().isEmpty());

    // Without a selected entry nothing is copied.
    SelectRow(w.view(), -1);
    for (const char* name : {"N4", "ctrlC1", "N116"}) {
        w.trigger(name);
        EXPECT_EQ(clipboard->text(), QStringLiteral("Radio")) << name;
    }
}

TEST(MainWindowMediaTest, SearchBoxAndF3WrapRoundOnTheShownTab) {
    Window w;
    for (const char* title : {"Alpha one", "Beta", "alpha two", "Gamma"}) {
        addEntry(w.m3u, QStringLiteral("http://x/") + QString::fromLatin1(title),
                 QString::fromLatin1(title), QStringLiteral("10"));
    }
    addEntry(w.fav, QStringLiteral("http://y/1"), QStringLiteral("Бета закладка"),
             QStringLiteral("0"));
    addEntry(w.fav, QStringLiteral("http://y/2"), QStringLiteral("Альфа"), QStringLiteral("0"));
    w.m3u.Update();
    w.fav.Update();
    w.form.show();
    w.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.form));

    auto* box = qobject_cast<QLineEdit*>(w.form.sectionWidget(u"SearchEdit"));
    ASSERT_NE(box, nullptr);
    box->setText(QStringLiteral("ALPHA"));
    SelectRow(w.view(), 2);
    w.view()->setFocus();
    QTest::keyClick(&w.form, Qt::Key_F3);
    EXPECT_EQ(w.selected(), 0);  // wrapped round past the last entry
    QTest::keyClick(&w.form, Qt::Key_F3);
    EXPECT_EQ(w.selected(), 2);

    // Enter in the box searches too; a text in no title clears the selection.
    box->setText(QStringLiteral("nowhere"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(w.selected(), -1);

    // On the bookmarks tab the bookmarks are searched, Cyrillic case ignored;
    // the playlist's selection stays as it was.
    SelectRow(w.view(), 1);
    // A change of the bookmarks leaves the playlist's selection alone.
    w.fav.LastInsertIndex = 0;
    w.fav.Update();
    EXPECT_EQ(w.selected(), 1);
    w.form.panel()->setCurrentIndex(static_cast<int>(PanelPage::Bookmarks));
    box->setText(QStringLiteral("альфа"));
    w.media.search();
    EXPECT_EQ(SelectedRow(w.form.bookmarksView()), 1);
    EXPECT_EQ(w.selected(), 1);

    // A click in the box empties it for the next text.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->text().isEmpty());
}

TEST(MainWindowMediaTest, QueueRangeAndDeleteOffReachTheTransportsStep) {
    Window w;
    for (int i = 0; i < 6; ++i) {
        addEntry(w.m3u, QStringLiteral("http://x/%1").arg(i), QStringLiteral("t%1").arg(i),
                 QStringLiteral("10"));
    }
    w.m3u.Update();
    test::FakeEngine engine;
    M3UPlayableList playlist(w.m3u, M3UPlayableList::Kind::Playlist);
    playlist.bindSelection([&] { return w.selected(); },
                           [&](int row) { SelectRow(w.view(), row); });
    Transport transport(Transport::Inputs{&engine, &playlist, nullptr, {}, {}, {}, {}});
    w.media.bindTransport(transport);

    // The three items follow the state machine.
    const auto enabled = [&] {
        return std::array<bool, 3>{w.item("N83")->isEnabled(), w.item("N84")->isEnabled(),
                                   w.item("N39")->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::array<bool, 3>{true, false, false}));
    SelectRow(w.view(), 1);
    w.trigger("N83");
    EXPECT_EQ(enabled(), (std::array<bool, 3>{false, true, false}));
    SelectRow(w.view(), 3);
    w.trigger("N84");
    EXPECT_EQ(enabled(), (std::array<bool, 3>{false, false, true}));
    EXPECT_TRUE(w.media.queue().QueueOn);

    // Next from the range's end goes back to its start.
    transport.Image5Click();
    EXPECT_EQ(w.selected(), 1);
    EXPECT_EQ(engine.lastPlay(), QStringLiteral("http://x/1"));
    SelectRow(w.view(), 3);
    w.trigger("N39");
    EXPECT_EQ(enabled(), (std::array<bool, 3>{true, false, false}));
    transport.Image5Click();
    EXPECT_EQ(w.selected(), 4);

    // "DeleteOff": the end of a track removes the entry it leaves.
    w.settings.deleteOff = true;
    engine.end();
    transport.Button7Click();
    EXPECT_EQ(w.m3u.count(), 5);
    EXPECT_FALSE(w.m3u.Files.contains(QStringLiteral("http://x/4")));

    // The play-only filter: off lets everything through without a tag read.
    EXPECT_FALSE(w.media.PlayOnlyRejects(QStringLiteral("http://x/0")));
    w.trigger("N59_2");
    w.trigger("N59_4");
    EXPECT_TRUE(w.item("N59_4")->isChecked());
    EXPECT_FALSE(w.item("N59_2")->isChecked());
    EXPECT_FALSE(w.item("N63")->isChecked());
    EXPECT_EQ(w.item("N59_4")->text(), w.settings.genres[3]);
    w.trigger("N59_4");
    EXPECT_EQ(w.media.playOnly().checked(), -1);
}

TEST(MainWindowMediaTest, DeleteByPatternWindowAppliesAndCancels) {
    Window w;
    for (int i = 0; i < 4; ++i) {
        addEntry(w.m3u, QStringLiteral("http://x/%1").arg(i),
                 i % 2 ? QStringLiteral("Live %1").arg(i) : QStringLiteral("Studio %1").arg(i),
                 QStringLiteral("100"));
    }
    w.m3u.Update();
    WindowFactory factory;
    factory.setMaker(WindowId::Form33, [&] { return new Form33(w.m3u); });
    SecondaryWindows windows(factory, w.form.texts());
    w.form.setWindows(&windows);
    w.media.setWindows(&windows);
    w.form.move(100, 120);

    w.trigger("N26");
    auto* form33 = qobject_cast<Form33*>(windows.window(WindowId::Form33));
    ASSERT_NE(form33, nullptr);
    EXPECT_TRUE(form33->isVisible());
    EXPECT_EQ(form33->pos(), w.form.pos() + QPoint(20, 20));

    form33->useText->setChecked(true);
    form33->text->setText(QStringLiteral("live"));
    form33->applyButton->click();
    EXPECT_EQ(w.m3u.count(), 2);
    EXPECT_EQ(w.view()->model()->rowCount(), 2);
    form33->text->setText(QStringLiteral("studio 0"));
    form33->applyButton->click();
    EXPECT_EQ(w.m3u.count(), 1);
    form33->cancelButton->click();
    EXPECT_EQ(w.m3u.count(), 4);
    EXPECT_EQ(w.view()->model()->rowCount(), 4);
    EXPECT_FALSE(form33->isVisible());
}

TEST(MainWindowMediaTest, EveryKeyOfTheWholeWindowBelongsToOneAction) {
    // Playback and the playlist side both put keys on the window; Qt ignores
    // a key that two enabled actions of one window share.
    TM3UList m3u;
    TM3UList fav;
    ManualDispatcher dispatcher;
    TForm1 form(m3u, fav, test::binFolder() + u'/');
    TBassDeckFX deck(dispatcher);
    MainWindowTransport transport(form, deck, m3u, fav);
    MainWindowMedia media(form, m3u, fav, dispatcher);
    media.bindTransport(transport.transport());
    media.dialogs = MediaDialogs{};

    std::map<QString, QStringList> owners;
    for (QAction* a : form.findChildren<QAction*>()) {
        const QWidget* context = a->shortcutContext() == Qt::WidgetShortcut
                                     ? qobject_cast<QWidget*>(a->associatedObjects().value(0))
                                     : &form;
        for (const QKeySequence& keys : a->shortcuts()) {
            const QString where = context ? context->objectName() : QString();
            owners[where + u'|' + keys.toString()] << a->objectName();
        }
    }
    ASSERT_FALSE(owners.empty());
    for (const auto& [key, names] : owners) {
        EXPECT_EQ(names.size(), 1) << key.toStdString() << ": " << names.join(u',').toStdString();
    }
    // The save key reaches the playlist's save command through the window.
    int saves = 0;
    media.dialogs.savePlaylist = [&] {
        ++saves;
        return QString();
    };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace quira

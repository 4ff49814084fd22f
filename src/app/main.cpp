// quira: the player's window program.

#include <QApplication>
#include <QFont>

#include <memory>

#include "app/playlist/delete_by_pattern.h"
#include "app/shell/engine_binding.h"
#include "app/shell/info_panel.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_media.h"
#include "app/shell/main_window_transport.h"
#include "app/shell/message_box_sink.h"
#include "app/shell/qt_dispatcher.h"
#include "app/shell/secondary_windows.h"
#include "app/shell/shell_session.h"
#include "core/common/message_sink.h"
#include "core/common/paths.h"
#include "core/common/text_codec.h"
#include "core/engine/bass_deck_fx.h"
#include "core/playlist/folder_scan.h"
#include "core/playlist/m3uLite.h"
#include "core/shell/m3u_list_file.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quira"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quira"));
    // A face that has Cyrillic glyphs wherever the texts are shown.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

    quira::LegacyCodePage codePage;
    if (quira::parseLegacyCodePage(qEnvironmentVariable("QUIRA_CODEPAGE"), &codePage)) {
        quira::setDefaultLegacyCodePage(codePage);
    }
    quira::MessageBoxSink sink;
    quira::ScopedMessageSink scopedSink(&sink);
    quira::QtDispatcher dispatcher;

    // The playlist and the bookmarks live as long as the program.
    quira::TM3UList m3u;
    quira::TM3UList fav;
    quira::M3UListFile m3uFile(m3u);
    quira::M3UListFile favFile(fav);
    // "Sinchronize" at start rebuilds the playlist from a folder's scan.
    quira::ShellSession session(quira::DataFolderLayout::current(),
                                {&m3uFile, &favFile, quira::MakeScanFolderHook(m3u)});

    // Windows in their fixed order: the main window, then the others.
    quira::TForm1 form1(m3u, fav, quira::programFolder());
    // The engine with its ten default bands, bound to the window's sliders.
    quira::TBassDeckFX engine(dispatcher, &form1);
    engine.Eqalizer->AutoLoad();
    form1.setEngineHooks(quira::engineHooksFor(engine));
    // Playback from the window's face, keys and playlist; it rebinds the
    // volume and position sliders to the transport.
    quira::MainWindowTransport transport(form1, engine, m3u, fav);
    // The playlist's menus, keys, drops, search and filter; it hands the
    // transport the queue range, the play-only test and "DeleteOff".
    quira::MainWindowMedia media(form1, m3u, fav, dispatcher);
    media.bindTransport(transport.transport());
    media.setSettings(&session.lifecycle().settings());
    quira::windowFactory().setMaker(quira::WindowId::Form33,
                                    [&m3u] { return new quira::Form33(m3u); });
    quira::windowFactory().setMaker(quira::WindowId::Form5, [] { return new quira::Form5; });
    quira::SecondaryWindows windows(quira::windowFactory(), form1.texts());
    form1.setWindows(&windows);
    transport.setWindows(&windows);
    media.setWindows(&windows);
    // The window's start, with the title refresh bound to the session's
    // settings and journal.
    transport.attachSession(session);
    form1.show();
    return QApplication::exec();
}

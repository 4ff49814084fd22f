// quira: the player's window program.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "core/common/message_sink.h"
#include "core/common/text_codec.h"
#include "core/playlist/m3uLite.h"
#include "core/shell/m3u_list_file.h"
#include "app/shell/message_box_sink.h"
#include "app/shell/qt_dispatcher.h"
#include "app/shell/shell_session.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quira"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quira"));

    quira::LegacyCodePage codePage;
    if (quira::parseLegacyCodePage(qEnvironmentVariable("QUIRA_CODEPAGE"), &codePage)) {
        quira::setDefaultLegacyCodePage(codePage);
    }
    quira::MessageBoxSink sink;
    quira::ScopedMessageSink scopedSink(&sink);
    quira::QtDispatcher dispatcher;

    // The skinned main window replaces this placeholder.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quira"));
    window.setCentralWidget(new QLabel(QStringLiteral("Quira"), &window));
    window.resize(480, 320);

    // The playlist and the bookmarks live as long as the program.
    quira::TM3UList m3u;
    quira::TM3UList fav;
    quira::M3UListFile m3uFile(m3u);
    quira::M3UListFile favFile(fav);
    quira::ShellSession session(quira::DataFolderLayout::current(), {&m3uFile, &favFile, {}});
    session.setMainWindow(&window);
    session.start();
    window.show();
    return QApplication::exec();
}

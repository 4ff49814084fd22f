// quira-cli: the player without windows. See README.md for the commands.

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "cli/command.h"
#include "core/common/message_sink.h"
#include "core/common/text_codec.h"

namespace {

void printUsage() {
    // Lists commands sorted by name with strcmp. Each line of a usage text gets the "quira-cli"
    // prefix, including the continuation lines of a usage that spans several lines.
    QString text = QStringLiteral("usage: quira-cli COMMAND [ARGS...]\n\ncommands:\n");
    std::vector<quira::cli::Command> sorted = quira::cli::commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& command : sorted) {
        for (const QString& line : QString::fromUtf8(command.usage).split(QLatin1Char('\n'))) {
            text += QStringLiteral("  quira-cli ") + line + QLatin1Char('\n');
        }
    }
    std::fputs(text.toUtf8().constData(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (quira-cli ... | head) must not kill us mid-write.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quira"));

    quira::LegacyCodePage codePage;
    // When QUIRA_CODEPAGE is unset or does not parse, the default code page is left unchanged.
    if (quira::parseLegacyCodePage(qEnvironmentVariable("QUIRA_CODEPAGE"), &codePage)) {
        quira::setDefaultLegacyCodePage(codePage);
    }
    quira::StderrMessageSink sink;
    quira::ScopedMessageSink scopedSink(&sink);

    // Drops the program name, so index 0 is the command.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.front() == u"--help" || args.front() == u"-h" ||
        args.front() == u"help") {
        printUsage();
        // A bare call is a usage error (exit 2), while an explicit request for help succeeds (exit
        // 0).
        return args.isEmpty() ? 2 : 0;
    }
    if (args.front() == u"--version") {
        quira::cli::printLine(QStringLiteral("quira-cli " QUIRA_VERSION_TEXT));
        return 0;
    }
    // Command names match exactly and case-sensitively. The command receives only the arguments
    // after its name.
    const QString name = args.takeFirst();
    for (const auto& command : quira::cli::commands()) {
        if (name == QLatin1String(command.name)) {
            return command.run(args);
        }
    }
    // An unknown command gets the error and then the usage text, and exits with 2.
    quira::cli::printError(QStringLiteral("unknown command: ") + name);
    printUsage();
    return 2;
}

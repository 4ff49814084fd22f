/*
 * Holds the command table in a function-local static, so the QUIRA_CLI_COMMAND initializers in
 * other files can register commands in any order.
 */
#include "cli/command.h"

#include <cstdio>

namespace quira::cli {
namespace {

std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace

bool registerCommand(const Command& command) {
    registry().push_back(command);
    // The result is always true, so the macro has a value to put in its static bool.
    return true;
}

const std::vector<Command>& commands() { return registry(); }

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stdout, "%s\n", bytes.constData());
    std::fflush(stdout);
}

void printError(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "quira-cli: %s\n", bytes.constData());
    std::fflush(stderr);
}

}  // namespace quira::cli

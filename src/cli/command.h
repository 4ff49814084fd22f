#pragma once
// quira-cli's subcommands. Each lives in its own file and registers itself
// with QUIRA_CLI_COMMAND, so adding one touches no other file.
//
// A command gets the arguments after its name and returns the exit status.
// Errors are one line on stderr; results one line per item on stdout.

#include <QString>
#include <QStringList>

#include <vector>

namespace quira::cli {

using CommandFn = int (*)(const QStringList& args);

struct Command {
    const char* name;
    const char* usage;  // one or more lines, without the program name
    CommandFn run;
};

bool registerCommand(const Command& command);
const std::vector<Command>& commands();

// Output helpers: UTF-8, one line, flushed at once so pipes see it as it happens.
void printLine(const QString& line);
void printError(const QString& line);

}  // namespace quira::cli

#define QUIRA_CLI_COMMAND(id, name, usage, fn) \
    static const bool quira_cli_registered_##id = ::quira::cli::registerCommand({name, usage, fn})

// quira-cli play: the audio engine is not part of this build yet, so playing
// only reports that and exits cleanly.

#include "cli/command.h"

namespace {

int runPlay(const QStringList& /*args*/) {
    quira::cli::printLine(QStringLiteral("play: no audio engine in this build yet; nothing to play"));
    return 0;
}

}  // namespace

QUIRA_CLI_COMMAND(play, "play", "play [--device null|default] [ITEM...]", runPlay);

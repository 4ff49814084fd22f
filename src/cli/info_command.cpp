// quira-cli info ITEM: what the engine knows of one item, one "key: value"
// line each.

#include "cli/command.h"
#include "core/engine/bass_deck_fx.h"

namespace {

int runInfo(const QStringList& args) {
    using namespace quira;
    if (args.size() != 1) {
        cli::printError(QStringLiteral("usage: info ITEM"));
        return 2;
    }
    // Nothing is played: no sound server is needed.
    AudioDeviceChoice = engine::DeviceChoice::Null;
    BlockingDispatcher dispatcher;
    TBassDeckFX deck(dispatcher);
    if (!deck.initError().isEmpty()) {
        return 1;
    }
    deck.OpenFile(args.front());
    dispatcher.drain();
    if (deck.Status() < 0) {
        return 1;  // the engine has shown its message
    }
    cli::printLine(QStringLiteral("status: %1").arg(deck.Status()));
    cli::printLine(QStringLiteral("length: ") + deck.TimeLength());
    cli::printLine(QStringLiteral("seconds: %1").arg(deck.SecondsLength(), 0, 'f', 3));
    cli::printLine(QStringLiteral("rate: %1").arg(deck.kHz()));
    cli::printLine(QStringLiteral("channels: %1").arg(deck.Channels()));
    cli::printLine(QStringLiteral("kbps: %1").arg(deck.kbps()));
    cli::printLine(QStringLiteral("title: ") + deck.title);
    return 0;
}

}  // namespace

QUIRA_CLI_COMMAND(info, "info", "info ITEM", runInfo);

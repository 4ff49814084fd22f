// quira-cli play: plays items one after the other through the engine,
// printing "title: TEXT" at each title change and "end: ITEM" at each end.

#include <QElapsedTimer>

#include "cli/command.h"
#include "cli/engine_options.h"
#include "core/engine/bass_deck_fx.h"
#include "core/engine/wav_format.h"

namespace {

int runPlay(const QStringList& args) {
    using namespace quira;
    cli::EngineOptions options;
    QString error;
    if (!cli::parseEngineOptions(args, &options, &error) || !cli::applyDeviceChoice(options, &error)) {
        cli::printError(error);
        return 2;
    }
    BlockingDispatcher dispatcher;
    TBassDeckFX deck(dispatcher);
    if (!deck.initError().isEmpty()) {
        return 1;  // the engine has shown its message
    }
    cli::applyEngineOptions(options, deck);

    bool ended = false;
    bool failed = false;
    deck.OnTitleChange = [](TBassDeck* sender) { cli::printLine(QStringLiteral("title: ") + sender->title); };
    deck.OnEndPlay = [&ended](TBassDeck*) { ended = true; };

    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = options.seconds > 0 ? static_cast<qint64>(options.seconds * 1000) : -1;
    const bool demo = options.items.isEmpty();
    const QByteArray demoBytes = demo ? engine::demoTuneWav() : QByteArray();
    const QStringList items = demo ? QStringList{QStringLiteral("demo")} : options.items;

    for (const QString& item : items) {
        ended = false;
        if (demo) {
            cli::printLine(QStringLiteral("title: Quira demo tune"));
            deck.Play(&demoBytes);
        } else {
            deck.Play(item);
        }
        dispatcher.drain();
        if (deck.Status() != 1) {
            // Not playing: the engine has said why. Go on with the next item.
            failed = true;
            deck.Reset();
            continue;
        }
        while (!ended) {
            if (limitMs >= 0 && clock.elapsed() >= limitMs) {
                deck.Stop();
                dispatcher.drain();
                return failed ? 1 : 0;
            }
            const qint64 waitMs = limitMs >= 0 ? std::min<qint64>(200, limitMs - clock.elapsed()) : 200;
            dispatcher.waitAndDrain(static_cast<int>(std::max<qint64>(waitMs, 1)));
            if (!ended && deck.Status() == -1) {
                break;  // an internet stream that could not open: the engine has said why
            }
        }
        if (!ended) {
            failed = true;
            deck.Reset();
            continue;
        }
        cli::printLine(QStringLiteral("end: ") + item);
    }
    return failed ? 1 : 0;
}

}  // namespace

QUIRA_CLI_COMMAND(play, "play",
                  "play [--device null|default] [--eq PRESET|--bands G1,..,G10] [--balance -100..100]\n"
                  "     [--float|--no-float] [--seconds N] [ITEM...]   (no ITEM: a short demo tune)",
                  runPlay);

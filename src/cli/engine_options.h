#pragma once
// The sound options shared by quira-cli's play and render commands:
//   --device null|default   --eq PRESET | --bands G1,..,G10
//   --balance -100..100     --float | --no-float   --seconds N

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace quira {
class TBassDeckFX;
}

namespace quira::cli {

struct EngineOptions {
    std::optional<QString> device;        // as given
    std::array<int, 10> gains{};          // dB per default band
    bool eqGiven = false;
    int balance = 0;
    std::optional<bool> floatSamples;
    double seconds = 0;                   // 0: no limit
    QStringList items;
};

// Parses the arguments; false with `error` on a bad option or value.
bool parseEngineOptions(const QStringList& args, EngineOptions* options, QString* error);
// Sets the audio device choice before an engine is created.
bool applyDeviceChoice(const EngineOptions& options, QString* error);
// Bands, balance and float processing onto a freshly made engine.
void applyEngineOptions(const EngineOptions& options, TBassDeckFX& deck);

}  // namespace quira::cli

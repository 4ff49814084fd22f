#include "cli/engine_options.h"

#include "core/engine/audio_output.h"
#include "core/engine/bass_deck_fx.h"

namespace quira::cli {
namespace {

// Matches preset names first, ignoring case; after that, an index in [0, kPresetCount) is
// accepted. `*preset` is written only on success.
bool presetByName(const QString& name, int* preset) {
    QStringList names;
    FillPresetNames(names);
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) {
            *preset = i;
            return true;
        }
    }
    bool ok = false;
    const int number = name.toInt(&ok);
    if (ok && number >= 0 && number < kPresetCount) {
        *preset = number;
        return true;
    }
    return false;
}

}  // namespace

bool parseEngineOptions(const QStringList& args, EngineOptions* options, QString* error) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes the next argument by advancing `i`, so the outer loop skips it. When the option
        // comes last, the error names the option.
        auto value = [&](QString* out) {
            if (i + 1 >= args.size()) {
                *error = arg + QStringLiteral(" needs a value");
                return false;
            }
            *out = args[++i];
            return true;
        };
        QString v;
        if (arg == u"--device") {
            if (!value(&v)) return false;
            engine::DeviceChoice choice;
            // The device is only checked here; the text is stored as given, and applyDeviceChoice
            // parses it again.
            if (!engine::parseDeviceChoice(v, &choice)) {
                *error = QStringLiteral("unknown device: ") + v;
                return false;
            }
            options->device = v;
        } else if (arg == u"--eq") {
            if (!value(&v)) return false;
            int preset = 0;
            if (!presetByName(v, &preset)) {
                QStringList names;
                FillPresetNames(names);
                *error = QStringLiteral("unknown preset: %1 (one of %2)").arg(v, names.join(QStringLiteral(", ")));
                return false;
            }
            // A preset expands into ten gains. A later --eq or --bands overwrites them, so the
            // last one given wins.
            for (int band = 0; band < 10; ++band) {
                options->gains[static_cast<std::size_t>(band)] = PresetLevel(preset, band);
            }
            options->eqGiven = true;
        } else if (arg == u"--bands") {
            if (!value(&v)) return false;
            const QStringList parts = v.split(QLatin1Char(','));
            if (parts.size() != 10) {
                *error = QStringLiteral("--bands needs ten gains separated by commas");
                return false;
            }
            for (int band = 0; band < 10; ++band) {
                bool ok = false;
                // Each part is trimmed, so "0, 3, -2, ..." is accepted; each gain must be a whole
                // number from -15 to 15.
                const int gain = parts[band].trimmed().toInt(&ok);
                if (!ok || gain < -15 || gain > 15) {
                    *error = QStringLiteral("band gains are whole dB from -15 to 15: ") + parts[band];
                    return false;
                }
                options->gains[static_cast<std::size_t>(band)] = gain;
            }
            options->eqGiven = true;
        } else if (arg == u"--balance") {
            if (!value(&v)) return false;
            bool ok = false;
            options->balance = v.toInt(&ok);
            if (!ok || options->balance < -100 || options->balance > 100) {
                *error = QStringLiteral("--balance takes -100..100");
                return false;
            }
        } else if (arg == u"--float") {
            // The later of --float and --no-float wins. With neither given, floatSamples stays
            // empty and the engine's own setting is left alone.
            options->floatSamples = true;
        } else if (arg == u"--no-float") {
            options->floatSamples = false;
        } else if (arg == u"--seconds") {
            if (!value(&v)) return false;
            bool ok = false;
            options->seconds = v.toDouble(&ok);
            // A value of 0 is accepted and means no time limit.
            if (!ok || options->seconds < 0) {
                *error = QStringLiteral("--seconds takes a number of seconds");
                return false;
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option: ") + arg;
            return false;
        } else {
            options->items.append(arg);
        }
    }
    return true;
}

bool applyDeviceChoice(const EngineOptions& options, QString* error) {
    if (!options.device) {
        // Without --device, the global choice is left as it was.
        return true;
    }
    engine::DeviceChoice choice = engine::DeviceChoice::Automatic;
    if (!engine::parseDeviceChoice(*options.device, &choice)) {
        *error = QStringLiteral("unknown device: ") + *options.device;
        return false;
    }
    // Asking for the default device by name means the sound server: no
    // silent fallback then.
    AudioDeviceChoice = choice == engine::DeviceChoice::Automatic ? engine::DeviceChoice::Pulse : choice;
    return true;
}

void applyEngineOptions(const EngineOptions& options, TBassDeckFX& deck) {
    // Stored equalizer settings are loaded first, so the values below override them. The bands are
    // always written, even without --eq or --bands, in which case every band gets 0 dB.
    deck.Eqalizer->AutoLoad();
    if (options.floatSamples) {
        // This runs whenever the option was given, so --no-float calls SetFloatDSP(false).
        deck.SetFloatDSP(*options.floatSamples);
    }
    for (int band = 0; band < 10; ++band) {
        // Gains are stored in the order of DefaultBandHz, one per band.
        deck.Eqalizer->writeHzLevel(DefaultBandHz[static_cast<std::size_t>(band)],
                                    options.gains[static_cast<std::size_t>(band)]);
    }
    // Balance is always written too, so without --balance it is set to 0.
    deck.Eqalizer->SetBalance(options.balance);
}

}  // namespace quira::cli

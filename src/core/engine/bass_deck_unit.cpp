// The unit-level routines of bass_deck: device set-up, add-on loading,
// supported extensions, error and time texts, metadata titles.

#include <QDir>

#include <cmath>
#include <cstdio>

#include "core/common/paths.h"
#include "core/engine/addon_registry.h"
#include "core/engine/audio_layer.h"
#include "core/engine/bass_deck.h"

namespace quira {

// Set once the device is up; later InitBassDevice calls return true at once without touching the
// device or add-ons.
bool DeviceReady = false;
int MessageLanguage = 1;
// Reset to 0 by InitBassDevice before each attempt; a device hook may set it again.
std::uint32_t FloatFlag = 0;
std::uint32_t UnicodeFlag = 0;
// When set, InitBassDevice calls it instead of opening the device at 44100 Hz itself.
TDeviceInitHook DeviceInitHook = nullptr;
QString PluginExts;
QString OpenDialogFilter;
QString SupportedExts;
// Chosen from the environment during static initialisation, before any device is opened.
engine::DeviceChoice AudioDeviceChoice = engine::deviceChoiceFromEnvironment();

// Two rows of the same four messages, English then Russian, each ending in a CR LF pair.
const char16_t* const EngineMessages[2][4] = {
    {u"Unknown file type\r\n", u"File is not exists\r\n", u"Stream is not created\r\n",
     u"Play the Stream Error\r\n"},
    {u"Неизвестный формат файла\r\n", u"Файл не найден\r\n", u"Не удалось создать поток\r\n",
     u"Не удалось запустить воспроизведение\r\n"},
};

QString BassErrorText(int code) {
    // -7 asks for the layer's current error, and the printed number is then the looked-up one.
    if (code == -7) {
        code = engine::lastError();
    }
    static const struct {
        int code;
        const char* name;
    } kNames[] = {
        {0, "BASS_OK"},
        {1, "BASS_ERROR_MEM"},
        {2, "BASS_ERROR_FILEOPEN"},
        {3, "BASS_ERROR_DRIVER"},
        {4, "BASS_ERROR_BUFLOST"},
        {5, "BASS_ERROR_HANDLE"},
        {6, "BASS_ERROR_FORMAT"},
        {7, "BASS_ERROR_POSITION"},
        {8, "BASS_ERROR_INIT"},
        {9, "BASS_ERROR_START"},
        {14, "BASS_ERROR_ALREADY"},
        {18, "BASS_ERROR_NOCHAN"},
        {19, "BASS_ERROR_ILLTYPE"},
        {20, "BASS_ERROR_ILLPARAM"},
        {21, "BASS_ERROR_NO3D"},
        {22, "BASS_ERROR_NOEAX"},
        {23, "BASS_ERROR_DEVICE"},
        {24, "BASS_ERROR_NOPLAY"},
        {25, "BASS_ERROR_FREQ"},
        {27, "BASS_ERROR_NOTFILE"},
        {29, "BASS_ERROR_NOHW"},
        {31, "BASS_ERROR_EMPTY"},
        {32, "BASS_ERROR_NONET"},
        {33, "BASS_ERROR_CREATE"},
        {34, "BASS_ERROR_NOFX"},
        {37, "BASS_ERROR_NOTAVAIL"},
        {38, "BASS_ERROR_DECODE"},
        {39, "BASS_ERROR_DX"},
        {40, "BASS_ERROR_TIMEOUT"},
        {41, "BASS_ERROR_FILEFORM"},
        {42, "BASS_ERROR_SPEAKER"},
        {43, "BASS_ERROR_VERSION"},
        {44, "BASS_ERROR_CODEC"},
        {45, "BASS_ERROR_ENDED"},
        {-1, "BASS_ERROR_UNKNOWN"},
    };
    // Codes missing from the table leave the name empty: 10 gives " (10)", while 5 gives
    // "BASS_ERROR_HANDLE (5)".
    QString name;
    for (const auto& row : kNames) {
        if (row.code == code) {
            name = QLatin1String(row.name);
            break;
        }
    }
    return name + QStringLiteral(" (%1)").arg(code);
}

QString SecondsToTimeText(double seconds) {
    // Halves go to the even neighbour, as the banker's rounding of the
    // original texts did: 58.5 gives 00:58, 59.5 gives 01:00.
    if (!std::isfinite(seconds) || seconds < 0) {
        // NaN, infinities and negatives all show as 00:00.
        seconds = 0;
    }
    const long long s = std::llrint(seconds);  // FE_TONEAREST: ties to even
    const long long m = s / 60;
    char buffer[48];
    // Under an hour, minutes are padded to two digits, so 65 gives 01:05. From an hour on, the
    // hours lead unpadded, so 3725 gives 1:02:05.
    if (m < 60) {
        std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld", m, s % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%.2lld:%.2lld", m / 60, m % 60, s % 60);
    }
    return QString::fromLatin1(buffer);
}

bool IsSupportedFile(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    // The extension is lower-cased and then searched for as a substring of SupportedExts.
    const QString ext = extensionPart(trimmed).toLower();
    // A name without an extension is not supported (an empty string would
    // "occur" in any text).
    return !ext.isEmpty() && SupportedExts.contains(ext);
}

// With append false the list is emptied first. Names come back sorted by name and include folders
// and hidden entries, but not . and ..
void ListFilesByMask(const QString& folder, const QString& mask, QStringList& list, bool append) {
    if (!append) {
        list.clear();
    }
    const QDir dir(folder);
    list += dir.entryList(QStringList{mask}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                          QDir::Name);
}

// Callers must pass a non-null error, since each failure path writes to it.
bool InitBassDevice(void* handle, bool tryMaxRate, QString* error) {
    if (DeviceReady) {
        return true;
    }
    FloatFlag = 0;
    // The upper 16 bits of the layer version must be 0x0204, the 2.4 the message names.
    if ((engine::kAudioLayerVersion >> 16) != 0x0204) {
        *error = QStringLiteral("An incorrect version of BASS.DLL was loaded (2.4 is required)");
        return false;
    }
    // A hook that fails leaves DeviceReady false, so the next call tries again.
    if (DeviceInitHook != nullptr) {
        if (!DeviceInitHook(handle, tryMaxRate, error)) {
            return false;
        }
    } else {
        // The sound server resamples each stream itself, so the device is
        // opened at 44100 Hz and streams keep their own rates.
        if (!engine::initDevice(AudioDeviceChoice, 44100)) {
            *error = QStringLiteral("BASS.DLL not Loaded!\r") + BassErrorText(-7);
            return false;
        }
    }
    // Add-ons load only after the device is ready, and only once, since later calls return before
    // reaching here.
    DeviceReady = true;
    LoadPlugins();
    return true;
}

void LoadPlugins() {
    UnicodeFlag = engine::kUnicodeNames;
    // The exclusion list ("x.so|ow.so|sp.so|enc.so") keeps effect, encoder,
    // visualisation and mixer modules out; an add-on that fails to load is
    // skipped without a word.
    PluginExts = engine::loadAddonFolder(engine::addonRegistry(), programFolder());
    const QString p = PluginExts;
    // Filter entries alternate description and pattern, separated by |. The add-on extensions
    // appear in the first group, as the label of their own Other group and as its pattern.
    OpenDialogFilter =
        QStringLiteral("All Formats|*.mp3;*.mp2;*.mp1;*.ogg;*.wav;*.aiff;*.mo3;*.xm;*.mod;*.s3m;*.it;*.mtm;*.umx;") +
        p + QStringLiteral("|Main(mp3 ogg wav aif)|*.mp3;*.mp2;*.mp1;*.ogg;*.wav;*.aiff|Tracks(xm mod umx)|"
                           "*.mo3;*.xm;*.mod;*.s3m;*.it;*.mtm;*.umx|Other (") +
        p + QStringLiteral(")|") + p + QStringLiteral("|All Files|*.*");
    SupportedExts =
        QStringLiteral("*.mp3;*.mp2;*.mp1;*.ogg;*.wav;*.aiff *.mo3;*.xm;*.mod;*.s3m;*.it;*.mtm;*.umx ") + p;
}

}  // namespace quira

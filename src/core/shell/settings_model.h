#pragma once
// The player's options: every key of settings.ini, section "Settings", with
// its type and the value it has when the key is absent.
//
// The windows bind their controls to one Settings object owned by the
// start/stop sequence (lifecycle.h); no other code reads or writes a key of
// settings.ini. A window that has a design value of its own (a position, a
// page) may put it into the object before the file is read: a key that is
// missing or does not parse leaves the field as it was.
//
// Format: integers decimal (or "$"/"0x" hexadecimal on reading), booleans
// written 1/0 and read true for any non-zero number, strings as they are
// (INI rules of ini.h: blanks and one pair of quotes around them dropped,
// 2047 characters at most). Keys are read in one fixed order at the first
// showing of the main window and written in another fixed order when it
// closes; the read report lists the keys taken in reading order, so a window
// that applies options one by one can follow it.
//
// UI thread only. Errors are values.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

#include "core/common/ini.h"

namespace quira {

inline constexpr QStringView kSettingsSection = u"Settings";

// The keys first-run set-up writes besides the templates.
namespace settings_key {
inline constexpr QStringView AutoEQ = u"AutoEQ";
inline constexpr QStringView AutoUp = u"AutoUp";
inline constexpr QStringView Lng = u"Lng";
inline constexpr QStringView LngName = u"LngName";
}  // namespace settings_key

struct Settings {
    Settings();

    // Main window: position, visualisation plug-in, tab page.
    int top = 100;            // "Top"
    int left = 100;           // "Left"
    int sfx = -1;             // "SFX": plug-in index, -1 none (written as 1)
    QString sfxName;          // "SFXName": read, not used at start
    int vklad = 0;            // "Vklad": main window page 0..6

    // Playlist kept in step with a folder at start.
    bool sinchronize = false;  // "Sinchronize"
    QString sinchronizePath;   // "SinchronizePath"

    // Other windows: position and height.
    int minTop = 100, minLeft = 100, minHeight = 120;              // compact window
    int radioTop = 120, radioLeft = 120, radioHeight = 480;        // "7..." catalogue
    int tagEditorTop = 120, tagEditorLeft = 120, tagEditorHeight = 520;  // "2..."
    int settingsTop = 120, settingsLeft = 120, settingsHeight = 440;     // "8..."
    int vkladSeti = 0;   // "VkladSeti": settings window page 0..6
    int vkladRadio = 0;  // "VkladRadio": catalogue page

    // Transport and playlist.
    int volume = 100;          // "Volume" 0..100
    bool deleteOff = false;    // "DeleteOff": remove played tracks
    bool history = false;      // "History": keep the play journal
    bool autoPlay = false;     // "AutoPlay": written only, never read
    int pl = -1;               // "PL": selected playlist entry
    int fav = -1;              // "Fav": selected bookmark

    // Play-only filter: "Genre1", "Genre6".."Genre9", and how entries match.
    std::array<QString, 5> genres;
    bool justIspoln = false, justGenre = false, justAlbum = false;

    // Radio recording.
    bool autoCut = true;                  // "AutoCut"
    bool tagsCut = true, timeCut = false, eventCut = false;
    QString cutMinute = QStringLiteral("00");
    QString cutSecond = QStringLiteral("00");
    QString cutFolder;  // "CutFolder", ends with '/'; missing or empty: the Desktop

    // Information panel.
    bool showBar = true;         // "ShowBar"
    bool ollTimeShowBar = false; // "OllTimeShowBar"
    QString barTime = QStringLiteral("3");

    // Spectrum and visualisation plug-ins.
    bool stolbec = true;        // "Stolbec": bars
    bool sploch = false;        // "Sploch": solid
    bool spectrumPick = false;  // "SpectrumPick": peaks
    int spectrumSpeed = 30;     // 10..50
    int spectrumWidth = 5;      // 1..10
    bool smenVis = false;       // "SmenVis": change the plug-in every N minutes
    QString smenVisTime = QStringLiteral("10");

    // Skin and language.
    int skin = -1;     // "Skin": index of the layout skin, -1 none
    QString skinA;     // "SkinA": full path of the layout file (CurrentSkinFile)
    int lng = -1;      // "Lng": index of the language, -1 none
    QString lngName;   // "LngName": written only

    // Sound.
    bool float32 = true;   // "Float32"
    int balancePos = 0;    // "BalancePos" -10..10
    std::array<int, 10> eq{};  // "EQ1".."EQ10", -15..15 dB
    bool autoEQ = true;    // "AutoEQ"
    std::array<QString, 6> eqGenre;  // "EQGenre1".."EQGenre6"
    std::array<int, 6> eqProf;       // "EQProf1".."EQProf6", -1 none

    bool autoUp = false;  // "AutoUp": check for updates at start

    bool operator==(const Settings&) const = default;
};

enum class SettingType { Integer, Boolean, String };

// What reading did, key by key, in the order it happened.
struct SettingsReadReport {
    QStringList applied;   // present and accepted
    QStringList missing;   // absent: the field kept its value
    QStringList rejected;  // present but unparsable or out of range: kept its value
};

// Keys in reading order (start) and in writing order (close).
QStringList settingsReadOrder();
QStringList settingsWriteOrder();
// The type of a key the model knows (names compare without regard to case);
// false for any other key.
bool settingType(QStringView key, SettingType* type);

SettingsReadReport readSettings(const IniDocument& document, Settings& settings);
// Writes every key into section "Settings", keeping what else the document
// holds (comments, unknown keys, other sections) where it stands.
void writeSettings(IniDocument& document, const Settings& settings);

// A missing or unreadable file reads nothing and changes nothing.
SettingsReadReport loadSettingsFile(const QString& path, Settings& settings);
// Atomic: on failure the old file stays whole.
bool saveSettingsFile(const QString& path, const Settings& settings, QString* error = nullptr);

}  // namespace quira

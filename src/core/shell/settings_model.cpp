/*
 * Maps each key of section "Settings" to a field of a Settings object through a table of bindings
 * built over that object, and reads or writes the section by walking that table. Reading follows
 * the table's order without its last two entries and files each key under applied, missing or
 * rejected. Writing follows a separate key list and finds each key's binding by case-insensitive
 * name. Integer bindings may carry a range and a policy for values outside it, while bool and
 * string bindings never do. Queries that need only keys or types build the table over a throwaway
 * Settings.
 */
#include "core/shell/settings_model.h"

#include <algorithm>
#include <climits>
#include <variant>
#include <vector>

#include "core/common/paths.h"

namespace quira {
namespace {

// How a value outside a field's range is taken: sliders pin it to their end,
// as the control itself would; page indexes that do not exist are ignored.
enum class OutOfRange { Clamp, Reject };

// One key and the field it fills; the alternative held in target decides how a value is parsed and
// written. The default full int range means an unranged integer is never clamped or rejected.
struct Binding {
    QString key;
    std::variant<int*, bool*, QString*> target;
    int min = INT_MIN;
    int max = INT_MAX;
    OutOfRange outOfRange = OutOfRange::Clamp;
};

// Plain brace entries in the table leave min, max and policy at their defaults, so every ranged
// integer goes through here.
Binding ranged(QString key, int* target, int min, int max, OutOfRange policy) {
    return Binding{std::move(key), target, min, max, policy};
}

// Every key with its field, in reading order (the rules of the automatic
// equalizer alternate genre and profile, rule by rule). "LngName" and
// "AutoPlay" are written only and come last.
std::vector<Binding> bindings(Settings& s) {
    // The pointers aim into s, so the table is usable only while s lives. The order here is the
    // reading order, and the last kWrittenOnly entries are never read.
    std::vector<Binding> b = {
        {QStringLiteral("Top"), &s.top},
        {QStringLiteral("Left"), &s.left},
        {QStringLiteral("SFX"), &s.sfx},
        {QStringLiteral("Sinchronize"), &s.sinchronize},
        {QStringLiteral("SinchronizePath"), &s.sinchronizePath},
        {QStringLiteral("MinTop"), &s.minTop},
        {QStringLiteral("MinLeft"), &s.minLeft},
        {QStringLiteral("MinHeight"), &s.minHeight},
        {QStringLiteral("7Top"), &s.radioTop},
        {QStringLiteral("7Left"), &s.radioLeft},
        {QStringLiteral("7Height"), &s.radioHeight},
        {QStringLiteral("2Top"), &s.tagEditorTop},
        {QStringLiteral("2Left"), &s.tagEditorLeft},
        {QStringLiteral("2Height"), &s.tagEditorHeight},
        {QStringLiteral("8Top"), &s.settingsTop},
        {QStringLiteral("8Left"), &s.settingsLeft},
        {QStringLiteral("8Height"), &s.settingsHeight},
        ranged(QStringLiteral("Volume"), &s.volume, 0, 100, OutOfRange::Clamp),
        {QStringLiteral("AutoCut"), &s.autoCut},
        {QStringLiteral("Genre1"), &s.genres[0]},
        {QStringLiteral("Genre6"), &s.genres[1]},
        {QStringLiteral("Genre7"), &s.genres[2]},
        {QStringLiteral("Genre8"), &s.genres[3]},
        {QStringLiteral("Genre9"), &s.genres[4]},
        {QStringLiteral("DeleteOff"), &s.deleteOff},
        {QStringLiteral("History"), &s.history},
        {QStringLiteral("Stolbec"), &s.stolbec},
        {QStringLiteral("Sploch"), &s.sploch},
        {QStringLiteral("SmenVis"), &s.smenVis},
        {QStringLiteral("SmenVisTime"), &s.smenVisTime},
        {QStringLiteral("JustIspoln"), &s.justIspoln},
        {QStringLiteral("JustGenre"), &s.justGenre},
        {QStringLiteral("JustAlbum"), &s.justAlbum},
        {QStringLiteral("TagsCut"), &s.tagsCut},
        {QStringLiteral("TimeCut"), &s.timeCut},
        {QStringLiteral("EventCut"), &s.eventCut},
        {QStringLiteral("CutMinute"), &s.cutMinute},
        {QStringLiteral("CutSecond"), &s.cutSecond},
        {QStringLiteral("CutFolder"), &s.cutFolder},
        {QStringLiteral("ShowBar"), &s.showBar},
        {QStringLiteral("OllTimeShowBar"), &s.ollTimeShowBar},
        {QStringLiteral("BarTime"), &s.barTime},
        {QStringLiteral("Skin"), &s.skin},
        {QStringLiteral("Lng"), &s.lng},
        {QStringLiteral("SkinA"), &s.skinA},
        {QStringLiteral("Float32"), &s.float32},
        {QStringLiteral("AutoEQ"), &s.autoEQ},
        {QStringLiteral("AutoUp"), &s.autoUp},
        {QStringLiteral("SpectrumPick"), &s.spectrumPick},
    };
    // Interleaves the keys as EQGenre1, EQProf1, EQGenre2, and so on; the numbers in the keys run
    // 1..6 for array slots 0..5.
    for (int rule = 0; rule < 6; ++rule) {
        b.push_back({QStringLiteral("EQGenre%1").arg(rule + 1), &s.eqGenre[rule]});
        b.push_back({QStringLiteral("EQProf%1").arg(rule + 1), &s.eqProf[rule]});
    }
    b.push_back(ranged(QStringLiteral("BalancePos"), &s.balancePos, -10, 10, OutOfRange::Clamp));
    // Keys EQ1..EQ10 fill eq[0]..eq[9]; a stored 20 is taken as 15, and a stored -40 as -15.
    for (int band = 0; band < 10; ++band) {
        b.push_back(ranged(QStringLiteral("EQ%1").arg(band + 1), &s.eq[band], -15, 15,
                           OutOfRange::Clamp));
    }
    // Page indexes outside 0..6 are rejected: a stored 7 leaves the field as it was and lists the
    // key under rejected.
    b.push_back(ranged(QStringLiteral("Vklad"), &s.vklad, 0, 6, OutOfRange::Reject));
    b.push_back(ranged(QStringLiteral("VkladSeti"), &s.vkladSeti, 0, 6, OutOfRange::Reject));
    // Has no upper bound, so only a negative page index is rejected.
    b.push_back(ranged(QStringLiteral("VkladRadio"), &s.vkladRadio, 0, INT_MAX,
                       OutOfRange::Reject));
    b.push_back(ranged(QStringLiteral("SpectrumSpeed"), &s.spectrumSpeed, 10, 50,
                       OutOfRange::Clamp));
    b.push_back(ranged(QStringLiteral("SpectrumWidth"), &s.spectrumWidth, 1, 10,
                       OutOfRange::Clamp));
    b.push_back({QStringLiteral("SFXName"), &s.sfxName});
    b.push_back({QStringLiteral("PL"), &s.pl});
    b.push_back({QStringLiteral("Fav"), &s.fav});
    // Written only.
    b.push_back({QStringLiteral("LngName"), &s.lngName});
    // These two must stay the last entries, because kWrittenOnly counts them from the end.
    b.push_back({QStringLiteral("AutoPlay"), &s.autoPlay});
    return b;
}

// Count of trailing bindings that readSettings and settingsReadOrder skip; it must equal the
// number of entries after the "Written only" mark.
constexpr int kWrittenOnly = 2;

// The writing order differs from the reading order. writeSettings silently skips any key listed
// here that has no binding, so a new key must be added both here and to the table.
QStringList buildWriteOrder() {
    QStringList keys = {
        QStringLiteral("Top"), QStringLiteral("Left"), QStringLiteral("SFX"),
        QStringLiteral("MinTop"), QStringLiteral("MinLeft"), QStringLiteral("MinHeight"),
        QStringLiteral("7Top"), QStringLiteral("7Left"), QStringLiteral("7Height"),
        QStringLiteral("2Top"), QStringLiteral("2Left"), QStringLiteral("2Height"),
        QStringLiteral("AutoUp"), QStringLiteral("Sinchronize"), QStringLiteral("SinchronizePath"),
        QStringLiteral("8Top"), QStringLiteral("8Left"), QStringLiteral("8Height"),
        QStringLiteral("JustIspoln"), QStringLiteral("JustGenre"), QStringLiteral("JustAlbum"),
        QStringLiteral("Volume"), QStringLiteral("AutoCut"), QStringLiteral("Genre1"),
        QStringLiteral("Genre6"), QStringLiteral("Genre7"), QStringLiteral("Genre8"),
        QStringLiteral("Genre9"), QStringLiteral("DeleteOff"), QStringLiteral("History"),
        QStringLiteral("Stolbec"), QStringLiteral("Sploch"), QStringLiteral("SmenVis"),
        QStringLiteral("SmenVisTime"), QStringLiteral("TagsCut"), QStringLiteral("TimeCut"),
        QStringLiteral("EventCut"), QStringLiteral("CutMinute"), QStringLiteral("SFXName"),
        QStringLiteral("CutSecond"), QStringLiteral("CutFolder"), QStringLiteral("ShowBar"),
        QStringLiteral("OllTimeShowBar"), QStringLiteral("BarTime"), QStringLiteral("SkinA"),
        QStringLiteral("Skin"), QStringLiteral("Lng"), QStringLiteral("LngName"),
        QStringLiteral("Float32"), QStringLiteral("AutoPlay"), QStringLiteral("SpectrumPick"),
        QStringLiteral("AutoEQ"),
    };
    for (int rule = 1; rule <= 6; ++rule) {
        keys << QStringLiteral("EQGenre%1").arg(rule) << QStringLiteral("EQProf%1").arg(rule);
    }
    keys << QStringLiteral("BalancePos");
    for (int band = 1; band <= 10; ++band) {
        keys << QStringLiteral("EQ%1").arg(band);
    }
    keys << QStringLiteral("PL") << QStringLiteral("Fav") << QStringLiteral("Vklad")
         << QStringLiteral("VkladSeti") << QStringLiteral("VkladRadio")
         << QStringLiteral("SpectrumSpeed") << QStringLiteral("SpectrumWidth");
    return keys;
}

// Linear search, first match wins, names compared without regard to case. The pointer returned
// aims into all and is valid only while that vector lives.
const Binding* findBinding(const std::vector<Binding>& all, QStringView key) {
    const auto it = std::find_if(all.begin(), all.end(), [&](const Binding& b) {
        return b.key.compare(key, Qt::CaseInsensitive) == 0;
    });
    return it == all.end() ? nullptr : &*it;
}

// Applies one present value; false when it does not fit the field.
bool applyValue(const Binding& b, const IniDocument& doc) {
    // A string is taken as it is, so a present string key is never rejected.
    if (QString* const* text = std::get_if<QString*>(&b.target)) {
        QString value = doc.readString(kSettingsSection, b.key);
        // An exact-case comparison is enough, because b.key always holds the table's own spelling.
        if (b.key == u"CutFolder") {
            // The recording folder is always usable: empty means the Desktop,
            // and file names are appended to it directly.
            value = value.isEmpty() ? desktopFolder() : withTrailingSeparator(value);
        }
        **text = value;
        return true;
    }
    // Integers and booleans both need a number; text that does not parse rejects the key and
    // leaves the field unchanged.
    const std::optional<int> number = doc.readIntegerValue(kSettingsSection, b.key);
    if (!number) {
        return false;
    }
    if (bool* const* flag = std::get_if<bool*>(&b.target)) {
        **flag = *number != 0;
        return true;
    }
    int value = *number;
    // For example, Volume 150 becomes 100 under Clamp, while Vklad 9 returns false under Reject.
    if (value < b.min || value > b.max) {
        if (b.outOfRange == OutOfRange::Reject) {
            return false;
        }
        value = std::clamp(value, b.min, b.max);
    }
    **std::get_if<int*>(&b.target) = value;
    return true;
}

}  // namespace

// Five genre names, -1 for all six equalizer profiles, and the Desktop as the recording folder,
// fixed when the object is constructed.
Settings::Settings() {
    genres = {QStringLiteral("Rock"), QStringLiteral("Pop"), QStringLiteral("Rap"),
              QStringLiteral("Blues"), QStringLiteral("Dance")};
    eqProf.fill(-1);
    cutFolder = desktopFolder();
}

// The scratch object only gives the table something to point into; its fields are never read.
QStringList settingsReadOrder() {
    Settings scratch;
    const std::vector<Binding> all = bindings(scratch);
    QStringList keys;
    // Written as i + kWrittenOnly < size so that a table shorter than two entries cannot underflow
    // the unsigned size.
    for (std::size_t i = 0; i + kWrittenOnly < all.size(); ++i) {
        keys << all[i].key;
    }
    return keys;
}

QStringList settingsWriteOrder() {
    // Built once on the first call; each caller gets its own copy of the list.
    static const QStringList keys = buildWriteOrder();
    return keys;
}

// type may be null, which turns the call into a test of whether the key is known.
bool settingType(QStringView key, SettingType* type) {
    Settings scratch;
    const std::vector<Binding> all = bindings(scratch);
    const Binding* b = findBinding(all, key);
    if (b == nullptr) {
        return false;
    }
    if (type != nullptr) {
        *type = std::holds_alternative<int*>(b->target)    ? SettingType::Integer
                : std::holds_alternative<bool*>(b->target) ? SettingType::Boolean
                                                           : SettingType::String;
    }
    return true;
}

// The table is built over the caller's object, so applyValue writes straight into it. Every
// readable key lands in exactly one of the three lists, in table order.
SettingsReadReport readSettings(const IniDocument& document, Settings& settings) {
    SettingsReadReport report;
    const std::vector<Binding> all = bindings(settings);
    for (std::size_t i = 0; i + kWrittenOnly < all.size(); ++i) {
        const Binding& b = all[i];
        // Checking presence first is what separates a missing key from one that is present but
        // unusable.
        if (!document.hasKey(kSettingsSection, b.key)) {
            report.missing << b.key;
        } else if (applyValue(b, document)) {
            report.applied << b.key;
        } else {
            report.rejected << b.key;
        }
    }
    return report;
}

void writeSettings(IniDocument& document, const Settings& settings) {
    // Works on a copy so the caller's sfx keeps its -1; every binding below points into the copy.
    // A value of -1 is written as 1 and reads back as 1.
    Settings copy = settings;
    // "SFX" names no plug-in when none is chosen; the file has always said 1 then.
    if (copy.sfx < 0) {
        copy.sfx = 1;
    }
    const std::vector<Binding> all = bindings(copy);
    // Each key is written with the spelling from the write order, not from the table.
    for (const QString& key : settingsWriteOrder()) {
        const Binding* b = findBinding(all, key);
        if (b == nullptr) {
            continue;
        }
        if (const int* const* number = std::get_if<int*>(&b->target)) {
            document.writeInteger(kSettingsSection, key, **number);
        } else if (const bool* const* flag = std::get_if<bool*>(&b->target)) {
            document.writeBool(kSettingsSection, key, **flag);
        } else {
            // A line break inside a value would start a line of its own in the
            // file, and with it a key nobody set; a NUL would end the file there.
            QString text = **std::get_if<QString*>(&b->target);
            // Each of these characters becomes one space, so the text keeps its length.
            text.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(u'\0'), u' ');
            document.writeString(kSettingsSection, key, text);
        }
    }
}

// Reads the file into an IniFile and passes its document to readSettings.
SettingsReadReport loadSettingsFile(const QString& path, Settings& settings) {
    const IniFile file(path);
    return readSettings(file.document(), settings);
}

// Rewrites only the Settings section over whatever the file already holds, then saves. The result
// and any error text come from IniFile::save.
bool saveSettingsFile(const QString& path, const Settings& settings, QString* error) {
    IniFile file(path);
    writeSettings(file.document(), settings);
    return file.save(error);
}

}  // namespace quira

/*
 * Keeps a user-editable set of peaking-equalizer bands and a balance for the deck, and puts them
 * back on every stream the deck opens. TBassEqalizer holds two parallel lists: band frequencies in
 * fxHz and their gains in fxHzpos, which are always added and deleted at the same index.
 * TIntList::indexOf leaves the found index in lastind, and the band methods read it right after
 * searching. Changing the set of bands resets the deck, while a gain change goes straight to the
 * live stream through setBand. TBassDeckFX calls ApplyFX from LoadStream and StreamOpened, and its
 * constructor installs fxDeviceInit as the device set-up hook.
 */
#include "core/engine/bass_deck_fx.h"

#include <algorithm>

#include "core/engine/audio_layer.h"
#include "core/engine/channel.h"

namespace quira {
namespace {

// Display names in the same order as the rows of kPresetLevels, so a list index from
// FillPresetNames is a valid preset number for PresetLevel.
const char16_t* const kPresetNames[kPresetCount] = {
    u"Default", u"Acoustic", u"Techno",  u"Blues",  u"Classical", u"Country", u"Dance", u"Folk",  u"Grunge",
    u"Jazz",    u"Metal",    u"NewAge",  u"Oldies", u"Opera",     u"Rap",     u"Reggae", u"Rock", u"Speech",
};

// One row of ten gains per preset, read through PresetLevel; for example, row 2, column 0 gives 6.
constexpr int kPresetLevels[kPresetCount][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},         // Default
    {0, -1, -2, 0, 0, 0, 0, 0, -2, -2},     // Acoustic
    {6, -1, -4, 1, 1, 2, 0, 0, -5, -5},     // Techno
    {1, 0, -1, -1, 0, 0, 0, 0, 1, 3},       // Blues
    {0, -6, -6, -3, 0, 0, 0, 0, -2, -2},    // Classical
    {1, 0, 0, -2, -2, 0, 0, 0, -3, -3},     // Country
    {1, -4, -5, -1, 1, 1, 0, 0, -4, -4},    // Dance
    {1, 0, -1, 0, -2, 0, 0, 0, -2, 0},      // Folk
    {4, 0, 0, 2, 0, 0, -2, -3, 0, 3},       // Grunge
    {0, 0, 0, -3, -3, -3, 0, -2, -4, -4},   // Jazz
    {4, 0, 0, 0, 0, 0, -3, 0, -3, -1},      // Metal
    {0, -3, -3, 0, 0, 0, 0, 0, -1, -1},     // NewAge
    {2, 0, -2, -1, 0, 0, 0, 0, 2, 5},       // Oldies
    {0, 0, 0, -3, -4, -2, -5, -2, 0, 0},    // Opera
    {1, 0, -2, -4, 1, 1, 0, 0, -4, -6},     // Rap
    {1, 0, 0, 3, 0, -3, -4, 0, -3, -4},     // Reggae
    {1, -1, -2, -3, 1, 1, 0, 0, -4, -4},    // Rock
    {2, 0, -2, -1, 0, 0, 0, 0, 2, 5},       // Speech
};

// Result of the float-output probe made during device set-up; TBassDeckFX::FloatProbeSucceeded
// reads it back.
bool g_floatProbe = false;

// The FX device set-up: the device itself, then the float probe.
bool fxDeviceInit(void* /*handle*/, bool /*tryMaxRate*/, QString* error) {
    // On failure the message carries the layer's last error, since -7 makes BassErrorText look up
    // engine::lastError().
    if (!engine::initDevice(AudioDeviceChoice, 44100)) {
        *error = QStringLiteral("BASS.DLL not Loaded!\r") + BassErrorText(-7);
        return false;
    }
    g_floatProbe = engine::probeFloatOutput();
    // 256 is the value TBassDeckFX::FloatDSP() reads as float processing being on.
    FloatFlag = g_floatProbe ? 256 : 0;
    return true;
}

}  // namespace

// Linear search for the first match; the index, or -1 on a miss, is also left in lastind so
// callers can reuse it without searching again.
int TIntList::indexOf(std::int32_t value) {
    const auto it = std::find(m_items.begin(), m_items.end(), value);
    lastind = it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
    return lastind;
}

// Replaces the list contents, so calling it twice does not duplicate the names.
void FillPresetNames(QStringList& strings) {
    strings.clear();
    for (const char16_t* name : kPresetNames) {
        strings.append(QString::fromUtf16(name));
    }
}

int PresetLevel(int preset, int band) {
    // Callers stay in range; out of range reads as a flat band rather than
    // reading past the table.
    if (preset < 0 || preset >= kPresetCount || band < 0 || band >= 10) {
        return 0;
    }
    return kPresetLevels[preset][band];
}

TBassEqalizer::TBassEqalizer(TBassDeckFX* owner) : bassObj(owner) {}

// Drops every band and gain, then adds the ten default frequencies with gain 0; each HzAdd may
// reset the deck while a stream is open.
void TBassEqalizer::AutoLoad() {
    fxHz.Clear();
    fxHzpos.Clear();
    for (const int hz : DefaultBandHz) {
        HzAdd(hz);
    }
}

void TBassEqalizer::HzAdd(int hz) {
    // A frequency already present is ignored, so the lists never hold duplicates.
    if (fxHz.indexOf(hz) >= 0) {
        return;
    }
    // The layer's equalizer is built when a stream opens; a new band needs a
    // new stream.
    if (bassObj->Status() >= 0) {
        bassObj->Reset();
    }
    // Frequency and gain are appended together so both lists stay the same length.
    fxHz.Add(hz);
    fxHzpos.Add(0);
}

void TBassEqalizer::HzRemove(int hz) {
    if (fxHz.indexOf(hz) < 0) {
        return;
    }
    // The index from the search just above; both lists are deleted at it.
    const int index = fxHz.lastind;
    if (bassObj->Status() >= 0) {
        bassObj->Reset();
    }
    fxHz.Delete(index);
    fxHzpos.Delete(index);
}

// Returns -1 for an index outside the band list, e.g. ReadHz(10) with the ten default bands.
int TBassEqalizer::ReadHz(int index) const {
    if (index < 0 || index >= fxHz.Count()) {
        return -1;
    }
    return fxHz.Rc(index);
}

// Unknown frequencies read as gain 0.
int TBassEqalizer::readHzLevel(int hz) {
    if (fxHz.indexOf(hz) < 0) {
        return 0;
    }
    return fxHzpos.Rc(fxHz.lastind);
}

void TBassEqalizer::setBand(int index) {
    const auto channel = bassObj->channel();
    // Only touches the stream ApplyFX last installed on (fx). Before that, or on a newer stream,
    // the gain stays in fxHzpos and goes out at the next ApplyFX.
    if (!channel || channel->handle() != fx) {
        return;
    }
    // Passes the band's frequency and stored gain as floats, with the shared BandWidth.
    channel->equalizer().setBand(index, static_cast<float>(fxHz.Rc(index)),
                                 static_cast<float>(fxHzpos.Rc(index)), BandWidth, -1);
}

void TBassEqalizer::writeHzLevel(int hz, int level) {
    if (fxHz.indexOf(hz) < 0) {
        return;
    }
    const int index = fxHz.lastind;
    // The gain is stored even when no stream is open, so ApplyFX can install it later.
    fxHzpos.Wc(index, level);
    if (bassObj->Status() >= 0) {
        setBand(index);
    }
}

// Frees the deck's stream when one is open, then empties both band lists and centres the balance.
void TBassEqalizer::Reset() {
    if (bassObj->Status() >= 0) {
        bassObj->FreeStream();
    }
    fxHz.Clear();
    fxHzpos.Clear();
    SetBalance(0);
}

void TBassEqalizer::SetBalance(int value) {
    // Clamped to -100..100 and sent as pan value/100, so 150 becomes 100 and pan 1.0, and -50
    // gives -0.5; the stored value is kept when no stream is open.
    Rbalance = std::clamp(value, -100, 100);
    const auto channel = bassObj->channel();
    if (bassObj->Status() >= 0 && channel) {
        channel->setPan(static_cast<float>(Rbalance) / 100.0f);
    }
}

void TBassEqalizer::ApplyFX() {
    const auto channel = bassObj->channel();
    // Nothing is installed with no stream, no bands or no channel; in that case fx keeps its old
    // handle.
    if (bassObj->Status() < 0 || fxHz.Count() == 0 || !channel) {
        return;
    }
    // Recorded before the loop because setBand only writes to the channel whose handle equals fx.
    fx = channel->handle();
    for (int i = 0; i < fxHz.Count(); ++i) {
        setBand(i);
    }
    // Re-sends the kept balance to the new stream.
    SetBalance(Rbalance);
}

// The comma expression assigns DeviceInitHook before the TBassDeck base is constructed, then
// passes dispatcher on as the base's first argument.
TBassDeckFX::TBassDeckFX(EventDispatcher& dispatcher, void* handle)
    : TBassDeck((DeviceInitHook = fxDeviceInit, dispatcher), handle),
      Eqalizer(std::make_unique<TBassEqalizer>(this)) {}

TBassDeckFX::~TBassDeckFX() { Eqalizer.reset(); }

bool TBassDeckFX::FloatProbeSucceeded() { return g_floatProbe; }

// Playback is paused around the flag change and continued after it.
void TBassDeckFX::SetFloatDSP(bool value) {
    ProcessPause();
    FloatFlag = value ? 256 : 0;
    ProcessContinue();
}

// Bands go onto the stream as soon as the base class has loaded it.
void TBassDeckFX::LoadStream() {
    TBassDeck::LoadStream();
    if (Eqalizer) {
        Eqalizer->ApplyFX();
    }
}

void TBassDeckFX::StreamOpened() {
    if (Eqalizer) {
        Eqalizer->ApplyFX();
    }
}

}  // namespace quira

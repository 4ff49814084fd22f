#pragma once
// The engine the player actually creates: TBassDeck plus a ten-band peaking
// equalizer and balance (TBassEqalizer) that survive from stream to stream,
// the 16-bit/32-bit float processing switch (FloatDSP), and the built-in
// equalizer presets shared by the preset list and the automatic equalizer.
//
// Threads: UI thread only; gains reach the playing stream through the audio
// layer's equalizer, which publishes them to the output thread itself.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/engine/bass_deck.h"

namespace quira {

class TBassDeckFX;

// A list of 32-bit integers that remembers where indexOf found its value.
class TIntList {
public:
    void Add(std::int32_t value) { m_items.push_back(value); }
    int indexOf(std::int32_t value);
    std::int32_t Rc(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    void Wc(int index, std::int32_t value) { m_items.at(static_cast<std::size_t>(index)) = value; }
    void Delete(int index) { m_items.erase(m_items.begin() + index); }
    void Clear() { m_items.clear(); }
    int Count() const { return static_cast<int>(m_items.size()); }

    int lastind = -1;

private:
    std::vector<std::int32_t> m_items;
};

inline constexpr std::array<int, 10> DefaultBandHz = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
inline constexpr int kPresetCount = 18;

void FillPresetNames(QStringList& strings);
int PresetLevel(int preset, int band);

class TBassEqalizer {
public:
    explicit TBassEqalizer(TBassDeckFX* bassObj);

    void AutoLoad();
    void HzAdd(int hz);
    void HzRemove(int hz);
    int ReadHz(int index) const;
    int readHzLevel(int hz);
    void writeHzLevel(int hz, int level);
    void Reset();
    int Balance() const { return Rbalance; }
    void SetBalance(int value);
    void ApplyFX();
    int BandCount() const { return fxHz.Count(); }

    TBassDeckFX* bassObj;
    float BandWidth = 0.7f;

private:
    void setBand(int index);

    std::int32_t Rbalance = 0;
    TIntList fxHz;
    // The stream the bands were installed on; 0 until the first install.
    std::uint32_t fx = 0;
    TIntList fxHzpos;
};

class TBassDeckFX : public TBassDeck {
public:
    explicit TBassDeckFX(EventDispatcher& dispatcher, void* handle = nullptr);
    ~TBassDeckFX() override;

    bool FloatDSP() const { return FloatFlag == 256; }
    void SetFloatDSP(bool value);
    // Whether the device took float samples when it was set up.
    static bool FloatProbeSucceeded();

    std::unique_ptr<TBassEqalizer> Eqalizer;

protected:
    void LoadStream() override;
    void StreamOpened() override;
};

}  // namespace quira

// The transport's tests play on the null device: real time, no server.

#include <gtest/gtest.h>

#include "core/engine/audio_layer.h"
#include "core/engine/bass_deck.h"

namespace {

class NullDeviceEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        quira::AudioDeviceChoice = quira::engine::DeviceChoice::Null;
        quira::engine::initDevice(quira::engine::DeviceChoice::Null, 44100);
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new NullDeviceEnvironment);

}  // namespace

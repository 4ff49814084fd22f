#pragma once
// The libFuzzer entry point every target defines. Built with clang and
// -fsanitize=fuzzer it is fuzzed; otherwise replay_main.cpp drives it over a
// corpus and generated inputs.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

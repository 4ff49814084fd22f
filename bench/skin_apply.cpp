// Applying a shipped skin at start: reading its layout file and loading its
// 76 pictures (1x, and the @2x twins on a high-density screen). Part of the
// start-to-first-window budget of the main window.
//   build/release/bin/bench_skin_apply


#include <benchmark/benchmark.h>

#include "core/ui/skin_apply.h"

namespace {

QString programFolder() {
    const QString fromEnv = qEnvironmentVariable("QUIRA_PROGRAM_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(QUIRA_BENCH_BIN_DIR) : fromEnv;
}

void applyShippedSkin(benchmark::State& st, qreal dpr) {
    const QString folder = programFolder();
    const QStringList skins = quira::listSkins(folder);
    if (skins.isEmpty()) {
        st.SkipWithError("no skins in the program folder");
        return;
    }
    for (auto _ : st) {
        quira::SkinState state;
        const auto result = quira::applySkin(folder, skins.first(), dpr, state);
        if (result.error) {
            st.SkipWithError("a picture failed to load");
            return;
        }
        benchmark::DoNotOptimize(state.pictures.count());
    }
}

void BM_ApplySkin1x(benchmark::State& st) { applyShippedSkin(st, 1.0); }
void BM_ApplySkin2x(benchmark::State& st) { applyShippedSkin(st, 2.0); }

void BM_ListSkins(benchmark::State& st) {
    const QString folder = programFolder();
    for (auto _ : st) {
        benchmark::DoNotOptimize(quira::listSkins(folder).size());
    }
}

}  // namespace

BENCHMARK(BM_ApplySkin1x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplySkin2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSkins)->Unit(benchmark::kMicrosecond);

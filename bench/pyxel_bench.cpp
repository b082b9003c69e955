// Costs of the engine layer's per-frame work: presenting a 720 x 820 screen and copying a
// 32 x 32 sprite, plain and transformed.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/pyxel/engine_state.hpp"
#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/palette.hpp"
#include "platform/pyxel/pyxel.hpp"

namespace {

constexpr int W = 720;
constexpr int H = 820;

void fill_screen_pattern() {
    for (int y = 0; y < H; y += 8) {
        for (int x = 0; x < W; x += 8) {
            pyxel::rect(x, y, 8, 8, (x / 8 + y / 8) % pyxel::NUM_COLORS);
        }
    }
}

// The index -> RGB conversion of a whole screen.
void BM_IndexToRgb(benchmark::State& state) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(W * H));
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<std::uint8_t>(i % 16);
    }
    std::vector<std::uint32_t> rgb(indices.size());
    for (auto _ : state) {
        pyxel::indices_to_rgb(indices.data(), indices.size(), rgb.data());
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_IndexToRgb)->Unit(benchmark::kMicrosecond);

// The whole present of the window backend (conversion into the texture, copy, swap), under
// whatever video driver SDL finds (dummy when none is named).
void BM_SdlPresent(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    unsetenv("PYXEL_BACKEND");
    pyxel::headless::disable();
    try {
        pyxel::init(W, H, "bench");
    } catch (const std::runtime_error& e) {
        state.SkipWithError(e.what());
        return;
    }
    fill_screen_pattern();
    auto& engine = pyxel::detail::engine();
    for (auto _ : state) {
        engine.backend->present(engine.screen);
    }
    pyxel::headless::enable();
    pyxel::init(W, H);
}
BENCHMARK(BM_SdlPresent)->Unit(benchmark::kMicrosecond);

void setup_headless_sprite() {
    pyxel::headless::enable();
    pyxel::init(W, H);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            pyxel::image_pset(1, x, y, (x * y) % 16);
        }
    }
}

void BM_BltPlain32(benchmark::State& state) {
    setup_headless_sprite();
    for (auto _ : state) {
        pyxel::blt(100, 200, 1, 0, 0, 32, 32, 0);
    }
    benchmark::DoNotOptimize(pyxel::pget(110, 210));
}
BENCHMARK(BM_BltPlain32);

void BM_BltTransformed32(benchmark::State& state) {
    setup_headless_sprite();
    for (auto _ : state) {
        pyxel::blt(100, 200, 1, 0, 0, 32, 32, 0, 30.0, 1.25);
    }
    benchmark::DoNotOptimize(pyxel::pget(110, 210));
}
BENCHMARK(BM_BltTransformed32);

// The canvas clear the views do every frame: a full-screen rect.
void BM_FullScreenRect(benchmark::State& state) {
    pyxel::headless::enable();
    pyxel::init(W, H);
    for (auto _ : state) {
        pyxel::rect(0, 0, W, H, 0);
    }
}
BENCHMARK(BM_FullScreenRect)->Unit(benchmark::kMicrosecond);

}  // namespace

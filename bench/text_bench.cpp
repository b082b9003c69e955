// Text-heavy painting on the headless screen: laying out and painting the game log and three
// action cards, repainting them from kept points, and the cost of text not seen before.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/models/log_view.hpp"

namespace quenmoor {
namespace {

PixelFont& shared_font() {
    static const bool screen = [] {
        pyxel::headless::enable();
        pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        return true;
    }();
    (void)screen;
    static PixelFont font(std::string(QUENMOOR_SOURCE_DIR) + "/" + std::string(FONT_PATH));
    return font;
}

std::vector<std::string> full_log() {
    std::vector<std::string> log;
    for (int i = 0; i < 12; ++i) {
        log.push_back("<color:8>Skeleton " + std::to_string(i) +
                      "</color> attacks the <color:11>knight</color> for " + std::to_string(i + 2) +
                      " damage and the knight staggers back");
    }
    return log;
}

const std::vector<std::string> CARDS = {
    "<color:10>Shield Bash</color>: push an adjacent enemy one tile and deal 2 damage. If it "
    "hits a wall it is stunned until the end of its next turn.",
    "<color:9>Fire Bolt</color>: range 5. Deal 4 damage to one target and set its tile on fire "
    "for two rounds; fire deals 1 damage to anything that ends its turn there.",
    "<color:12>Blink</color>: teleport up to 3 tiles to any free floor tile you can see, then "
    "draw one card.",
};

std::unique_ptr<LogView> game_log(PixelFont& font) {
    auto log = std::make_unique<LogView>(&font, PixelPos{352, 4}, PixelPos{716, 416});
    log->drawable = true;
    log->round_number = 4;
    log->acting_character_name = "knight";
    log->set_log(full_log());
    return log;
}

// The game log laid out anew each time (glyphs and pieces already cached after the first run).
void BM_LogLayoutAndPaint(benchmark::State& state) {
    PixelFont& font = shared_font();
    auto log = game_log(font);
    for (auto _ : state) {
        log->is_log_changed = true;
        log->draw();
    }
    state.counters["points"] = static_cast<double>(log->text_pixels->size());
}
BENCHMARK(BM_LogLayoutAndPaint);

// The mouse-move path: the game log repainted from its kept points.
void BM_LogRepaint(benchmark::State& state) {
    PixelFont& font = shared_font();
    auto log = game_log(font);
    log->draw();
    for (auto _ : state) log->redraw();
}
BENCHMARK(BM_LogRepaint);

// Three action cards on the game screen: 229 px wide columns, wrapped and painted.
void BM_CardsLayoutAndPaint(benchmark::State& state) {
    PixelFont& font = shared_font();
    std::size_t points = 0;
    for (auto _ : state) {
        pyxel::rect(10, 416, 700, 192, 0);
        points = 0;
        int x = 10;
        for (const std::string& card : CARDS) {
            points += font.draw_text(x, 426, card, 7, "medium", 229).size();
            x += 233;
        }
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_CardsLayoutAndPaint);

// Text never drawn before: every piece is measured and rasterised (glyphs come from their own
// per-code-point store), as when the personal log grows by one keystroke.
void BM_NewTextRasterise(benchmark::State& state) {
    PixelFont& font = shared_font();
    long n = 0;
    for (auto _ : state) {
        const std::string text = "Which tile do you move to? " + std::to_string(n++);
        benchmark::DoNotOptimize(font.draw_text(10, 680, text, 2, "medium", 700));
    }
}
BENCHMARK(BM_NewTextRasterise);

// Wrapping alone: the long log entries at the log's width.
void BM_WrapLogEntries(benchmark::State& state) {
    PixelFont& font = shared_font();
    const std::vector<std::string> log = full_log();
    for (auto _ : state) {
        for (const std::string& entry : log) benchmark::DoNotOptimize(font.wrap_text(entry, 364));
    }
}
BENCHMARK(BM_WrapLogEntries);

}  // namespace
}  // namespace quenmoor

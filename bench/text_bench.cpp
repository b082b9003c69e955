// Text-heavy painting on the headless screen: laying out and painting the game log and three
// action cards, repainting them from kept points, and the cost of text not seen before.
//
// The BM_Memory_* cases drive a view manager at a game screen and report, as counters, what the
// process's resident memory grew by (MB over the game screen) or peaked at, and the longest
// single update. Run each alone, so that nothing before it shares the heap:
//   build/bench/text_bench --benchmark_filter=BM_Memory_LogLines

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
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

// ---- memory and long frames, driven through the view manager ----

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The highest resident memory since the last reset_peak().
double peak_mb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The times of a series of updates: the worst and their sum.
struct UpdateTimes {
    double worst = 0;
    double total = 0;

    template <class Update>
    void time(Update&& update) {
        const auto t0 = std::chrono::steady_clock::now();
        update();
        const double ms = ms_since(t0);
        worst = std::max(worst, ms);
        total += ms;
    }
};

FieldValue game_cards() {
    FieldList list;
    for (const std::string& c : CARDS) list.emplace_back(c);
    return FieldValue::list(std::move(list));
}

FieldValue game_floor() {
    FieldList cells;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) cells.push_back(FieldValue::tuple({x, y}));
    }
    return FieldValue::list(std::move(cells));
}

// A view manager showing a game screen as a game does: map, bar, game log with its header,
// cards and a prompt in the personal log. The font is opened anew, as at start-up.
std::unique_ptr<ViewManager> game_screen() {
    static const bool window = [] {
        pyxel::headless::enable();
        pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        if (chdir(QUENMOOR_SOURCE_DIR "/pyxel_ui") != 0) std::abort();
        pyxel::load("assets/my_resource.pyxres");
        return true;
    }();
    (void)window;
    auto vm = std::make_unique<ViewManager>(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
    vm->load_game_screen();
    vm->update_map(game_floor());
    vm->update_initiative_bar({"knight", "wizard", "skeleton"}, {10, 7, 4}, {12, 12, 6}, {false, false, true});
    vm->update_round_turn(1, "knight");
    vm->update_log(full_log());
    vm->update_action_card_log(game_cards());
    vm->update_personal_log("Choose a tile to move to:");
    return vm;
}

std::string long_name(int k) {
    std::string name;
    name.reserve(100'000);
    for (int i = 0; name.size() < 100'000; ++i) name += static_cast<char>('a' + (i * 7 + k * 3) % 26);
    name.resize(100'000);
    return name;
}

FieldValue picker_item(const std::string& name) {
    FieldValue item = FieldValue::map();
    item.as_map().set("name", name);
    item.as_map().set("sprite_name", "wizard");
    item.as_map().set("backstory", "A wanderer of the <color:8>red</color> hills.");
    return item;
}

// 10,000 distinct lines through the game log: each update shows a window of ten, one of them new.
void BM_Memory_LogLines(benchmark::State& state) {
    for (auto _ : state) {
        auto vm = game_screen();
        const double base = resident_mb();
        UpdateTimes times;
        std::vector<std::string> window = full_log();
        for (int i = 0; i < 10'000; ++i) {
            window.erase(window.begin());
            window.push_back("<color:8>Skeleton " + std::to_string(i) + "</color> hits the knight for " +
                             std::to_string(i % 7 + 1) + " damage");
            times.time([&] { vm->update_log(window); });
        }
        state.counters["mean_update_ms"] = times.total / 10'000;
        state.counters["game_screen_MB"] = base;
        state.counters["growth_MB"] = resident_mb() - base;
        state.counters["worst_update_ms"] = times.worst;
    }
}
BENCHMARK(BM_Memory_LogLines)->Iterations(1)->Unit(benchmark::kMillisecond);

// 10,000 distinct lines appended to the personal log, as AddToPersonalLog does.
void BM_Memory_PersonalLogAppends(benchmark::State& state) {
    for (auto _ : state) {
        auto vm = game_screen();
        const double base = resident_mb();
        UpdateTimes times;
        for (int i = 0; i < 10'000; ++i) {
            const std::string line = "You found " + std::to_string(i) + " gold coins in the chest";
            times.time([&] { vm->update_personal_log(line, false); });
        }
        state.counters["mean_update_ms"] = times.total / 10'000;
        state.counters["game_screen_MB"] = base;
        state.counters["growth_MB"] = resident_mb() - base;
        state.counters["worst_update_ms"] = times.worst;
        // One more append at 10,000 entries, timed alone.
        const auto t0 = std::chrono::steady_clock::now();
        vm->update_personal_log("one more line", false);
        state.counters["append_at_10000_ms"] = ms_since(t0);
    }
}
BENCHMARK(BM_Memory_PersonalLogAppends)->Iterations(1)->Unit(benchmark::kMillisecond);

// Eight different 100,000-character names: in the game log's header, then in the character
// picker's header.
void BM_Memory_LongNames(benchmark::State& state) {
    for (auto _ : state) {
        auto vm = game_screen();
        const double base = resident_mb();
        UpdateTimes times;
        for (int k = 0; k < 8; ++k) {
            const std::string name = long_name(k);
            times.time([&] { vm->update_round_turn(2 + k, name); });
        }
        state.counters["log_header_growth_MB"] = resident_mb() - base;
        vm->load_carousel_log_screen("CharacterPickerView");
        for (int k = 0; k < 8; ++k) {
            const FieldValue items = FieldValue::list({picker_item(long_name(k + 8))});
            times.time([&] { vm->update_carousel(items); });
        }
        state.counters["game_screen_MB"] = base;
        state.counters["growth_MB"] = resident_mb() - base;
        state.counters["worst_update_ms"] = times.worst;
    }
}
BENCHMARK(BM_Memory_LongNames)->Iterations(1)->Unit(benchmark::kMillisecond);

// One 700 KB personal-log entry: words that wrap to far more lines than the log shows, and one
// unbroken word that fits on one line and runs far past the screen's edge.
void BM_Memory_HugeEntry(benchmark::State& state) {
    const bool words = state.range(0) == 0;
    std::string entry;
    entry.reserve(700'000);
    while (entry.size() < 700'000) entry += words ? "lorem <color:9>ipsum</color> dolor sit amet " : "abcdefgh";
    entry.resize(700'000);
    for (auto _ : state) {
        auto vm = game_screen();
        const double base = resident_mb();
        reset_peak();
        const auto t0 = std::chrono::steady_clock::now();
        vm->update_personal_log(entry, false);
        state.counters["frame_ms"] = ms_since(t0);
        state.counters["game_screen_MB"] = base;
        state.counters["peak_MB"] = peak_mb();
        state.counters["growth_MB"] = resident_mb() - base;
    }
    state.SetLabel(words ? "words" : "one word");
}
BENCHMARK(BM_Memory_HugeEntry)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first text of a fresh game: the view manager and its font made anew, then the game
// screen's first texts, one update at a time; the longest of them is reported.
// With argument 1 the font is warmed up first, as the engine does in the frames before its
// first poll; the longest warm-up step is reported too.
void BM_FirstScreenFirstText(benchmark::State& state) {
    const bool warm = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        game_screen();  // the window, once
        auto vm = std::make_unique<ViewManager>(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        double worst_step = 0;
        for (bool more = warm; more;) {
            const auto t0 = std::chrono::steady_clock::now();
            more = vm->font->warm_up();
            worst_step = std::max(worst_step, ms_since(t0));
        }
        state.counters["worst_warm_up_step_ms"] = worst_step;
        vm->load_game_screen();
        state.ResumeTiming();
        double worst = 0;
        auto timed = [&](auto&& update) {
            const auto t0 = std::chrono::steady_clock::now();
            update();
            worst = std::max(worst, ms_since(t0));
        };
        timed([&] { vm->update_round_turn(1, "knight"); });
        timed([&] { vm->update_log(full_log()); });
        timed([&] { vm->update_action_card_log(game_cards()); });
        timed([&] { vm->update_personal_log("Choose a tile to move to:"); });
        state.counters["worst_update_ms"] = worst;
    }
    state.SetLabel(warm ? "warmed up" : "cold font");
}
BENCHMARK(BM_FirstScreenFirstText)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quenmoor

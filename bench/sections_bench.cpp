// A full game screen's sections on the headless screen, built directly as the game screen lays
// them out: a 20 x 20 map with walls and 30 entities, a full game log, three action cards, an
// initiative bar of 10, the personal log and the borders. Single core.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/view_sections.hpp"

namespace quenmoor {
namespace {

PixelFont& shared_font() {
    static const bool screen = [] {
        pyxel::headless::enable();
        pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        pyxel::load(std::string(QUENMOOR_SOURCE_DIR) + "/pyxel_ui/assets/my_resource.pyxres");
        return true;
    }();
    (void)screen;
    static PixelFont font(std::string(QUENMOOR_SOURCE_DIR) + "/" + std::string(FONT_PATH));
    return font;
}

// 20 x 20 cells with every seventh missing, so walls run through the floor.
FieldValue floor_cells() {
    FieldList cells;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            if ((x + 20 * y) % 7 != 3) cells.push_back(FieldValue::tuple({x, y}));
        }
    }
    return FieldValue::list(std::move(cells));
}

std::vector<std::string> full_log() {
    std::vector<std::string> log;
    for (int i = 0; i < 10; ++i) {
        log.push_back("<color:8>Skeleton " + std::to_string(i) + "</color> hits the <color:11>knight</color> for " +
                      std::to_string(i + 2) + " damage");
    }
    return log;
}

FieldValue cards() {
    return FieldValue::list({
        FieldValue("<color:10>Shield Bash</color>: push an adjacent enemy one tile and deal 2 damage."),
        FieldValue("<color:9>Fire Bolt</color>: range 5. Deal 4 damage and set the tile on fire."),
        FieldValue("<color:12>Blink</color>: teleport up to 3 tiles, then draw one card."),
    });
}

const char* const NAMES[] = {"knight", "wizard", "skeleton", "evilblob", "demon", "ghost", "monk", "fairy", "treeman", "fiend"};

struct GameScreen {
    std::vector<std::shared_ptr<ViewSection>> sections;  // in drawing order

    explicit GameScreen(PixelFont& font) {
        auto border = [&](PixelPos a, PixelPos b) { sections.push_back(std::make_shared<BorderView>(&font, a, b)); };

        auto bar = std::make_shared<InitiativeBarView>(&font, PixelPos{10, 4}, PixelPos{352, 64});
        for (int i = 0; i < 10; ++i) {
            bar->sprite_names.emplace_back(NAMES[i]);
            bar->healths.push_back(3 + i);
            bar->max_healths.push_back(12);
            bar->teams.push_back(i % 2 == 0);
        }
        bar->drawable = true;
        sections.push_back(bar);
        border({10, 0}, {352, 4});
        border({0, 0}, {10, 64});

        auto map = std::make_shared<MapView>(&font, PixelPos{10, 74}, PixelPos{342, 416});
        map->set_valid_map_coordinates(floor_cells());
        for (int i = 0; i < 30; ++i) {
            const PixelPos at = map->convert_grid_to_pixel_pos(i % 10, i / 10 * 3);
            map->entities.set(i, Entity{.id = i, .name = NAMES[i % 10], .x = double(at.x), .y = double(at.y), .z = 10,
                                        .animation_frame = AnimationFrame::SOUTH, .priority = i % 3});
        }
        map->drawable = true;
        sections.push_back(map);
        border({10, 64}, {342, 74});
        border({0, 64}, {10, 416});
        border({342, 64}, {352, 416});

        auto log = std::make_shared<LogView>(&font, PixelPos{352, 4}, PixelPos{716, 416});
        log->round_number = 4;
        log->acting_character_name = "knight";
        log->set_log(full_log());
        log->drawable = true;
        sections.push_back(log);
        border({352, 0}, {716, 4});
        border({716, 0}, {720, 416});

        auto action_cards = std::make_shared<ActionCardView>(&font, PixelPos{10, 416}, PixelPos{710, 608});
        action_cards->items = cards();
        action_cards->drawable = true;
        sections.push_back(action_cards);
        border({10, 608}, {710, 618});
        border({0, 416}, {10, 618});
        border({710, 416}, {720, 618});

        auto personal = std::make_shared<LogView>(&font, PixelPos{10, 668}, PixelPos{710, 820});
        personal->font_color = 2;
        personal->display_round_turn = false;
        personal->set_log({"Choose a tile to move to:"});
        personal->drawable = true;
        sections.push_back(personal);
        border({10, 608}, {710, 668});
        border({0, 608}, {10, 820});
        border({710, 608}, {720, 820});
    }

    void draw() {
        for (const auto& s : sections) s->draw();
    }
    void redraw() {
        for (const auto& s : sections) s->redraw();
    }
};

// Building every section and painting it fully; the text is laid out and wrapped anew (its
// pieces are in the font's cache after the first run, as in a running game).
void BM_GameScreenLayoutAndPaint(benchmark::State& state) {
    PixelFont& font = shared_font();
    for (auto _ : state) {
        GameScreen screen(font);
        screen.draw();
        benchmark::DoNotOptimize(pyxel::headless::screen());
    }
}
BENCHMARK(BM_GameScreenLayoutAndPaint)->Unit(benchmark::kMicrosecond);

// The same with an empty font cache: every piece of text is rasterised for the first time,
// as on the first paint of a game. Opening the font is not timed.
void BM_GameScreenLayoutAndPaintColdFont(benchmark::State& state) {
    shared_font();
    for (auto _ : state) {
        state.PauseTiming();
        auto font = std::make_unique<PixelFont>(std::string(QUENMOOR_SOURCE_DIR) + "/" + std::string(FONT_PATH));
        state.ResumeTiming();
        GameScreen screen(*font);
        screen.draw();
        benchmark::DoNotOptimize(pyxel::headless::screen());
        state.PauseTiming();
        screen.sections.clear();
        font.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GameScreenLayoutAndPaintColdFont)->Unit(benchmark::kMicrosecond);

// Repainting every section: the logs and the cards plot their kept points; the map, the bar
// and the borders paint in full, as their repaint is their paint.
void BM_GameScreenRepaint(benchmark::State& state) {
    PixelFont& font = shared_font();
    GameScreen screen(font);
    screen.draw();
    for (auto _ : state) {
        screen.redraw();
        benchmark::DoNotOptimize(pyxel::headless::screen());
    }
}
BENCHMARK(BM_GameScreenRepaint)->Unit(benchmark::kMicrosecond);

// The part of the repaint that comes from cached text pixels: the two logs and the cards.
void BM_GameScreenTextRepaint(benchmark::State& state) {
    PixelFont& font = shared_font();
    GameScreen screen(font);
    screen.draw();
    std::vector<std::shared_ptr<ViewSection>> text;
    for (const auto& s : screen.sections) {
        if (std::dynamic_pointer_cast<LogView>(s) || std::dynamic_pointer_cast<CarouselView>(s)) text.push_back(s);
    }
    for (auto _ : state) {
        for (const auto& s : text) s->redraw();
        benchmark::DoNotOptimize(pyxel::headless::screen());
    }
}
BENCHMARK(BM_GameScreenTextRepaint)->Unit(benchmark::kMicrosecond);

// The map alone, repainted once per frame during the move and death animations.
void BM_MapPaint(benchmark::State& state) {
    PixelFont& font = shared_font();
    GameScreen screen(font);
    const auto& map = screen.sections[3];
    for (auto _ : state) {
        map->draw();
        benchmark::DoNotOptimize(pyxel::headless::screen());
    }
}
BENCHMARK(BM_MapPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quenmoor

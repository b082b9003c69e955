// The engine in-process on the headless screen, talking to the scripted game server over real
// loopback sockets: the frame loop's polling and decoding, and what the screen tasks show.

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/engine.hpp"
#include "tests/integration/engine_fixture.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/screen_probe.hpp"
#include "tests/support/scripted_server.hpp"

namespace quenmoor {
namespace {

using testing::block_is;
using testing::count_color;
using testing::ScriptedServer;

std::string read_scene(const std::string& name) {
    return "exec(open('" + std::string(QUENMOOR_SOURCE_DIR) + "/tools/scenes/" + name + "').read())\n";
}

class EngineTest : public testing::EngineFixture {
protected:
    std::size_t polls() const { return server->requests("get_all_tasks").size(); }
};

TEST_F(EngineTest, IdentifiesThenPollsOnlyOncePerPollInterval) {
    start("BATCHES = []\n");
    const auto first = server->messages();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].json, R"({"client_type":"frontend"})");
    std::vector<int> poll_frames;
    std::size_t seen = 0;
    for (int i = 0; i < poll_frame(3) + 5; ++i) {
        const int n = frame();
        if (polls() != seen) {
            seen = polls();
            poll_frames.push_back(n);
        }
    }
    EXPECT_EQ(poll_frames, (std::vector<int>{poll_frame(1), poll_frame(2), poll_frame(3)}));
    EXPECT_EQ(server->requests("get_all_tasks")[0].json, R"({"command":"get_all_tasks"})");
}

TEST_F(EngineTest, OnePollsTextsArePerformedOnePerFrameFromThePollFrame) {
    start(R"(BATCHES = [[task("LoadPlotScreen", plot="one"), task("LoadPlotScreen", plot="two"),
                          task("LoadPlotScreen", plot="three")],
                         ["", task("LoadPlotScreen", plot="four")],
                         {}])" "\n");
    auto plot = [&] { return engine->view_manager->carousel_view->items.items()[0].as_string(); };
    run_to(poll_frame(1) - 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<CharacterPickerView>(engine->view_manager->carousel_view));
    EXPECT_FALSE(engine->font_warming_up);  // done in the frames before the first poll
    frame();  // the first poll, and the first text performed in the same frame
    EXPECT_EQ(plot(), "one");
    EXPECT_EQ(engine->task_queue.size(), 2u);
    frame();
    EXPECT_EQ(plot(), "two");
    frame();
    EXPECT_EQ(plot(), "three");
    EXPECT_TRUE(engine->task_queue.empty());

    run_to(poll_frame(2));  // the empty text is consumed and nothing is performed
    EXPECT_EQ(plot(), "three");
    EXPECT_FALSE(engine->current_task);
    EXPECT_EQ(engine->task_queue.size(), 1u);
    frame();
    EXPECT_EQ(plot(), "four");

    // A reply without "tasks" queues nothing; polling goes on every kPollEvery frames.
    run_to(poll_frame(3));
    EXPECT_EQ(polls(), 3u);
    EXPECT_TRUE(engine->task_queue.empty());
}

// A server that sends faster than the tasks are performed fills the queue only to its bound: a
// frame due to poll skips the poll while the queue holds more than 10,000 texts or 64 MiB of
// text, and nothing is dropped. A walk that becomes current in a poll frame makes each of its
// frames due to poll, and nothing is decoded meanwhile: so the walk's polls meet the text bound
// exactly, a queue of 10,000 texts polling once more and one of 10,001 not.
TEST_F(EngineTest, PollsWaitWhileTheQueueIsFull) {
    struct Case {
        const char* what;
        const char* batches;        // Python: the batches after the walk's
        std::size_t polls_to_fill;  // the walk's polls, which find the queue within its bounds
        std::size_t queued;         // the texts they bring
        std::size_t per_poll;       // the texts of each later batch
        std::size_t most_within;    // the most texts the queue holds within its bounds
    };
    const Case cases[] = {
        {"10,000 texts", R"([[""] * 10000] + [[""]] * 200)", 2, 10001, 1, 10000},
        {"64 MiB of text", R"([[task("RedrawMap") + " " * 1000000]] * 200)", 68, 68, 1, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(std::string(R"(
BATCHES = [[task("BoardInitTask", map_height=1, map_width=2, valid_map_coordinates=[(0, 0), (1, 0)]),
            task("AddEntitiesTask", entities=[{"id": 1, "name": "knight", "position": (0, 0), "priority": 1}])],
           [task("ActionTask", entity_id=1, from_grid_pos=(0, 0), to_grid_pos=(1, 0), duration_ms=3400)]]
BATCHES += )") + c.batches + "\n");
        frames = 0;
        run_to(poll_frame(2) + 100);  // the walk: 101 steps from the second poll on
        EXPECT_FALSE(engine->current_task);
        EXPECT_EQ(polls(), 2 + c.polls_to_fill);
        EXPECT_EQ(engine->task_queue.size(), c.queued);

        // Then one text a frame is decoded, and the first frame due to poll that finds the queue
        // within its bounds takes the next batch.
        const std::size_t full = polls();
        std::size_t before = 0;
        while (polls() == full) {
            before = engine->task_queue.size();
            frame();
            if (polls() == full) {
                ASSERT_EQ(engine->task_queue.size(), before - 1) << "frame " << frames;
            }
        }
        EXPECT_LE(before, c.most_within);
        EXPECT_GT(before + kPollEvery, c.most_within);
        EXPECT_EQ(engine->task_queue.size(), before + c.per_poll - 1);
        engine.reset();
        server.reset();
    }
}

TEST_F(EngineTest, UnknownTaskClassEndsTheRun) {
    start(R"(BATCHES = [[task("Entity", id=1), task("LoadPlotScreen", plot="never")]])" "\n");
    run_to(poll_frame(1) - 1);
    try {
        frame();
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Unknown task class: Entity");
    }
}

TEST_F(EngineTest, CampaignResultsArePostedInTheFrameTheyArePerformed) {
    start(R"(BATCHES = [[task("LoadPlotScreen", plot="x"), task("LoadCampaign")]])" "\n");
    run_to(poll_frame(1));
    EXPECT_TRUE(server->requests("post_user_input").empty());  // other results are dropped
    frame();
    EXPECT_EQ(server->requests("post_user_input").size(), 1u);
}

// One task per frame from the first poll on; the test looks at the screen after each.
TEST_F(EngineTest, ScreenTasksChangeSectionsAndPixels) {
    start(R"(
FLOOR = [(0, 0), (1, 0), (0, 1), (1, 1)]
BATCHES = [[
    task("BoardInitTask", map_height=2, map_width=2, valid_map_coordinates=FLOOR, floor_color_map=[(6, 12)]),
    task("LoadCharactersTask", healths=[5, 3, 8], max_healths=[10, 3, 8],
         sprite_names=["knight", "skeleton", "wizard"], teams=[False, True, False]),
    task("LoadLogTask", log=["hello"]),
    task("LoadActionCardsTask", action_card_log=["a", "b", "c", "d"]),
    task("LoadRoundTurnInfoTask", round_number=2, acting_character_name="Knight"),
    task("RedrawMap"),
    task("ResetViewManager"),
    task("ShowCharacterPickerTask", names=["A", "B", "C"], sprite_names=["knight", "monk"],
         backstories=["x", "y", "z"]),
    task("MakeCarouselUndrawable"),
    task("LoadPlotScreen", plot="The crypt awaits."),
    task("RedrawMap"),
    task("BoardInitTask", map_height=1, map_width=1, valid_map_coordinates=[]),
    task("MakeCarouselUndrawable"),
]]
)");
    ViewManager* vm = engine->view_manager.get();
    run_to(poll_frame(1));  // BoardInitTask
    ASSERT_EQ(vm->views.size(), 18u);
    EXPECT_EQ(vm->views[3], vm->map_view);
    EXPECT_TRUE(vm->map_view->drawable);
    EXPECT_EQ(vm->map_view->floor_color_map, (ColorMap{{6, 12}}));
    EXPECT_FALSE(block_is(18, 82, 64, 64, 0));
    EXPECT_TRUE(block_is(18 + 64 + 8, 82 + 64 + 8, 100, 100, 0));  // beyond the floor
    EXPECT_TRUE(block_is(352, 4, 364, 412, 0));                    // other sections stay blank

    frame();  // LoadCharactersTask: names first
    ASSERT_EQ(vm->initiative_bar_view->sprite_names.size(), 3u);
    EXPECT_EQ(vm->initiative_bar_view->sprite_names[1], "skeleton");
    EXPECT_TRUE(vm->initiative_bar_view->drawable);
    EXPECT_FALSE(block_is(10, 4, 342, 60, 0));

    frame();  // LoadLogTask
    EXPECT_EQ(vm->log_view->log(), std::vector<std::string>{"hello"});
    EXPECT_GT(count_color(352, 4, 364, 412, 7), 0);

    frame();  // LoadActionCardsTask
    EXPECT_TRUE(vm->action_card_view->drawable);
    EXPECT_EQ(vm->action_card_view->items.items().size(), 4u);
    EXPECT_GT(count_color(10, 416, 700, 192, 7), 0);

    frame();  // LoadRoundTurnInfoTask
    EXPECT_EQ(vm->log_view->round_number, 2);
    EXPECT_EQ(vm->log_view->acting_character_name, "Knight");

    const auto map_pixels = testing::snapshot();
    pyxel::rect(10, 74, 332, 342, 9);
    frame();  // RedrawMap brings the map back
    EXPECT_EQ(testing::snapshot(), map_pixels);

    frame();  // ResetViewManager
    EXPECT_TRUE(block_is(0, 0, 720, 820, 0));
    EXPECT_FALSE(vm->map_view->drawable);
    EXPECT_EQ(vm->log_view->round_number, 0);

    frame();  // ShowCharacterPickerTask: the shortest list decides
    ASSERT_EQ(vm->views.size(), 8u);
    auto picker = std::dynamic_pointer_cast<CharacterPickerView>(vm->carousel_view);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->items.items().size(), 2u);
    EXPECT_EQ(picker->items.items()[1].as_map().at("sprite_name").as_string(), "monk");
    EXPECT_TRUE(picker->drawable);
    EXPECT_FALSE(block_is(30, 10, 660, 502, 0));

    frame();  // MakeCarouselUndrawable on the carousel screen
    EXPECT_FALSE(picker->drawable);
    EXPECT_TRUE(block_is(30, 10, 660, 502, 0));

    frame();  // LoadPlotScreen: colour 5, one card per page, painted once
    auto plot = std::dynamic_pointer_cast<ActionCardView>(vm->carousel_view);
    ASSERT_TRUE(plot);
    EXPECT_EQ(plot->font_color, 5);
    EXPECT_EQ(plot->cards_per_page, 1);
    EXPECT_GT(count_color(30, 10, 660, 502, 5), 0);
    EXPECT_EQ(count_color(30, 10, 660, 502, 7), 0);

    const auto plot_screen = testing::snapshot();
    frame();  // RedrawMap while the carousel screen is shown: nothing changes
    EXPECT_EQ(testing::snapshot(), plot_screen);

    frame();  // BoardInitTask with no floor: laid out, blank
    EXPECT_TRUE(block_is(0, 0, 720, 820, 0));
    frame();  // MakeCarouselUndrawable on the game screen: only the old carousel's flag changes
    EXPECT_FALSE(plot->drawable);
    EXPECT_TRUE(block_is(0, 0, 720, 820, 0));
}

TEST_F(EngineTest, GameScreenGolden) {
    start(read_scene("game_screen.py"));
    run_to(poll_frame(1) + 5);  // the first poll's six tasks
    EXPECT_EQ(engine->view_manager->map_view->entities.size(), 5u);
    EXPECT_TRUE(testing::screen_matches_golden("integration/golden/game_screen.png"));
}

TEST_F(EngineTest, CharacterPickerGolden) {
    start(read_scene("character_picker.py"));
    run_to(poll_frame(1));
    EXPECT_TRUE(testing::screen_matches_golden("integration/golden/character_picker.png"));
}

}  // namespace
}  // namespace quenmoor

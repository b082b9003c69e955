// The move and death animations in the engine's frame loop, against the scripted game server:
// each keeps its task current for its frames, one step per frame, and the next task waits.

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/engine.hpp"
#include "tests/integration/engine_fixture.hpp"
#include "tests/support/scripted_server.hpp"

namespace quenmoor {
namespace {

// The turn of a counter-clockwise death, frame by frame: 15 steps (the last back at 0 degrees),
// then a frame that ends it. Clockwise turns the other way.
const std::vector<int> death_turns = {0, 25, 51, 77, 102, 128, 154, 180, 205, 231, 257, 282, 308, 334, 0};

class AnimationTest : public testing::EngineFixture {
protected:
    template <class T>
    bool current_is() const {
        return dynamic_cast<T*>(engine->current_task.get()) != nullptr;
    }
    bool on_map(int id = 4) const { return engine->view_manager->map_view->entities.contains(id); }
    // The entity on the map. A missing one ends the test with a failure that names it, instead of
    // a dereference that would end the whole program.
    const Entity& entity(int id = 4) const {
        const Entity* found = engine->view_manager->map_view->entities.find(id);
        if (found == nullptr) {
            throw std::runtime_error("entity " + std::to_string(id) + " is not on the map in frame " +
                                     std::to_string(frames));
        }
        return *found;
    }
    std::vector<std::string> log() const { return engine->view_manager->log_view->log(); }
};

TEST_F(AnimationTest, EachAnimationHoldsTheQueueForItsFramesOneStepAFrame) {
    start(R"(
BATCHES = [[
    task("BoardInitTask", map_height=1, map_width=8, valid_map_coordinates=[(x, 3) for x in range(8)]),
    task("AddEntitiesTask", entities=[{"id": 4, "name": "skeleton", "position": (1, 3), "priority": 1}]),
    task("ActionTask", entity_id=4, from_grid_pos=(1, 3), to_grid_pos=(4, 3)),
    task("RemoveEntityTask", entity_id=4, show_death_animation=True,
         rotation_direction=RotationDirection.COUNTER_CLOCK_WISE),
    task("ActionTask", entity_id=4, from_grid_pos=(4, 3), to_grid_pos=(5, 3),
         action_steps=deque([(178, 178, 1.0)])),
    task("RemoveEntityTask", entity_id=4),
    task("LoadLogTask", log=["after"]),
]]
)");
    run_to(poll_frame(1) + 1);  // the map, then the skeleton on tile (1, 3)
    EXPECT_EQ(entity().x, 50);

    // The walk with the defaults: 30 frames, 29 of them ending with the task still current.
    const std::vector<int> xs = {50,  53,  56,  59,  63,  66,  69,  73,  76,  79,  83,  86,  89,  93,  96,
                                 99,  102, 106, 109, 112, 116, 119, 122, 126, 129, 132, 136, 139, 142, 146};
    for (std::size_t k = 0; k < xs.size(); ++k) {
        frame();
        EXPECT_EQ(entity().x, xs[k]) << "frame " << frames;
        EXPECT_EQ(current_is<ActionTask>(), k + 1 < xs.size()) << "frame " << frames;
    }

    // The death animation, counter-clockwise: 16 frames in all.
    for (std::size_t k = 0; k < death_turns.size() + 1; ++k) {
        frame();
        if (k < death_turns.size()) {
            EXPECT_EQ(entity().rotation, death_turns[k]) << "frame " << frames;
        }
        EXPECT_EQ(current_is<RemoveEntityTask>(), k < death_turns.size()) << "frame " << frames;
        EXPECT_TRUE(log().empty());
    }
    EXPECT_EQ(entity().scale, 0.0);  // still on the map, shrunk to nothing

    frame();  // the queue that came with the move: one step, one frame
    EXPECT_EQ(entity().x, 178);
    EXPECT_EQ(entity().scale, 1.0);
    EXPECT_FALSE(engine->current_task);
    frame();  // removed at once
    EXPECT_FALSE(on_map());
    EXPECT_TRUE(log().empty());
    frame();
    EXPECT_EQ(log(), std::vector<std::string>{"after"});
    // The board and the skeleton, the two animations, three tasks.
    EXPECT_EQ(frames, poll_frame(1) + 1 + 30 + 16 + 3);
    EXPECT_EQ(server->requests("get_all_tasks").size(), 1u);  // no poll while the animations ran
}

// A server whose language pickles enum members by name, getattr(RotationDirection, "CLOCK_WISE"),
// plays its deaths as one that pickles them by value.
TEST_F(AnimationTest, DeathsWithTheDirectionPickledByNamePlay) {
    start(R"(
BATCHES = [[
    task("BoardInitTask", map_height=1, map_width=8, valid_map_coordinates=[(x, 3) for x in range(8)]),
    task("AddEntitiesTask", entities=[{"id": 4, "name": "skeleton", "position": (1, 3), "priority": 1},
                                      {"id": 5, "name": "skeleton", "position": (2, 3), "priority": 1}]),
    task("RemoveEntityTask", entity_id=4, show_death_animation=True, rotation_by_name=True),
    task("RemoveEntityTask", entity_id=5, show_death_animation=True,
         rotation_direction=RotationDirection.COUNTER_CLOCK_WISE, rotation_by_name=True),
    task("LoadLogTask", log=["after"]),
]]
)");
    run_to(poll_frame(1) + 1);  // the map, then both skeletons
    ASSERT_TRUE(on_map(4) && on_map(5));
    for (const auto& [id, sign] : {std::pair{4, -1}, std::pair{5, 1}}) {
        SCOPED_TRACE("entity " + std::to_string(id));
        for (std::size_t k = 0; k < death_turns.size() + 1; ++k) {
            frame();
            if (k < death_turns.size()) {
                EXPECT_EQ(entity(id).rotation, sign * death_turns[k]) << "frame " << frames;
            }
            EXPECT_EQ(current_is<RemoveEntityTask>(), k < death_turns.size()) << "frame " << frames;
        }
        EXPECT_EQ(entity(id).scale, 0.0);
    }
    frame();
    EXPECT_EQ(log(), std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace quenmoor

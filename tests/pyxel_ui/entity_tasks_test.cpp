// Placing entities on the map with AddEntitiesTask.

#include <gtest/gtest.h>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "server/tcp_client.hpp"
#include "tests/support/screen_probe.hpp"
#include "tests/support/scripted_server.hpp"

namespace quenmoor {
namespace {

FieldValue entity_map(std::int64_t id, const char* name, FieldValue position, std::int64_t priority) {
    FieldMap m;
    m.set("id", id);
    m.set("name", name);
    m.set("position", std::move(position));
    m.set("priority", priority);
    return FieldValue::map(std::move(m));
}

class AddEntitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testing::open_game_window());
        vm = std::make_unique<ViewManager>(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        client = std::make_unique<TCPClient>(ClientType::FRONTEND, "127.0.0.1", server.port());
        input = std::make_unique<UserInputManager>(*vm, *client);
    }
    void perform(FieldList entities) {
        auto task = make_task<AddEntitiesTask>(FieldMap{{"entities", FieldValue::list(std::move(entities))}});
        task->perform(*vm, *input);
    }
    testing::ScriptedServer server{"BATCHES = []\n"};
    std::unique_ptr<ViewManager> vm;
    std::unique_ptr<TCPClient> client;
    std::unique_ptr<UserInputManager> input;
};

TEST_F(AddEntitiesTest, PlacesEntitiesAtTheirTilesAndRepaintsTheMap) {
    vm->load_game_screen();
    vm->update_map(FieldValue::list({FieldValue::tuple({2, 3})}));
    perform({entity_map(4, "knight", FieldValue::tuple({0, 0}), 1), entity_map(7, "skeleton", FieldValue::list({2, 3}), 2),
             entity_map(4, "wizard", FieldValue::tuple({1, 1, 9}), 0)});
    const EntityTable& table = vm->map_view->entities;
    ASSERT_EQ(table.size(), 2u);
    const Entity& skeleton = table.at(7);
    EXPECT_EQ(skeleton.x, 82);
    EXPECT_EQ(skeleton.y, 178);
    EXPECT_EQ(skeleton.z, 10);
    EXPECT_EQ(skeleton.animation_frame, AnimationFrame::SOUTH);
    EXPECT_TRUE(skeleton.alive);
    EXPECT_EQ(skeleton.priority, 2);
    EXPECT_EQ(table.at(4).name, "wizard");  // the later map with the same id wins
    EXPECT_EQ(table.at(4).x, 50);
    // The skeleton's sprite stands on its floor cell.
    int ink = 0;
    for (int y = 178; y < 210; ++y)
        for (int x = 82; x < 114; ++x) ink += pyxel::pget(x, y) == 7 ? 1 : 0;
    EXPECT_GT(ink, 0);
}

TEST_F(AddEntitiesTest, NothingBeforeTheFirstGameScreenAndFailuresKeepEarlierEntities) {
    perform({entity_map(1, "knight", FieldValue::tuple({0, 0}), 1)});
    EXPECT_FALSE(vm->map_view);

    vm->load_game_screen();
    auto task = make_task<AddEntitiesTask>(FieldMap{
        {"entities", FieldValue::list({entity_map(1, "knight", FieldValue::tuple({0, 0}), 1),
                                       entity_map(2, "knight", FieldValue::tuple({0}), 1)})}});
    EXPECT_THROW(task->perform(*vm, *input), KeyError);
    EXPECT_TRUE(vm->map_view->entities.contains(1));
}

}  // namespace
}  // namespace quenmoor

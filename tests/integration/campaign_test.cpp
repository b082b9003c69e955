// A campaign saved and loaded through the engine in-process, against the scripted game server:
// task texts as the server's language pickles them, the save file as its JSON writer would write
// it, and the answers the frame loop posts back. The engine fixture's temporary folder layout
// holds the save folder.

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/utils/utilities.hpp"
#include "platform/values/json.hpp"
#include "tests/integration/engine_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace quenmoor {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// The server's campaign state (the scene's CampaignState, in the server's module), pickled by
// reference, so that it arrives as an object with an attribute map. The scene also writes what
// the server's own JSON writer makes of that map, for the test to compare with the saved file.
std::string campaign_scene(const fs::path& expected_file) {
    return R"(
import json

STATE = CampaignState(name="Crypt of Qu\u00e9n \U0001F409", party=["knight", ("wizard", 3)], gold=12,
                      flags={1: True, None: None, 2.5: False, "tab\t": "x"}, score=1.0,
                      small=1e-05, big=1e16, third=1 / 3, turn=RotationDirection.CLOCK_WISE, empty={})
with open(")" + expected_file.string() + R"(", "w", encoding="ascii") as f:
    f.write(json.dumps(STATE.__dict__))
BATCHES = [[task("SaveCampaign", campaign_state=STATE), task("LoadCampaign")]]
)";
}

using CampaignEngineTest = testing::EngineFixture;

TEST_F(CampaignEngineTest, SaveAndLoadPostTheNameAndTheAnswerMap) {
    start(campaign_scene(root / "expected.json"));
    run_to(poll_frame(1));  // the poll; the save is performed and posted in the same frame
    auto posts = server->requests("post_user_input");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].json, R"({"command":"post_user_input","payload":"campaign_0.json"})");

    const std::string expected = read_file(root / "expected.json");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(read_file(root / "saved_campaign_files" / "campaign_0.json"), expected);

    frame();  // the load
    posts = server->requests("post_user_input");
    ASSERT_EQ(posts.size(), 2u);
    // repr keeps the order and the kinds that value equality would not compare.
    EXPECT_EQ(json_loads(posts[1].payload_json).repr(),
              json_loads(R"({"0: campaign_0.json": )" + expected + "}").repr());
}

// Two saves of 600 KB would make an answer of over 1 MiB, which the server refuses, ending the
// session. The second is left out, the answer is taken, and the next batch still comes.
TEST_F(CampaignEngineTest, ALoadAnswerTooLargeForTheServerLeavesSavesOut) {
    const fs::path saves = root / "saved_campaign_files";
    fs::create_directory(saves);
    const std::string large = R"({"log": ")" + std::string(600000, 'x') + R"("})";
    testing::write_file(saves / "campaign_0.json", large);
    testing::write_file(saves / "campaign_1.json", large);
    const std::vector<std::string> names = get_campaign_filenames(saves.string());
    ASSERT_EQ(names.size(), 2u);

    start(R"(BATCHES = [[task("LoadCampaign")], [task("PrintTerminalMessage", message="still here")]])");
    ::testing::internal::CaptureStdout();
    std::string failure;
    try {
        run_to(poll_frame(2));  // the load at the first poll, the message at the second
    } catch (const std::exception& e) {
        failure = e.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Save file " + names[1] + " left out: the answer would exceed 1 MiB\nstill here\n");
    EXPECT_EQ(failure, "");
    const auto posts = server->requests("post_user_input");
    ASSERT_EQ(posts.size(), 1u);
    // The server's log writes the payload compactly.
    EXPECT_EQ(posts[0].payload_json,
              R"({"0: )" + names[0] + R"(":{"log":")" + std::string(600000, 'x') + R"("}})");
}

}  // namespace
}  // namespace quenmoor

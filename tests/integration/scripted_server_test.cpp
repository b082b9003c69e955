// The test server's request log reader: a line it cannot read fails the reading, so that a test
// never passes on messages it silently did not see.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/scripted_server.hpp"

namespace quenmoor {
namespace {

using testing::ScriptedServer;

constexpr const char* kGoodLine =
    R"({"time": 1.5, "connection": 1, "message": {"command": "post_user_input", "payload": [1, NaN]}})";

// The log holds only what a test writes into it: no client connects.
void write_log(const ScriptedServer& server, const std::string& text) {
    std::ofstream out(server.log_path(), std::ios::trunc | std::ios::binary);
    out << text;
}

TEST(ScriptedServerLog, ReadsWholeLinesAndLeavesTheOneBeingWritten) {
    const ScriptedServer server("BATCHES = []\n");
    write_log(server, std::string(kGoodLine) + "\n" + R"({"time": 2, "connection": 2, "mess)");
    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].time, 1.5);
    EXPECT_EQ(messages[0].connection, 1);
    EXPECT_EQ(messages[0].command, "post_user_input");
    EXPECT_EQ(messages[0].payload_json, "[1,NaN]");
}

TEST(ScriptedServerLog, AWholeLineItCannotReadIsAnError) {
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"not json", "not JSON"},
        {"", "not JSON"},
        {R"({"time": 1, "connection": 1, "message": {})", "not JSON"},  // cut short
        {"[1, 2]", "not an object"},
        {R"({"connection": 1, "message": {}})", "no number \"time\""},
        {R"({"time": "now", "connection": 1, "message": {}})", "no number \"time\""},
        {R"({"time": 1, "connection": 1.5, "message": {}})", "no whole number \"connection\""},
        {R"({"time": 1, "connection": 1})", "no \"message\""},
    };
    const ScriptedServer server("BATCHES = []\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write_log(server, std::string(kGoodLine) + "\n" + c.line + "\n" + kGoodLine + "\n");
        try {
            (void)server.messages();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(server.log_path() + ":2: " + c.why), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace quenmoor

/*
 * Tests the length-prefixed framing: send_message writes a four-byte big-endian length and then
 * the JSON text, and receive_message reads back exactly one such frame as a FieldValue. Each test
 * runs a LoopbackServer thread on a real loopback socket. For sending, that thread reads
 * everything the client wrote. For receiving, it replays scripted pieces with pauses between them,
 * or resets, while the test thread calls receive_message. The server side uses only raw byte
 * helpers such as testing::frame, so expected bytes never pass through the code under test.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/values/errors.hpp"
#include "server/server_utils.hpp"
#include "tests/server/loopback_server.hpp"

namespace quenmoor {
namespace {

using testing::LoopbackServer;

// Wraps a FieldMap built from the given entries as a map value, so table rows can write objects
// inline.
FieldValue dict(std::initializer_list<FieldMap::Entry> entries) { return FieldValue::map(FieldMap(entries)); }

// What the server receives when the client sends `value` and closes.
std::string bytes_sent_for(const FieldValue& value) {
    std::string received;
    LoopbackServer server([&](int& fd) { received = testing::read_to_end(fd); });
    const int fd = testing::connect_to(server.port());
    send_message(fd, value);
    ::close(fd);
    // The join waits until read_to_end has seen the close above, so `received` holds the whole
    // frame before it is returned.
    server.join();
    return received;
}

TEST(Framing, ClientTypeValues) {
    EXPECT_EQ(client_type_value(ClientType::BACKEND), "backend");
    EXPECT_EQ(client_type_value(ClientType::FRONTEND), "frontend");
}

TEST(Framing, SendWritesTheExactFrame) {
    const struct {
        FieldValue value;
        std::string bytes;
    } table[] = {
        {dict({{"client_type", "frontend"}}), std::string("\0\0\0\x1b", 4) + R"({"client_type": "frontend"})"},
        {dict({{"command", "get_all_tasks"}}), std::string("\0\0\0\x1c", 4) + R"({"command": "get_all_tasks"})"},
        {dict({{"a", "\xc3\xa9"}}), std::string("\0\0\0\x0f", 4) + R"({"a": "\u00e9"})"},
        {FieldValue::list({1, 2.5, nullptr, true}), std::string("\0\0\0\x14", 4) + "[1, 2.5, null, true]"},
    };
    for (const auto& row : table) EXPECT_EQ(bytes_sent_for(row.value), row.bytes) << row.value.repr();
}

// The limit applies only when receiving: a 2,000,000-character string, far over the 1048576-byte
// body limit, still goes out as one ordinary frame.
TEST(Framing, BodiesOverTheReceiveLimitAreSentWithoutComplaint) {
    const std::string text(2'000'000, 'a');
    const std::string received = bytes_sent_for(FieldValue{text});
    EXPECT_EQ(received, testing::frame("\"" + text + "\""));
}

// What the server thread in receive_from does on the accepted socket.
struct Script {
    std::vector<std::string> pieces;  // sent one by one with a pause between them
    bool reset = false;               // end with a reset instead of a close
};

// Runs the script on the server side and returns what one receive_message on the client gives.
std::optional<FieldValue> receive_from(const Script& script, std::string& error) {
    LoopbackServer server([&](int& fd) {
        for (const std::string& piece : script.pieces) {
            testing::write_all(fd, piece);
            testing::pause_briefly();
        }
        // reset sets fd to -1, so LoopbackServer does not close the socket a second time after the
        // script.
        if (script.reset) testing::reset(fd);
    });
    const int fd = testing::connect_to(server.port());
    std::optional<FieldValue> result;
    // Only ConnectionError is caught; its text goes to `error` and the result stays empty, which
    // is how each row tells a value from a failure.
    try {
        result = receive_message(fd);
    } catch (const ConnectionError& e) {
        error = e.what();
    }
    ::close(fd);
    return result;
}

TEST(Framing, ReceiveMessage) {
    const std::string object = testing::frame(R"({"a": [1, 2.5]})");
    // A quoted string of 1048574 characters makes a body of exactly 1048576 bytes, the largest
    // accepted; the header 00 10 00 01 below asks for one byte more.
    const std::string limit_body = "\"" + std::string(1048574, 'b') + "\"";
    // The splits check that receive_message keeps reading until it has the whole header and then
    // the whole body; substr(0, 9) is the 4 header bytes plus 5 of the 15 body bytes. Oversized
    // headers are refused on the header alone, and a zero length hands an empty body to the JSON
    // reader.
    const struct {
        const char* what;
        Script script;
        const char* want;  // repr of the value, or the error text
    } table[] = {
        {"one piece", {{object}}, "{'a': [1, 2.5]}"},
        {"header split 2 + 2", {{object.substr(0, 2), object.substr(2)}}, "{'a': [1, 2.5]}"},
        {"header byte by byte, body in three pieces",
         {{object.substr(0, 1), object.substr(1, 1), object.substr(2, 1), object.substr(3, 4), object.substr(7, 5),
           object.substr(12)}},
         "{'a': [1, 2.5]}"},
        {"an array", {{testing::frame("[1, 2]")}}, "[1, 2]"},
        {"a number", {{testing::frame("3.5")}}, "3.5"},
        {"a string", {{testing::frame("\"x\"")}}, "'x'"},
        {"null", {{testing::frame("null")}}, "None"},
        {"NaN", {{testing::frame("NaN")}}, "nan"},
        {"closed before anything", {}, "Error receiving message: Connection closed"},
        {"closed after 2 header bytes", {{object.substr(0, 2)}}, "Error receiving message: Connection closed"},
        {"closed halfway through the body", {{object.substr(0, 9)}}, "Error receiving message: Connection closed"},
        {"one byte over the limit", {{std::string("\x00\x10\x00\x01", 4)}},
         "Error receiving message: Message too large: 1048577 bytes"},
        {"the largest header", {{std::string("\xff\xff\xff\xff", 4)}},
         "Error receiving message: Message too large: 4294967295 bytes"},
        {"an empty body", {{std::string(4, '\0')}},
         "Error receiving message: Expecting value: line 1 column 1 (char 0)"},
        {"reset by the peer", {{}, true}, "Error receiving message: [Errno 104] Connection reset by peer"},
    };
    for (const auto& row : table) {
        std::string error;
        const std::optional<FieldValue> got = receive_from(row.script, error);
        EXPECT_EQ(got ? got->repr() : error, row.want) << row.what;
    }

    // exactly the limit is accepted
    std::string error;
    const std::optional<FieldValue> big = receive_from({{testing::frame(limit_body)}}, error);
    ASSERT_TRUE(big) << error;
    EXPECT_EQ(big->as_string().size(), 1048574u);

    // bodies the JSON reader refuses: its own words follow the prefix
    for (const std::string& body : {std::string("\xff"), std::string("{"), std::string("[1,]")}) {
        // `error` is shared across iterations, so it is cleared; each body is framed correctly but
        // is not valid JSON.
        error.clear();
        EXPECT_FALSE(receive_from({{testing::frame(body)}}, error));
        EXPECT_EQ(error.rfind("Error receiving message: ", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("Error receiving message: ").size());
    }
}

// Two frames sit back to back, then a header asking for 1048577 bytes, then "xyz". Each receive
// must stop at the end of its own frame, and the refused one must stop after its header, so
// recv_all then gets exactly "xyz".
TEST(Framing, ReadsNoByteOfTheNextMessageAndLeavesARefusedBodyUnread) {
    LoopbackServer server([&](int& fd) {
        testing::write_all(fd, testing::frame("1") + testing::frame("[2]") + std::string("\x00\x10\x00\x01", 4) + "xyz");
        // Keeps the server's end open until the client closes, so none of the client's reads meets
        // an early close.
        testing::read_to_end(fd);
    });
    const int fd = testing::connect_to(server.port());
    EXPECT_EQ(receive_message(fd).repr(), "1");
    EXPECT_EQ(receive_message(fd).repr(), "[2]");
    EXPECT_THROW((void)receive_message(fd), ConnectionError);
    EXPECT_EQ(recv_all(fd, 3), std::optional<std::string>("xyz"));
    ::close(fd);
}

TEST(Framing, ReceiveCarriesOnAfterASignalInterruptsIt) {
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;  // no SA_RESTART: the blocked receive returns EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &previous), 0);
    // The signal must reach the thread that blocks in receive_message, which is this one.
    const pthread_t receiver = ::pthread_self();
    LoopbackServer server([&](int& fd) {
        // The first pause lets the client block in recv before SIGUSR1 arrives; the second lets
        // the interrupted call see EINTR and resume before the data comes.
        testing::pause_briefly();
        ::pthread_kill(receiver, SIGUSR1);
        testing::pause_briefly();
        testing::write_all(fd, testing::frame("[1]"));
    });
    const int fd = testing::connect_to(server.port());
    EXPECT_EQ(receive_message(fd).repr(), "[1]");
    ::close(fd);
    // The join comes before the old handler is restored, because the server thread is what sends
    // SIGUSR1.
    server.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
}

// The server resets its end at once. The send is repeated up to 20 times with 100000 bytes each
// because early writes can still be accepted locally before the reset is noticed. A failure must
// be a ConnectionError starting with "[Errno ", and no SIGPIPE may end the process.
TEST(Framing, SendingToAPeerThatHasGoneIsAConnectionErrorNeverASignal) {
    LoopbackServer server([&](int& fd) { testing::reset(fd); });
    const int fd = testing::connect_to(server.port());
    server.join();
    // Gives the reset time to reach the client's socket.
    testing::pause_briefly();
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i) {
        try {
            send_message(fd, FieldValue{std::string(100000, 'z')});
        } catch (const ConnectionError& e) {
            failed = true;
            EXPECT_EQ(std::string(e.what()).rfind("[Errno ", 0), 0u) << e.what();
        }
    }
    EXPECT_TRUE(failed);
    ::close(fd);
}

}  // namespace
}  // namespace quenmoor

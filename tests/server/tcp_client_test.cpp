/*
 * Tests TCPClient against a ScriptedServer, a LoopbackServer thread acting as a game server. It
 * reads the identification frame and answers with a client_id reply. Then, for each Step, it reads
 * one request frame and either replies, closes or resets. Last, it collects whatever else arrives
 * until the client closes. Because the server keeps raw frames with their headers, the tests check
 * both the exact request bytes and the values the client draws from the replies. They also check
 * the frontend/backend permission rules, which failures close the connection, construction
 * failures, and that a closed client raises OSError instead of touching a reused descriptor.
 */
#include "server/tcp_client.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "tests/server/loopback_server.hpp"

namespace quenmoor {
namespace {

using testing::frame;
using testing::LoopbackServer;

// The default identification answer; the client keeps the 7 as its id.
const std::string identification_reply = R"({"client_id": 7})";

// A scripted game server: answers the identification, then each request in turn with its reply,
// or closes or resets where the reply would be. Records every frame it receives, header included.
struct Step {
    // The JSON body the server frames and sends; it is unused when the step closes or resets.
    std::string reply;
    // answer writes the reply; close returns so LoopbackServer closes the socket; reset ends with
    // an RST.
    enum End { answer, close, reset } end = answer;
};

class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<Step> steps, std::string ident_reply = identification_reply)
        : server_([this, steps = std::move(steps), ident_reply = std::move(ident_reply)](int& fd) {
              // Read before anything else, so a client that sends something else first shows up as
              // a wrong identification frame.
              identification = testing::read_frame(fd);
              if (ident_reply.empty()) return;  // close instead of answering
              testing::write_all(fd, frame(ident_reply));
              for (const Step& step : steps) {
                  // The request is read before the step's end is applied, so even a close or reset
                  // step records what the client sent.
                  requests.push_back(testing::read_frame(fd));
                  if (step.end == Step::close) return;
                  if (step.end == Step::reset) return testing::reset(fd);
                  testing::write_all(fd, frame(step.reply));
              }
              // Reached only when every step was answered; read_to_end returns once the client
              // closes, so the client must be gone before join.
              rest = testing::read_to_end(fd);
          }) {}

    [[nodiscard]] int port() const { return server_.port(); }
    void join() { server_.join(); }

    // These fields are written by the server thread and must be read only after join().
    std::string identification;
    std::vector<std::string> requests;
    std::string rest;  // whatever came after the last scripted step

private:
    // Declared last, so the fields the thread writes exist before it starts, and on destruction
    // the thread is joined before they go.
    LoopbackServer server_;
};

FieldValue dict(std::initializer_list<FieldMap::Entry> entries) { return FieldValue::map(FieldMap(entries)); }

// Returns the message of a Kind exception, tags any other std::exception with "other failure: "
// and returns "no failure" if nothing is thrown, so one comparison checks both the type and the
// text.
template <typename Kind>
std::string failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const Kind& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other failure: ") + e.what();
    }
    return "no failure";
}

// The id is whatever JSON value came under client_id, kept as is: 7, 'abc' or [1, 2.0], with other
// keys ignored. The backend identification is 26 bytes, one shorter than the frontend's 27.
TEST(TCPClient, IdentifiesAndKeepsTheIdAsReceived) {
    const struct {
        ClientType type;
        const char* host;
        const char* reply;
        std::string identification;
        const char* id;
    } table[] = {
        {ClientType::FRONTEND, "127.0.0.1", R"({"client_id": 7})",
         std::string("\0\0\0\x1b", 4) + R"({"client_type": "frontend"})", "7"},
        {ClientType::BACKEND, "127.0.0.1", R"({"client_id": "abc"})",
         std::string("\0\0\0\x1a", 4) + R"({"client_type": "backend"})", "'abc'"},
        {ClientType::FRONTEND, "localhost", R"({"other": 1, "client_id": [1, 2.0]})",
         std::string("\0\0\0\x1b", 4) + R"({"client_type": "frontend"})", "[1, 2.0]"},
    };
    for (const auto& row : table) {
        ScriptedServer server({}, row.reply);
        {
            TCPClient client(row.type, row.host, server.port());
            EXPECT_EQ(client.id().repr(), row.id);
            EXPECT_EQ(client.client_type(), row.type);
        }
        // The client's scope has ended, so its close let read_to_end finish; an empty `rest` shows
        // construction sent only the identification.
        server.join();
        EXPECT_EQ(server.identification, row.identification);
        EXPECT_EQ(server.rest, "");
    }
}

// All rows share one connection in order, each reply queued as one Step. get_all_tasks gives the
// tasks field, or None when it is absent; get_task gives the task field; post_user_input and
// post_task give the whole reply. A nullptr payload leaves the payload key out, while "", 0, false
// and [] are sent.
TEST(TCPClient, RequestsOnTheWireAndTheirResults) {
    using Call = std::function<FieldValue(TCPClient&)>;
    const struct {
        Call call;
        const char* request;
        const char* reply;
        const char* result;
    } table[] = {
        {[](TCPClient& c) { return c.get_all_tasks(); }, R"({"command": "get_all_tasks"})", "{}", "None"},
        {[](TCPClient& c) { return c.get_all_tasks(); }, R"({"command": "get_all_tasks"})", R"({"tasks": []})", "[]"},
        {[](TCPClient& c) { return c.get_all_tasks(); }, R"({"command": "get_all_tasks"})",
         R"({"x": 1, "tasks": ["{\"class_name\": \"RedrawMap\"}"]})", R"(['{"class_name": "RedrawMap"}'])"},
        {[](TCPClient& c) { return c.get_task(); }, R"({"command": "get_task"})", R"({"task": "t"})", "'t'"},
        {[](TCPClient& c) { return c.post_user_input(""); }, R"({"command": "post_user_input", "payload": ""})",
         R"({"ok": true})", "{'ok': True}"},
        {[](TCPClient& c) { return c.post_user_input(nullptr); }, R"({"command": "post_user_input"})", "{}", "{}"},
        {[](TCPClient& c) { return c.post_user_input(0); }, R"({"command": "post_user_input", "payload": 0})", "{}",
         "{}"},
        {[](TCPClient& c) { return c.post_user_input(false); },
         R"({"command": "post_user_input", "payload": false})", "{}", "{}"},
        {[](TCPClient& c) { return c.post_user_input(FieldValue::list()); },
         R"({"command": "post_user_input", "payload": []})", "{}", "{}"},
        {[](TCPClient& c) { return c.post_user_input(dict({{"0: campaign_1.json", dict({{"r", 2}})}})); },
         R"({"command": "post_user_input", "payload": {"0: campaign_1.json": {"r": 2}}})", "{}", "{}"},
        {[](TCPClient& c) { return c.post_task(dict({{"class_name", "X"}}), 3); },
         R"({"command": "post_task", "payload": {"target_client_id": 3, "task": {"class_name": "X"}}})",
         R"({"status": "ok"})", "{'status': 'ok'}"},
    };
    std::vector<Step> steps;
    for (const auto& row : table) steps.push_back({row.reply});
    ScriptedServer server(steps);
    {
        TCPClient client(ClientType::FRONTEND, "127.0.0.1", server.port());
        for (const auto& row : table) EXPECT_EQ(row.call(client).repr(), row.result) << row.request;
    }
    server.join();
    ASSERT_EQ(server.requests.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) EXPECT_EQ(server.requests[i], frame(table[i].request));
}

// The size a campaign load measures its answer by is the length of the body really sent.
TEST(TCPClient, PostUserInputBodySizeIsTheLengthOfTheBodySent) {
    // Each payload's request, minus its 4 header bytes, must be as long as
    // post_user_input_body_size predicts from the payload's json_dumps length. The cases are empty
    // text, multibyte UTF-8 text, an empty list and a nested map with several keys.
    const FieldValue payloads[] = {
        FieldValue(""),
        FieldValue("caf\xC3\xA9 \xF0\x9F\x90\x89"),
        FieldValue::list(),
        dict({{"0: campaign_1.json", dict({{"r", 2.5}, {"q", FieldValue()}})}, {"2: campaign_0.json", 1}}),
    };
    ScriptedServer server(std::vector<Step>(std::size(payloads), Step{"{}"}));
    {
        TCPClient client(ClientType::FRONTEND, "127.0.0.1", server.port());
        for (const FieldValue& payload : payloads) (void)client.post_user_input(payload);
    }
    server.join();
    ASSERT_EQ(server.requests.size(), std::size(payloads));
    for (std::size_t i = 0; i < std::size(payloads); ++i) {
        EXPECT_EQ(TCPClient::post_user_input_body_size(json_dumps(payloads[i]).size()),
                  server.requests[i].size() - 4)
            << server.requests[i];
    }
}

TEST(TCPClient, InputCommandsBelongToOneKindOfClient) {
    {
        ScriptedServer server({});
        {
            TCPClient client(ClientType::FRONTEND, "127.0.0.1", server.port());
            // Refused on the client side: the server got nothing after the identification, so
            // `rest` stays empty.
            EXPECT_EQ(failure_of<PermissionError>([&] { (void)client.get_user_input(); }),
                      "Only backend clients can get user input");
        }
        server.join();
        EXPECT_EQ(server.rest, "");  // nothing was sent
    }
    // The first get_user_input gets "north" and the second meets a closed connection.
    ScriptedServer server({{R"({"user_input": "north"})"}, {"", Step::close}});
    {
        TCPClient client(ClientType::BACKEND, "127.0.0.1", server.port());
        EXPECT_EQ(failure_of<PermissionError>([&] { (void)client.post_user_input("x"); }),
                  "Only frontend clients can post user input");
        EXPECT_EQ(client.get_user_input().repr(), "'north'");
        // a connection error while fetching input reads as no input
        EXPECT_TRUE(client.get_user_input().is_none());
    }
    server.join();
    // Two requests arrived, both get_user_input, so the refused post_user_input sent nothing.
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0], frame(R"({"command": "get_user_input"})"));
}

// Each row makes one get_all_tasks fail with a ConnectionError prefixed "Connection error: "; for
// "{" only the prefix is fixed, since the JSON reader supplies the rest.
TEST(TCPClient, ConnectionFailuresCloseTheClient) {
    const struct {
        const char* what;
        Step step;
        const char* error;
    } table[] = {
        {"server closes instead of replying", {"", Step::close},
         "Connection error: Error receiving message: Connection closed"},
        {"server resets", {"", Step::reset},
         "Connection error: Error receiving message: [Errno 104] Connection reset by peer"},
        {"reply over the limit", {std::string(1048577, ' ')},
         "Connection error: Error receiving message: Message too large: 1048577 bytes"},
        {"reply not JSON", {"{"}, nullptr},
    };
    for (const auto& row : table) {
        ScriptedServer server({row.step});
        TCPClient client(ClientType::FRONTEND, "127.0.0.1", server.port());
        const std::string error = failure_of<ConnectionError>([&] { (void)client.get_all_tasks(); });
        if (row.error) {
            EXPECT_EQ(error, row.error) << row.what;
        } else {
            EXPECT_EQ(error.rfind("Connection error: Error receiving message: ", 0), 0u) << error;
        }
        server.join();
        // closed: the next command fails with the plain closed-socket error, not reworded
        const std::string next = failure_of<OSError>([&] {
            // A ConnectionError here is rethrown as runtime_error, so failure_of reports it as
            // "other failure" and the check fails; only an OSError for the closed descriptor
            // passes.
            try {
                (void)client.post_user_input("again");
            } catch (const ConnectionError&) {
                throw std::runtime_error("a connection error");
            }
        });
        EXPECT_EQ(next, "[Errno 9] Bad file descriptor") << row.what;
        // Closing twice must not throw.
        client.close();
        client.close();
    }
}

TEST(TCPClient, OtherFailuresLeaveTheConnectionOpen) {
    ScriptedServer server({{"[1]"}, {R"({"tasks": []})"}});
    {
        TCPClient client(ClientType::FRONTEND, "127.0.0.1", server.port());
        // A reply that is not an object and a payload with no JSON form fail as TypeError, yet the
        // third call still gets its reply on the same connection.
        EXPECT_THROW((void)client.get_all_tasks(), TypeError);  // a reply that is not an object
        EXPECT_THROW((void)client.post_user_input(FieldValue::deque()), TypeError);  // no JSON form
        EXPECT_EQ(client.get_all_tasks().repr(), "[]");
    }
    server.join();
    // Only two requests arrived: the deque payload failed before anything was written.
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST(TCPClient, ConstructionFailures) {
    // nobody listens: the operating system's error, unchanged
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The probe is bound to an ephemeral loopback port but never listens, so connecting to that
    // port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &len);
    const int closed_port = ntohs(address.sin_port);
    // The probe is closed only after this attempt, so no other socket can take the port in
    // between.
    EXPECT_EQ(failure_of<ConnectionError>([&] { TCPClient(ClientType::FRONTEND, "127.0.0.1", closed_port); }),
              "[Errno 111] Connection refused");
    ::close(probe);

    const struct {
        const char* reply;  // empty: the server closes instead
        const char* failure;
    } table[] = {
        {"", "ConnectionError: Error receiving message: Connection closed"},
        {"{}", "KeyError: 'client_id'"},
        {"[]", "TypeError"},
    };
    for (const auto& row : table) {
        ScriptedServer server({}, row.reply);
        std::string failure = "no failure";
        try {
            TCPClient client(ClientType::FRONTEND, "127.0.0.1", server.port());
        } catch (const Error& e) {
            // Only the kind is compared for TypeError; the other kinds also have their message
            // checked.
            failure = std::string(e.kind()) + (std::string(e.kind()) == "TypeError" ? "" : std::string(": ") + e.what());
        }
        EXPECT_EQ(failure, row.failure) << row.reply;
        server.join();
    }
}

// After close, a file is opened so that it likely gets the client's old descriptor number; both
// calls must raise OSError.
TEST(TCPClient, AClosedClientNeverTouchesAReusedDescriptor) {
    ScriptedServer server({});
    TCPClient client(ClientType::FRONTEND, "127.0.0.1", server.port());
    client.close();
    server.join();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("reused_fd_" + std::to_string(::getpid()));
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);  // likely the old number
    ASSERT_GE(fd, 0);
    EXPECT_THROW((void)client.post_user_input("secret"), OSError);
    EXPECT_THROW((void)client.get_all_tasks(), OSError);
    struct stat st {};
    ::fstat(fd, &st);
    // Size 0 shows that neither call wrote into the file now holding that number.
    EXPECT_EQ(st.st_size, 0);
    ::close(fd);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace quenmoor

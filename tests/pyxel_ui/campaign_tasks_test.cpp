// Saving campaign states into numbered files and loading every saved campaign back. Each test
// runs in a new temporary working folder, so the save folder is a temporary one too.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "server/server_utils.hpp"
#include "tests/pyxel_ui/recording_poster.hpp"
#include "tests/support/screen_probe.hpp"
#include "tests/support/temp_folder.hpp"

namespace quenmoor {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

FieldValue T(FieldList items) { return FieldValue::tuple(std::move(items)); }
FieldValue L(FieldList items) { return FieldValue::list(std::move(items)); }
FieldValue M(FieldMap entries) { return FieldValue::map(std::move(entries)); }

FieldValue campaign_state(FieldMap attributes) {
    FieldValue state = FieldValue::object("backend.models.campaign", "CampaignState");
    *state.as_object().attributes = std::move(attributes);
    return state;
}

// The entry names of a folder in the order readdir gives them, as the program lists them.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
}

// The body of the message that posts `answer` to the server, as the client writes it.
std::size_t posted_body_size(const FieldValue& answer) {
    return json_dumps(M({{"command", "post_user_input"}, {"payload", answer}})).size();
}

// The kernel's identifier of this boot.
std::string boot_id() {
    std::string id;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), id);
    return id;
}

// The name under which a save of process `pid` in boot `boot` writes, at its attempt-th try.
std::string temporary_name(const std::string& boot, pid_t pid, int attempt) {
    return ".saving-" + boot + "-" + std::to_string(pid) + "-" + std::to_string(attempt) + ".tmp";
}

// The id of a process that has ended (and been reaped).
pid_t ended_process() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

class CampaignTasksTest : public ::testing::Test {
protected:
    // The tasks ignore the view and input managers, but perform needs real ones.
    static void SetUpTestSuite() {
        const fs::path old = fs::current_path();
        testing::open_game_window();
        vm = new ViewManager(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        answers = new testing::RecordingPoster;
        input = new UserInputManager(*vm, *answers);
        fs::current_path(old);
    }
    static void TearDownTestSuite() {
        delete input;
        delete answers;
        delete vm;
    }

    // <root>/pyxel_ui is the working folder, <root>/saved_campaign_files the save folder.
    void SetUp() override {
        folder = std::make_unique<testing::TemporaryWorkingFolder>("campaign_tasks");
        root = folder->root();
        saves = root / "saved_campaign_files";
    }
    void TearDown() override {
        // A test may have taken permissions away; the folder can only be removed with them.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(saves)) fs::permissions(saves, fs::perms::owner_all, fs::perm_options::add);
        folder.reset();
    }

    std::string save(FieldValue state) {
        auto task = make_task<SaveCampaign>({{"campaign_state", std::move(state)}});
        return task->perform(*vm, *input).value().as_string();
    }
    FieldValue load() { return make_task<LoadCampaign>()->perform(*vm, *input).value(); }
    // The answer's keys and values, as "key=json" lines in the answer's order.
    static std::vector<std::string> entries_of(const FieldValue& answer) {
        std::vector<std::string> lines;
        for (const auto& [key, value] : answer.as_map())
            lines.push_back(key.as_string() + "=" + json_dumps(value));
        return lines;
    }

    static ViewManager* vm;
    static testing::RecordingPoster* answers;
    static UserInputManager* input;
    std::unique_ptr<testing::TemporaryWorkingFolder> folder;
    fs::path root;
    fs::path saves;
};

ViewManager* CampaignTasksTest::vm = nullptr;
testing::RecordingPoster* CampaignTasksTest::answers = nullptr;
UserInputManager* CampaignTasksTest::input = nullptr;

TEST_F(CampaignTasksTest, SaveWritesTheAttributeMapAsOneLineOfAsciiJson) {
    EXPECT_TRUE(load().as_map().empty());  // no save folder yet
    const double inf = std::numeric_limits<double>::infinity();
    FieldMap flags{{1, true}, {2.5, FieldValue()}, {false, 0}, {FieldValue(), "x"}};
    const FieldValue state = campaign_state({
        {"name", "Caf\xC3\xA9 \xF0\x9F\x90\x89 \"q\"\n"},
        {"party", T({"knight", L({1, -2})})},
        {"score", 1.0},
        {"odd", L({std::nan(""), inf, -inf, 1e16, 1e-05})},
        {"flags", M(std::move(flags))},
        {"turn", RotationMember{-1}},
        {"empty", M({})},
    });
    EXPECT_EQ(save(state), "campaign_0.json");
    EXPECT_EQ(read_file(saves / "campaign_0.json"),
              R"({"name": "Caf\u00e9 \ud83d\udc09 \"q\"\n", "party": ["knight", [1, -2]], "score": 1.0, )"
              R"("odd": [NaN, Infinity, -Infinity, 1e+16, 1e-05], )"
              R"("flags": {"1": true, "2.5": null, "false": 0, "null": "x"}, "turn": -1, "empty": {}})");
    EXPECT_EQ(listing(saves), std::vector<std::string>{"campaign_0.json"});  // nothing else left

    EXPECT_EQ(save(campaign_state({})), "campaign_1.json");
    EXPECT_EQ(read_file(saves / "campaign_1.json"), "{}");
}

// The lowest number the listing leaves free, whatever else lies in the folder.
TEST_F(CampaignTasksTest, SavesTakeTheLowestFreeNumber) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::vector<std::string> next_saves;
    };
    const Case cases[] = {
        {{"campaign_0.json", "campaign_1.json", "campaign_3.json"}, {},
         {"campaign_2.json", "campaign_4.json"}},
        {{"my_campaign_0.json", "campaign_00.json", "campaign_1.json.bak", "Campaign_1.json"}, {},
         {"campaign_0.json", "campaign_1.json"}},
        {{"campaign_1.json"}, {"campaign_0.json"}, {"campaign_2.json", "campaign_3.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        fs::remove_all(saves);
        fs::create_directory(saves);
        for (const auto& name : c.files) write_file(saves / name, "\"old\"");
        for (const auto& name : c.folders) fs::create_directory(saves / name);
        EXPECT_EQ(make_task<SaveCampaign>({{"campaign_state", campaign_state({})}})->get_unused_filename(),
                  c.next_saves.front());
        for (const auto& expected : c.next_saves) EXPECT_EQ(save(campaign_state({{"n", 1}})), expected);
        for (const auto& name : c.files) EXPECT_EQ(read_file(saves / name), "\"old\"") << name;
    }
}

// A file the listing cannot show (here: a folder that may be written but not read, as a disk
// that ignores case hides Campaign_0.json) is never replaced: the next number is taken.
TEST_F(CampaignTasksTest, SaveNeverReplacesAFileTheListingMissed) {
    fs::create_directory(saves);
    write_file(saves / "campaign_0.json", "\"theirs\"");
    fs::permissions(saves, fs::perms::owner_write | fs::perms::owner_exec);
    // Root reads every folder: save as an ordinary user then, who owns the save folder and
    // may pass through the others.
    const bool as_root = geteuid() == 0;
    if (as_root) {
        const auto passable = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
        for (const fs::path& p : {root, root / "pyxel_ui"}) fs::permissions(p, passable);
        ASSERT_EQ(chown(saves.c_str(), 65534, 65534), 0);
        ASSERT_EQ(seteuid(65534), 0);
    }
    std::string name;
    EXPECT_NO_THROW(name = save(campaign_state({{"mine", true}})));
    if (as_root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    fs::permissions(saves, fs::perms::owner_all);
    EXPECT_EQ(name, "campaign_1.json");
    EXPECT_EQ(read_file(saves / "campaign_0.json"), "\"theirs\"");
    EXPECT_EQ(read_file(saves / "campaign_1.json"), R"({"mine": true})");
}

// A failed save leaves no campaign file and no temporary one.
TEST_F(CampaignTasksTest, AFailedSaveLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        FieldValue state;
        const char* kind;
        const char* message = nullptr;  // checked where given
    };
    auto state_with = [](FieldValue v) { return campaign_state({{"a", 1}, {"b", std::move(v)}}); };
    FieldValue self_holding = L({});
    self_holding.as_list().push_back(self_holding);
    const auto nothing = [] {};
    const Case cases[] = {
        {"tuple key", nothing, state_with(M({{T({1, 2}), 3}})), "TypeError"},
        {"deque", nothing, state_with(FieldValue::deque({1})), "TypeError"},
        {"nested object", nothing, state_with(campaign_state({})), "TypeError"},
        {"contains itself", nothing, state_with(self_holding), "ValueError"},
        {"plain map", nothing, M({{"a", 1}}), "TypeError"},
        {"list", nothing, L({}), "TypeError"},
        // Something in the save folder's place is no folder, whatever it is.
        {"folder is a file", [this] { write_file(saves, "x"); }, state_with(1), "OSError",
         "[Errno 20] Not a directory: '../saved_campaign_files/'"},
        {"folder is a dangling link", [this] { fs::create_symlink("absent", saves); }, state_with(1),
         "OSError", "[Errno 20] Not a directory: '../saved_campaign_files/'"},
        {"folder is a link to a file",
         [this] {
             write_file(root / "file", "x");
             fs::create_symlink("file", saves);
         },
         state_with(1), "OSError", "[Errno 20] Not a directory: '../saved_campaign_files/'"},
        // The disk fills up part-way: here a file-size limit of 10 bytes.
        {"write fails",
         [this] {
             fs::create_directory(saves);
             signal(SIGXFSZ, SIG_IGN);
             const rlimit small{10, RLIM_INFINITY};
             ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
         },
         state_with(std::string(100000, 'x')), "OSError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(saves);
        c.prepare();
        try {
            save(c.state);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.kind(), c.kind) << e.what();
            if (c.message != nullptr) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &unlimited);
        signal(SIGXFSZ, SIG_DFL);
        if (fs::is_directory(saves)) {
            EXPECT_EQ(listing(saves), std::vector<std::string>{});
        }
    }
    self_holding.as_list().clear();  // no leaked cycle

    // A value with no JSON form fails before the save folder is made.
    fs::remove_all(saves);
    EXPECT_THROW(save(state_with(FieldValue::deque({}))), TypeError);
    EXPECT_FALSE(fs::exists(saves));
}

// A save is at most what a load reads, 1,000,000 bytes; a longer text fails before the save
// folder is made, however few values it is written from.
TEST_F(CampaignTasksTest, ASaveIsNoLongerThanALoadReads) {
    const std::string frame = R"({"log": ""})";
    FieldValue shared = L({});
    const FieldValue page(std::string(8000, 'p'));
    for (int i = 0; i < 4000; ++i) shared.as_list().push_back(page);  // 32 MB of text
    struct Case {
        const char* what;
        FieldValue log;
        bool saved;
    };
    const Case cases[] = {
        {"exactly 1,000,000 bytes", std::string(1000000 - frame.size(), 'x'), true},
        {"one byte more", std::string(1000000 - frame.size() + 1, 'x'), false},
        {"one text 4,000 times", shared, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(saves);
        const FieldValue state = campaign_state({{"log", c.log}});
        if (c.saved) {
            EXPECT_EQ(save(state), "campaign_0.json");
            EXPECT_EQ(fs::file_size(saves / "campaign_0.json"), 1000000u);
            EXPECT_EQ(load().as_map().size(), 1u);
            continue;
        }
        try {
            save(state);
            ADD_FAILURE() << "saved";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "The campaign state is too large to save: its text would exceed the "
                                   "1000000 bytes a load reads");
        }
        EXPECT_FALSE(fs::exists(saves));
    }
}

// One listed entry per row, in listing order: either the value it loads as, or the line printed
// when it is skipped. Skipped entries still use up their position.
TEST_F(CampaignTasksTest, LoadAnswersEveryReadableFileByPositionAndName) {
    struct Row {
        std::function<void(const fs::path&)> make;
        std::string value;  // JSON of the loaded value; "" when skipped
        std::string line;   // printed line when skipped, after "Save file <name> "
    };
    auto file = [](std::string bytes) { return [bytes](const fs::path& p) { write_file(p, bytes); }; };
    const std::string quoted_a = "\"" + std::string(999998, 'a') + "\"";
    const std::map<std::string, Row> rows = {
        {"campaign_0.json", {file(R"({"b": [1, 2.5], "a": {"x": NaN}, "a": -Infinity})"),
                             R"({"b": [1, 2.5], "a": -Infinity})", ""}},
        {"my_campaign_0.json", {file(" [1, \"\\u00e9\"]\n"), R"([1, "\u00e9"])", ""}},
        {"campaign_10.json", {file("\"text\""), "\"text\"", ""}},
        {"campaign_2.json", {file("3"), "3", ""}},
        {"exact_campaign_.json", {file(quoted_a), quoted_a, ""}},
        {"big_campaign_.json", {file(quoted_a + " "), "", "is too large (1000001 bytes)"}},
        {"empty_campaign_.json",
         {file(""), "", "could not be read: Expecting value: line 1 column 1 (char 0)"}},
        {"bom_campaign_.json",
         {file("\xEF\xBB\xBF{}"), "",
          "could not be read: Unexpected UTF-8 BOM (decode using utf-8-sig): "
          "line 1 column 1 (char 0)"}},
        {"latin1_campaign_.json",
         {file("\"caf\xE9\""), "",
          "could not be read: 'utf-8' codec can't decode byte 0xe9 in position 4: "
          "invalid continuation byte"}},
        {"extra_campaign_.json",
         {file("{} {}"), "", "could not be read: Extra data: line 1 column 4 (char 3)"}},
        {"folder_campaign_.json",
         {[](const fs::path& p) { fs::create_directory(p); }, "", "could not be read: Is a directory"}},
        {"dangling_campaign_.json",
         {[](const fs::path& p) { fs::create_symlink("absent.json", p); }, "",
          "could not be read: No such file or directory"}},
        {"device_campaign_.json",
         {[](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "",
          "could not be read: not a regular file"}},
        {"campaign_\xFF.json", {file("{}"), "", "could not be read: its name is not valid UTF-8"}},
        {"pipe_campaign_.json",
         {[](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "",
          "could not be read: not a regular file"}},
    };
    fs::create_directory(saves);
    for (const auto& [name, row] : rows) row.make(saves / name);
    write_file(saves / "campaign_3.txt", "not listed");

    std::vector<std::string> expected_entries;
    std::string expected_out;
    std::size_t position = 0;
    for (const std::string& name : listing(saves)) {
        const auto row = rows.find(name);
        if (row == rows.end()) continue;
        if (row->second.line.empty()) {
            expected_entries.push_back(std::to_string(position) + ": " + name + "=" + row->second.value);
        } else {
            expected_out += "Save file " + name + " " + row->second.line + "\n";
        }
        ++position;
    }
    ASSERT_EQ(position, rows.size());

    ::testing::internal::CaptureStdout();
    const FieldValue answer = load();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected_out);
    EXPECT_EQ(entries_of(answer), expected_entries);
}

// The answer is posted to the server in one message, and the server takes a body of at most
// 1 MiB: a save the answer has no room for is left out with a printed line, its position still
// counted, and a later one that fits is taken.
TEST_F(CampaignTasksTest, TheAnswerLeavesOutSavesItHasNoRoomFor) {
    fs::create_directory(saves);
    const std::string large = R"({"log": ")" + std::string(600000, 'x') + R"("})";
    write_file(saves / "campaign_0.json", large);
    write_file(saves / "campaign_1.json", large);
    write_file(saves / "campaign_2.json", R"({"small": 1})");

    std::vector<std::string> expected_entries;
    std::string expected_out;
    std::size_t position = 0;
    int large_ones = 0;
    for (const std::string& name : listing(saves)) {
        const bool is_large = name != "campaign_2.json";
        if (is_large && ++large_ones == 2) {
            expected_out = "Save file " + name + " left out: the answer would exceed 1 MiB\n";
        } else {
            expected_entries.push_back(std::to_string(position) + ": " + name + "=" +
                                       (is_large ? large : R"({"small": 1})"));
        }
        ++position;
    }
    ::testing::internal::CaptureStdout();
    const FieldValue answer = load();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected_out);
    EXPECT_EQ(entries_of(answer), expected_entries);
    EXPECT_LE(posted_body_size(answer), MAX_MESSAGE_SIZE);  // the engine test posts it to a server
}

// The bound is the real size of the posted body: exactly 1 MiB is taken, one byte more is not.
// The value's wire text is longer than its file (é: two bytes on disk, six on the wire), so a
// file of less than 1000000 bytes can reach it; a second, small save puts a separator in. A
// name outside ASCII is escaped in the answer's key as well (é six bytes, a dragon twelve).
TEST_F(CampaignTasksTest, AnAnswerOfExactly1MiBIsTaken) {
    std::string accents;
    for (int i = 0; i < 170000; ++i) accents += "\xC3\xA9";
    for (const std::string second : {"campaign_1.json", "campaign_\xC3\xA9\xF0\x9F\x90\x89.json"}) {
        SCOPED_TRACE(second);
        fs::remove_all(saves);
        fs::create_directory(saves);
        write_file(saves / "campaign_0.json", "[1]");
        const auto write_padded = [&](std::size_t padding) {
            write_file(saves / second, "\"" + accents + std::string(padding, 'a') + "\"");
            ASSERT_LT(fs::file_size(saves / second), 1000000u);
        };
        write_padded(0);
        const std::size_t unpadded = posted_body_size(load());
        ASSERT_LT(unpadded, MAX_MESSAGE_SIZE);
        const std::string second_listed = listing(saves).at(1);

        for (const std::size_t over : {0u, 1u}) {
            SCOPED_TRACE(over);
            write_padded(MAX_MESSAGE_SIZE - unpadded + over);
            ::testing::internal::CaptureStdout();
            const FieldValue answer = load();
            const std::string out = ::testing::internal::GetCapturedStdout();
            if (over == 0) {
                EXPECT_EQ(out, "");
                EXPECT_EQ(answer.as_map().size(), 2u);
                EXPECT_EQ(posted_body_size(answer), MAX_MESSAGE_SIZE);
            } else {
                EXPECT_EQ(out, "Save file " + second_listed + " left out: the answer would exceed 1 MiB\n");
                EXPECT_EQ(answer.as_map().size(), 1u);
                EXPECT_LE(posted_body_size(answer), MAX_MESSAGE_SIZE);
            }
        }
    }
}

// A save killed while it writes leaves its temporary file; the next save removes such files of
// this machine once their writer has ended and they are over an hour old, and nothing else.
TEST_F(CampaignTasksTest, ASaveRemovesTheTemporaryFilesOfKilledSaves) {
    fs::create_directory(saves);
    const std::string boot = boot_id();
    ASSERT_EQ(boot.size(), 36u);

    // A real save, killed part-way by the file-size limit: what it leaves is named by its boot
    // and process, and no listing shows it.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const rlimit small{10, RLIM_INFINITY};
        const rlimit no_core{0, 0};
        signal(SIGXFSZ, SIG_DFL);
        if (setrlimit(RLIMIT_FSIZE, &small) == 0 && setrlimit(RLIMIT_CORE, &no_core) == 0) {
            try {
                save(campaign_state({{"a", std::string(100000, 'x')}}));
            } catch (...) {
            }
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const std::string killed = temporary_name(boot, writer, 0);
    ASSERT_EQ(listing(saves), std::vector<std::string>{killed});
    EXPECT_TRUE(load().as_map().empty());

    using std::chrono::minutes;
    const pid_t ended = ended_process();
    struct Case {
        const char* what;
        std::string name;
        minutes age;
        bool removed;
    };
    const Case cases[] = {
        {"the killed save's, two hours old", killed, minutes(120), true},
        {"an ended writer's, 61 minutes old", temporary_name(boot, ended, 0), minutes(61), true},
        {"a live writer's (this test's own)", temporary_name(boot, getpid(), 0), minutes(120), false},
        {"an ended writer's, 59 minutes old", temporary_name(boot, ended, 1), minutes(59), false},
        {"another boot's or machine's", temporary_name("0123abcd-0000-4000-8000-000000000000", ended, 0),
         minutes(120), false},
        {"a finished save", "campaign_0.json", minutes(120), false},
        {"a finished save, named oddly", "old_campaign_.json", minutes(120), false},
    };
    for (const Case& c : cases) {
        if (c.name != killed) write_file(saves / c.name, "{}");
        fs::last_write_time(saves / c.name, fs::file_time_type::clock::now() - c.age);
    }
    EXPECT_EQ(save(campaign_state({})), "campaign_1.json");
    for (const Case& c : cases) EXPECT_EQ(fs::exists(saves / c.name), !c.removed) << c.what;
    EXPECT_EQ(read_file(saves / "campaign_0.json"), "{}");
    EXPECT_EQ(listing(saves).size(), std::size(cases) - 2 + 1);
}

TEST_F(CampaignTasksTest, ALoadGivesBackWhatWasSaved) {
    const FieldValue state = campaign_state({
        {"z", std::nan("")},
        {"a", T({1, T({2.5, "\xC3\xA9"})})},
        {"m", M({{3, -std::numeric_limits<double>::infinity()}, {"k", FieldValue()}})},
    });
    const std::string name = save(state);
    const FieldValue answer = load();
    ASSERT_EQ(answer.as_map().size(), 1u);
    const FieldValue& loaded = answer.as_map().at("0: " + name);
    // Tuples come back as lists, the integer key as text; order and NaN are kept.
    EXPECT_EQ(loaded.repr(), "{'z': nan, 'a': [1, [2.5, '\xC3\xA9']], 'm': {'3': -inf, 'k': None}}");
}

}  // namespace
}  // namespace quenmoor

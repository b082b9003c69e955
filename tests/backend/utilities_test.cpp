/*
 * Tests the backend utilities against real temporary folders and fixed tables.
 * get_campaign_filenames is compared with the order readdir yields rather than a sorted list.
 * wrap_color_tags is checked over a table of texts, and the modifier makers by calling what they
 * return. The direction, colour and game-state tables are checked entry by entry, in order.
 */
#include "backend/utils/utilities.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend/utils/config.hpp"

namespace quenmoor {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "campaigns_XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so it needs the writable buffer of this copy. Each
        // instance therefore gets its own folder.
        path_ = mkdtemp(pattern.data());
    }
    // remove_all deletes the folder and everything written into it.
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The order readdir gives, with the same test as the program's.
std::vector<std::string> listing_order(const fs::path& dir, const std::vector<std::string>& wanted) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // Each wanted name is kept in the order readdir yields it, so the expectation follows the file
    // system's own order; "." and ".." never match.
    while (const dirent* e = readdir(d)) {
        for (const auto& w : wanted) {
            if (w == e->d_name) names.push_back(w);
        }
    }
    closedir(d);
    return names;
}

TEST(CampaignFilenames, FiltersInListingOrder) {
    TempDir dir;
    // Every kept name contains a lowercase "campaign_" and ends in a lowercase ".json". Each
    // dropped name (notes.json, campaign_1.txt, Campaign_3.json, campaign_4.JSON) misses one of
    // these.
    for (const char* name : {"campaign_0.json", "notes.json", "campaign_1.txt", "old_campaign_2.json",
                             "Campaign_3.json", "campaign_4.JSON", ".campaign_5.json", "campaign_.json"}) {
        std::ofstream(dir.path() / name) << "{}";
    }
    fs::create_directory(dir.path() / "campaign_6.json");  // folders are listed too
    const std::vector<std::string> expected = listing_order(
        dir.path(), {"campaign_0.json", "old_campaign_2.json", ".campaign_5.json", "campaign_.json",
                     "campaign_6.json"});
    // This guards that all five were found, so that a file that was not created fails here instead
    // of shrinking the comparison.
    ASSERT_EQ(expected.size(), 5u);
    // The folder is passed with a trailing slash, in the same form as SAVE_FILE_DIR.
    EXPECT_EQ(get_campaign_filenames(dir.path().string() + "/"), expected);
}

TEST(CampaignFilenames, MissingFolderGivesNothing) {
    TempDir dir;
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(get_campaign_filenames((dir.path() / "absent/").string()).empty());
}

TEST(CampaignFilenames, DefaultFolderIsRelativeToTheWorkingDirectory) {
    EXPECT_EQ(SAVE_FILE_DIR, "../saved_campaign_files/");
    TempDir dir;
    fs::create_directories(dir.path() / "pyxel_ui");
    fs::create_directories(dir.path() / "saved_campaign_files");
    std::ofstream(dir.path() / "saved_campaign_files" / "campaign_0.json") << "{}";
    const fs::path old = fs::current_path();
    // From <tmp>/pyxel_ui, the default "../saved_campaign_files/" reaches
    // <tmp>/saved_campaign_files.
    fs::current_path(dir.path() / "pyxel_ui");
    const auto names = get_campaign_filenames();
    // The working folder is restored before the check and before TempDir removes the folder it
    // points into.
    fs::current_path(old);
    EXPECT_EQ(names, std::vector<std::string>{"campaign_0.json"});
}

TEST(WrapColorTags, Table) {
    struct Case {
        const char* text;
        std::int64_t color;
        const char* expected;
    };
    const Case cases[] = {
        {"Line 1\nLine 2", 13, "<color:13>Line 1</color>\n<color:13>Line 2</color>"},
        {"a\n\nb", 9, "<color:9>a</color>\n<color:9>b</color>"},          // empty line dropped
        {"a\n   \nb", 9, "<color:9>a</color>\n<color:9>   </color>\n<color:9>b</color>"},
        {"", 9, ""},
        {" \n\t \n ", 9, ""},
        {"\n  x y \r\n", 2, "<color:2>x y</color>"},                       // whole text stripped
        {"a\r\nb", 2, "<color:2>a\r</color>\n<color:2>b</color>"},          // CR stays in its line
        {"\xC2\xA0hi\xE3\x80\x80", 4, "<color:4>hi</color>"},              // Unicode white space
        {"\xC3\xA9", 4, "<color:4>\xC3\xA9</color>"},
    };
    for (const Case& c : cases) {
        // Streaming the text names the failing case in the message.
        EXPECT_EQ(wrap_color_tags(c.text, c.color), c.expected) << c.text;
    }
}

TEST(Modifiers, MakersFixTheirOperand) {
    const auto [times2, label] = make_multiply_modifier(2, "x2 label");
    EXPECT_EQ(times2(5), 10);
    EXPECT_EQ(label, "x2 label");

    struct Case {
        std::int64_t num;
        const char* label;
        std::int64_t of_10;
    };
    // The label shows the sign even for zero, so 0 gives "+0" and -3 gives "-3". Each function
    // adds its number to its argument, so 10 becomes 7 for -3.
    for (const Case& c : {Case{0, "+0", 10}, Case{2, "+2", 12}, Case{-3, "-3", 7}}) {
        const auto [add, text] = make_additive_modifier(c.num);
        EXPECT_EQ(text, c.label);
        EXPECT_EQ(add(10), c.of_10);
    }
}

TEST(Utilities, Tables) {
    const std::pair<int, int> dirs[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    ASSERT_EQ(directions.size(), std::size(dirs));
    // The entries are compared index by index, so order matters: the four orthogonal steps come
    // first, then the four diagonals.
    for (std::size_t i = 0; i < directions.size(); ++i) EXPECT_EQ(directions[i], dirs[i]);

    const std::pair<std::string_view, int> colors[] = {{"damage", 9}, {"heal", 11}, {"modifier_deck", 12},
                                                       {"attack", 9}, {"action_card", 13}, {"health", 14},
                                                       {"shield", 4}, {"killed", 8}};
    ASSERT_EQ(color_map.size(), std::size(colors));
    for (std::size_t i = 0; i < color_map.size(); ++i) EXPECT_EQ(color_map[i], colors[i]);
    // Only the numbers of these two members are fixed here.
    EXPECT_EQ(static_cast<int>(GameState::START), 1);
    EXPECT_EQ(static_cast<int>(GameState::EXHAUSTED), 5);
}

}  // namespace
}  // namespace quenmoor

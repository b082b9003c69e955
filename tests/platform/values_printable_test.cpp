// The code points that the server language's repr escapes, and how a text inside a container
// prints, against what Python 3.13 (Unicode 15.1.0) wrote into tests/fixtures/unicode/ (by
// tools/unicode/make_printable_table.py), never against the python3 that runs the tests.

#include "platform/values/printable.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/values/field_value.hpp"
#include "platform/values/utf8.hpp"

namespace quenmoor {
namespace {

// The fixture's lines that are not comments.
std::vector<std::string> fixture_lines(const std::string& name) {
    std::ifstream in(QUENMOOR_SOURCE_DIR "/tests/fixtures/unicode/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() != '#') lines.push_back(line);
    }
    return lines;
}

std::uint32_t from_hex(const std::string& hex) {
    return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
}

TEST(Printable, AgreesWithTheLanguageAtEveryCodePoint) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (const std::string& line : fixture_lines("not_printable.txt")) {
        const std::size_t dash = line.find('-');
        ranges.emplace_back(from_hex(line.substr(0, dash)),
                            from_hex(dash == std::string::npos ? line : line.substr(dash + 1)));
    }
    ASSERT_GT(ranges.size(), 700u);
    std::size_t next = 0;  // the first range that does not end below cp
    int wrong = 0;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF && wrong < 10; ++cp) {
        while (next < ranges.size() && ranges[next].second < cp) ++next;
        const bool expected = next == ranges.size() || cp < ranges[next].first;
        if (unicode::is_printable(cp) != expected) {
            ++wrong;
            ADD_FAILURE() << std::hex << "U+" << cp << " printable: " << !expected;
        }
    }
}

TEST(Printable, NestedTextsPrintAsTheLanguagePrintsThem) {
    const std::vector<std::string> lines = fixture_lines("repr_cases.txt");
    ASSERT_GT(lines.size(), 10u);
    for (const std::string& line : lines) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string text;
        std::istringstream code_points(line.substr(0, tab));
        for (std::string hex; code_points >> hex;) utf8::append(text, from_hex(hex));
        EXPECT_EQ(FieldValue::list({FieldValue(text)}).str(), line.substr(tab + 1))
            << line.substr(0, tab);
    }
}

}  // namespace
}  // namespace quenmoor

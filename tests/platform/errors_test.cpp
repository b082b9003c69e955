// Server text quoted in a message: cut to its first 200 characters, with its length said.

#include "platform/values/errors.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenmoor {
namespace {

std::string times(int n, const std::string& piece) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(CutForMessage, KeepsTwoHundredCharactersAndSaysTheLength) {
    const std::string e_acute = "\xC3\xA9";
    const std::string dragon = "\xF0\x9F\x90\x89";
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {times(200, "a"), times(200, "a")},
        {times(201, "a"), times(200, "a") + "... (201 characters)"},
        {times(100000, "x"), times(200, "x") + "... (100000 characters)"},
        // Characters, not bytes: a character is never split.
        {times(200, e_acute), times(200, e_acute)},
        {times(199, "a") + dragon + "b", times(199, "a") + dragon + "... (201 characters)"},
        {times(300, e_acute), times(200, e_acute) + "... (300 characters)"},
        // A byte that starts no character counts as one.
        {times(250, "\xFF"), times(200, "\xFF") + "... (250 characters)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cut_for_message(c.text), c.shown) << c.text.size() << " bytes";
    }
}

}  // namespace
}  // namespace quenmoor

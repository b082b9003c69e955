// Base64 against the server language's base64 module (tests/fixtures/base64/cases.json, written
// by make_cases.py beside it).

#include "platform/values/base64.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"

namespace quenmoor {
namespace {

FieldValue load_cases() {
    std::ifstream in(QUENMOOR_SOURCE_DIR "/tests/fixtures/base64/cases.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return json_loads(text.str());
}

std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(Base64, MatchesTheLanguagesModule) {
    const FieldValue cases = load_cases();
    const FieldList& encode = cases.as_map().at("encode").as_list();
    ASSERT_FALSE(encode.empty());
    for (const FieldValue& c : encode) {
        const std::string bytes = from_hex(c.items()[0].as_string());
        EXPECT_EQ(base64_encode(bytes), c.items()[1].as_string());
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
    }
    const FieldList& decode = cases.as_map().at("decode").as_list();
    ASSERT_FALSE(decode.empty());
    for (const FieldValue& c : decode) {
        const FieldMap& m = c.as_map();
        const std::string& text = m.at("text").as_string();
        if (const FieldValue* error = m.find("error")) {
            try {
                (void)base64_decode(text);
                ADD_FAILURE() << '"' << text << "\" accepted";
            } catch (const ValueError& e) {
                EXPECT_EQ(e.what(), error->as_string()) << '"' << text << '"';
            }
        } else {
            EXPECT_EQ(base64_decode(text), from_hex(m.at("hex").as_string())) << '"' << text << '"';
        }
    }
}

}  // namespace
}  // namespace quenmoor

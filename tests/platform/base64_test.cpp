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

// Reads the whole fixture, located through the source-directory macro, and parses it as JSON. It
// holds an "encode" list of [hex, text] pairs and a "decode" list of maps with "text" and either
// "error" or "hex".
FieldValue load_cases() {
    std::ifstream in(QUENMOOR_SOURCE_DIR "/tests/fixtures/base64/cases.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return json_loads(text.str());
}

// Two hex digits make one byte; for example, "ff00" gives 0xFF, 0x00. The i + 1 bound drops an odd
// trailing digit.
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
        // A case with "error" must throw ValueError whose message equals the fixture text exactly.
        if (const FieldValue* error = m.find("error")) {
            try {
                (void)base64_decode(text);
                ADD_FAILURE() << '"' << text << "\" accepted";
            } catch (const ValueError& e) {
                EXPECT_EQ(e.what(), error->as_string()) << '"' << text << '"';
            }
        } else {
            const std::string expected = from_hex(m.at("hex").as_string());
            EXPECT_EQ(base64_decode(text), expected) << '"' << text << '"';
        }
    }
}

// Every byte value at every place of a 48-character text is what it is alone: a value, skipped,
// the padding, or outside ASCII.
TEST(Base64, EveryByteAtEveryPlace) {
    std::string bytes;
    // 36 bytes form 12 three-byte groups and encode to 48 characters without padding. Multiplying
    // by 37 and adding 11 spreads the values across the byte range as they wrap in char.
    for (int i = 0; i < 36; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
    const std::string body = base64_encode(bytes);  // 48 characters, no padding
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int b = 0; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        for (std::size_t at = 0; at < body.size(); ++at) {
            std::string text = body;
            if (alphabet.find(ch) != std::string::npos) {
                // In place of the character there: the value lands in the bytes it covers.
                text[at] = ch;
                // With no padding, all 6 bits of a character land in the decoded bytes, so
                // re-encoding gives the changed text back.
                EXPECT_EQ(base64_encode(base64_decode(text)), text) << b << " at " << at;
                continue;
            }
            // Other characters are inserted rather than replaced, so all 48 body characters stay.
            // Bytes from 0x80 up must be rejected, and other characters except '=' must be
            // skipped, leaving the original bytes; '=' is not checked.
            text.insert(at, 1, ch);
            if (b >= 0x80) {
                try {
                    (void)base64_decode(text);
                    ADD_FAILURE() << b << " at " << at << " accepted";
                } catch (const ValueError& e) {
                    EXPECT_STREQ(e.what(), "string argument should contain only ASCII characters");
                }
            } else if (ch != '=') {
                EXPECT_EQ(base64_decode(text), bytes) << b << " at " << at;
            }
        }
    }
    // Each value at every place of a 64-character text.
    for (std::size_t v = 0; v < 64; ++v) {
        // 64 copies make 16 full groups of 4, so the text decodes to 48 bytes and must re-encode
        // to itself.
        const std::string text(64, alphabet[v]);
        EXPECT_EQ(base64_encode(base64_decode(text)), text) << alphabet[v];
    }
}

}  // namespace
}  // namespace quenmoor

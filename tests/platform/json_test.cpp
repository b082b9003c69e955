// The writer and the reader against the text the server language's json module gives for the same
// values (tests/fixtures/json/cases.json, written by make_cases.py beside it).

#include "platform/values/json.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/values/errors.hpp"
#include "platform/values/py_format.hpp"

namespace quenmoor {
namespace {

// The fixture file is read and parsed only once, on first use, by the reader under test itself.
// Binary mode keeps its bytes untranslated, and every table below is a list inside the returned
// top-level map.
const FieldMap& cases() {
    static const FieldValue all = [] {
        std::ifstream in(QUENMOOR_SOURCE_DIR "/tests/fixtures/json/cases.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return json_loads(text.str());
    }();
    return all.as_map();
}

const FieldList& table(const char* name) {
    // at() on the map is used with a name the fixture must hold. Every table is expected to be a
    // list.
    return cases().at(FieldValue(name)).as_list();
}

// Turns the fixture's text for a double back into the exact double. The text is either "nan",
// "inf", "-inf" or a hexadecimal float, so no decimal rounding can creep in.
double hex_double(const std::string& text) {
    if (text == "nan") return std::nan("");
    if (text == "inf") return HUGE_VAL;
    if (text == "-inf") return -HUGE_VAL;
    // std::from_chars with chars_format::hex accepts no "0x" prefix, so the prefix is cut off. The
    // sign is taken off with it and put back afterwards. For example, "-0x1.8p+1" parses "1.8p+1"
    // as 3.0 and returns -3.0.
    const bool negative = text.front() == '-';
    std::string_view digits(text);
    digits.remove_prefix(negative ? 3 : 2);  // "0x" or "-0x"
    double d = 0.0;
    std::from_chars(digits.data(), digits.data() + digits.size(), d, std::chars_format::hex);
    return negative ? -d : d;
}

// Rebuilds a tagged fixture value (see make_cases.py).
FieldValue untag(const FieldValue& t) {
    // Lists are rebuilt item by item. Other non-map values, such as strings and plain numbers,
    // pass through unchanged.
    if (t.is_list()) {
        FieldList items;
        for (const FieldValue& item : t.items()) items.push_back(untag(item));
        return FieldValue::list(std::move(items));
    }
    if (!t.is_map()) return t;
    // A tagged value is a one-entry map from the tag name to its body. Only the first entry is
    // read.
    const auto& [tag, body] = t.as_map().entries().front();
    const std::string& name = tag.as_string();
    // The integer body is decimal text. It becomes an int64 when it fits. When from_chars fails,
    // for example with "9223372036854775808", one past the int64 maximum, it becomes a BigInteger.
    if (name == "int") {
        std::int64_t v = 0;
        const std::string& digits = body.as_string();
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec == std::errc{}) return FieldValue(v);
        return FieldValue(BigInteger{digits});
    }
    if (name == "float") return FieldValue(hex_double(body.as_string()));
    if (name == "rotation") return FieldValue(RotationMember{static_cast<int>(body.as_int())});
    if (name == "object") return FieldValue::object("make_cases", body.as_string());
    // The body n gives n levels of empty lists. For 3, [] is wrapped twice into [[[]]]. Bodies of
    // 1 or less give a plain [].
    if (name == "nested_lists") {
        FieldValue v = FieldValue::list();
        for (std::int64_t i = 1; i < body.as_int(); ++i) v = FieldValue::list({v});
        return v;
    }
    FieldList items;
    // Dict entries come as [key, value] pairs rather than a JSON object, so keys need not be
    // strings. Entries are set in fixture order, which identical() later compares.
    if (name == "dict") {
        FieldMap m;
        for (const FieldValue& pair : body.items())
            m.set(untag(pair.items()[0]), untag(pair.items()[1]));
        return FieldValue::map(std::move(m));
    }
    for (const FieldValue& item : body.items()) items.push_back(untag(item));
    if (name == "tuple") return FieldValue::tuple(std::move(items));
    if (name == "deque") return FieldValue::deque(std::move(items));
    // A tag this function does not know fails the current test but returns an empty value, so the
    // loop goes on.
    ADD_FAILURE() << "unknown tag " << name;
    return FieldValue();
}

// Same kinds all the way down (1 is not 1.0 here), NaN equal to NaN, zero signs compared.
bool identical(const FieldValue& a, const FieldValue& b) {
    // The kinds are compared first, so an integer and a float never match even when operator==
    // might call them equal.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case FieldValue::Kind::floating: {
            const double x = a.as_double();
            const double y = b.as_double();
            // NaN matches only NaN. The signbit test makes 0.0 and -0.0 differ even though they
            // compare equal.
            if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
            return x == y && std::signbit(x) == std::signbit(y);
        }
        case FieldValue::Kind::list:
        case FieldValue::Kind::tuple: {
            if (a.items().size() != b.items().size()) return false;
            for (std::size_t i = 0; i < a.items().size(); ++i) {
                if (!identical(a.items()[i], b.items()[i])) return false;
            }
            return true;
        }
        case FieldValue::Kind::map: {
            const auto& ea = a.as_map().entries();
            const auto& eb = b.as_map().entries();
            if (ea.size() != eb.size()) return false;
            for (std::size_t i = 0; i < ea.size(); ++i) {  // order matters too
                if (!identical(ea[i].first, eb[i].first) ||
                    !identical(ea[i].second, eb[i].second)) {
                    return false;
                }
            }
            return true;
        }
        // Strings, integers and the other leaf kinds fall back to the value's own equality.
        default: return a == b;
    }
}

// Turns two hex digits into one byte, so the reader's inputs can hold bytes that are not valid
// UTF-8. For example, "41" gives "A". A trailing odd digit is dropped by the loop condition.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(JsonWriter, EqualsTheLanguagesDumpsByteForByte) {
    for (const FieldValue& c : table("writer")) {
        const FieldMap& m = c.as_map();
        const std::string& name = m.at("name").as_string();
        const FieldValue value = untag(m.at("value"));
        // A writer case with an "error" entry holds the expected error kind and message as a
        // two-item list. Both styles must raise exactly that error.
        if (const FieldValue* error = m.find("error")) {
            const std::string& kind = error->items()[0].as_string();
            for (JsonStyle style : {JsonStyle::wire, JsonStyle::compact}) {
                try {
                    (void)json_dumps(value, style);
                    ADD_FAILURE() << name << ": no error";
                } catch (const Error& e) {
                    EXPECT_EQ(e.kind(), kind) << name;
                    EXPECT_EQ(e.what(), error->items()[1].as_string()) << name;
                }
            }
            continue;
        }
        // The one-argument call is checked against the "wire" text, the same default that
        // ReadsWhatTheWriterWrites relies on.
        EXPECT_EQ(json_dumps(value), m.at("wire").as_string()) << name;
        EXPECT_EQ(json_dumps(value, JsonStyle::compact), m.at("compact").as_string()) << name;
    }
}

TEST(JsonWriter, RefusesWhatHasNoJsonForm) {
    FieldValue list = FieldValue::list();
    // The list now contains itself. Writing it must throw rather than recurse without end.
    list.as_list().push_back(list);  // only C++ code can build this; the readers refuse cycles
    EXPECT_THROW((void)json_dumps(list), ValueError);
    // Emptying it afterwards means the list no longer holds itself once the test moves on.
    list.as_list().clear();

    FieldValue deep = FieldValue::list();
    // This nests well past the depth limit, so the writer must refuse it rather than follow every
    // level.
    for (std::size_t i = 0; i < 2 * json_max_depth + 5; ++i) deep = FieldValue::list({deep});
    EXPECT_THROW((void)json_dumps(deep), ValueError);

    // A value may appear twice without being circular.
    const FieldValue shared = FieldValue::list({1});
    // The same value seen twice is only a repeat, not a cycle. Cycle detection must not treat it
    // as circular.
    EXPECT_EQ(json_dumps(FieldValue::list({shared, shared})), "[[1], [1]]");
    // A lone byte that cannot start a UTF-8 sequence is refused rather than written.
    EXPECT_THROW((void)json_dumps(FieldValue(std::string("\xff"))), ValueError);
}

// Within a limit: the same text when it fits, exactly; nothing when it is one byte longer, and
// nothing is built past the limit, so that values shared a thousandfold at every level (text
// beyond any memory) are refused at once.
TEST(JsonWriter, WithinALimit) {
    for (const FieldValue& c : table("writer")) {
        const FieldMap& m = c.as_map();
        if (m.contains("error")) continue;
        const FieldValue value = untag(m.at("value"));
        for (JsonStyle style : {JsonStyle::wire, JsonStyle::compact}) {
            const std::string text = json_dumps(value, style);
            EXPECT_EQ(json_dumps_within(value, text.size(), style), text) << m.at("name").as_string();
            // One byte short of the exact length must give nullopt, not a shortened text. Fixture
            // texts are never empty, so size() - 1 cannot wrap here.
            EXPECT_EQ(json_dumps_within(value, text.size() - 1, style), std::nullopt) << m.at("name").as_string();
        }
    }
    FieldValue vast(std::string(1000, 'x'));
    // Four levels of 1000 copies around a 1000-byte string would write about 10^15 bytes. Only
    // stopping at the limit keeps this from running out of time or memory.
    for (int level = 0; level < 4; ++level) vast = FieldValue::list(FieldList(1000, vast));
    EXPECT_EQ(json_dumps_within(vast, 1000000), std::nullopt);
    // A deque still raises TypeError under a limit, so an unwritable type is not reported as "too
    // long".
    EXPECT_THROW((void)json_dumps_within(FieldValue::deque({}), 1000000), TypeError);
}

TEST(JsonWriter, FrameExamples) {
    const FieldValue id = FieldValue::map(FieldMap{{"client_type", "frontend"}});
    EXPECT_EQ(json_dumps(id), "{\"client_type\": \"frontend\"}");
    // The length is 27 bytes: 1 for the brace, 13 for the quoted key, 2 for the colon and the
    // space, 10 for the quoted value and 1 for the closing brace.
    EXPECT_EQ(json_dumps(id).size(), 27U);
    const FieldValue accent = FieldValue::map(FieldMap{{"a", "\xc3\xa9"}});
    EXPECT_EQ(json_dumps(accent), "{\"a\": \"\\u00e9\"}");
    EXPECT_EQ(json_dumps(accent, JsonStyle::compact), "{\"a\":\"\xc3\xa9\"}");
}

TEST(JsonReader, AgreesWithTheLanguagesLoads) {
    for (const FieldValue& c : table("reader")) {
        const FieldMap& m = c.as_map();
        // Only the first 60 bytes go into failure messages, so long or binary inputs stay readable
        // in the output.
        const std::string text = from_hex(m.at("hex").as_string());
        const std::string shown = text.substr(0, 60);
        // Reader errors are a plain message string, unlike the writer's [kind, message] pair.
        if (const FieldValue* error = m.find("error")) {
            try {
                (void)json_loads(text);
                ADD_FAILURE() << shown << ": accepted";
            } catch (const ValueError& e) {
                EXPECT_EQ(e.what(), error->as_string()) << shown;
            }
            continue;
        }
        try {
            const FieldValue got = json_loads(text);
            EXPECT_TRUE(identical(got, untag(m.at("value"))))
                << shown << " -> " << got.repr().substr(0, 200);
        } catch (const Error& e) {
            ADD_FAILURE() << shown << ": " << e.what();
        }
    }
}

TEST(JsonReader, ReadsWhatTheWriterWrites) {
    for (const FieldValue& c : table("writer")) {
        const FieldMap& m = c.as_map();
        if (m.contains("error")) continue;
        // Text in both styles must read back into values that the writer then turns into the same
        // wire text.
        for (const char* style : {"wire", "compact"}) {
            const std::string& text = m.at(style).as_string();
            EXPECT_EQ(json_dumps(json_loads(text)), m.at("wire").as_string()) << text.substr(0, 60);
        }
    }
}

// An escape, a character outside ASCII, a control character, a malformed byte or the missing end
// at every place of a long string.
TEST(JsonReader, StringsWithAStopAtEveryPlace) {
    // The special byte sits after k 'a's, so k from 0 to 140 moves it through every position of a
    // long string.
    for (std::size_t k = 0; k <= 140; ++k) {
        SCOPED_TRACE(k);
        const std::string a(k, 'a');
        const std::string b(70, 'b');
        EXPECT_EQ(json_loads("\"" + a + "\\n" + b + "\"").as_string(), a + "\n" + b);
        EXPECT_EQ(json_loads("\"" + a + "\xc3\xa9" + b + "\"").as_string(), a + "\xc3\xa9" + b);
        EXPECT_EQ(json_loads("[\"" + a + "\"]").as_list().at(0).as_string(), a);
        // Char counts from 0 at the opening quote, so the byte after k 'a's is char k + 1. Columns
        // count from 1, giving k + 2. For k = 0 that is "column 2 (char 1)". The byte position in
        // the decode errors is the same k + 1.
        const std::string column = std::to_string(k + 2) + " (char " + std::to_string(k + 1) + ")";
        const std::pair<std::string, std::string> refusals[] = {
            {"\"" + a + "\x1f" + b + "\"", "Invalid control character at: line 1 column " + column},
            {"\"" + a + "\xff" + b + "\"", "'utf-8' codec can't decode byte 0xff in position " +
                                             std::to_string(k + 1) + ": invalid start byte"},
            {"\"" + a + "\x85" + b + "\"", "'utf-8' codec can't decode byte 0x85 in position " +
                                             std::to_string(k + 1) + ": invalid start byte"},
            {"\"" + a + b, "Unterminated string starting at: line 1 column 1 (char 0)"},
        };
        for (const auto& [text, message] : refusals) {
            try {
                (void)json_loads(text);
                ADD_FAILURE() << "accepted";
            } catch (const ValueError& e) {
                EXPECT_EQ(e.what(), message);
            }
        }
    }
}

TEST(JsonFloats, ReprAndReadingAreExact) {
    // Each float_repr row pairs a hexadecimal double with the exact repr text expected for it.
    for (const FieldValue& c : table("float_repr")) {
        const double d = hex_double(c.items()[0].as_string());
        EXPECT_EQ(python_float_repr(d), c.items()[1].as_string()) << c.items()[0].as_string();
    }
    for (const FieldValue& c : table("float_texts")) {
        const std::string& text = c.items()[0].as_string();
        const std::string& expected = c.items()[1].as_string();
        // The expected value is infinity for "inf" and "-inf" and the hexadecimal double
        // otherwise. identical() then also tells NaN and the zero signs apart.
        const double want = expected == "inf"    ? HUGE_VAL
                            : expected == "-inf" ? -HUGE_VAL
                                                 : hex_double(expected);
        EXPECT_TRUE(identical(json_loads(text), FieldValue(want))) << text;
    }
}

}  // namespace
}  // namespace quenmoor

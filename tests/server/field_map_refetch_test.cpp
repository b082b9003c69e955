// Data that fetches a memoized list, map, deque or object again is read a second time, with the
// memo's containers tracked from the start; the first pass must leave nothing behind.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/values/errors.hpp"
#include "server/field_map.hpp"
#include "tests/support/hex_bytes.hpp"

namespace quenmoor {
namespace {

using testing::hx;

// {'a': L, 'b': L} with L = [1] stored under 'a', then fetched, grown to [1, 2] and stored
// under 'b'; four memo indexes are taken before the fetch.
const std::string shared_list =
    hx("80 02 7d 94 8c 01 'a' 94 5d 94 4b 01 61 73 8c 01 'b' 94 68 02 4b 02 61 73 2e");

TEST(FieldMapRefetch, AFetchedContainerIsTheOneStored) {
    for (int round = 0; round < 2; ++round) {  // the thread's buffers are clean for the next read
        const FieldValue v = read_field_map(shared_list);
        EXPECT_EQ(v.repr(), "{'a': [1, 2], 'b': [1, 2]}");
        EXPECT_TRUE(v.as_map().at("a").same_object(v.as_map().at("b")));
        // a memoized tuple fetched after that read
        EXPECT_EQ(read_field_map(hx("80 02 4b 01 4b 02 86 94 68 00 86 2e")).repr(),
                  "((1, 2), (1, 2))");
    }
}

TEST(FieldMapRefetch, RefusalsComeFromTheWholeRead) {
    const struct {
        const char* what;
        std::string data;
        const char* error;
    } cases[] = {
        // before the fetch: the first pass refuses it
        {"refused before the fetch", hx("80 02 5d 94 4b 01 75 68 00 2e"), "at byte 6: no mark"},
        // at and after the fetch: the second pass
        {"a cycle closed after the fetch: L fetched into M, M appended to L",
         hx("80 02 5d 94 7d 94 8c 01 'k' 68 00 73 61 2e"),
         "at byte 12: a container would contain itself"},
        {"an empty memo slot after a fetch", hx("80 02 5d 94 68 00 68 07 2e"),
         "at byte 6: memo index 7 holds nothing"},
    };
    for (const auto& c : cases) {
        try {
            (void)read_field_map(c.data);
            ADD_FAILURE() << c.what;
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid field data ") + c.error) << c.what;
        }
    }
}

}  // namespace
}  // namespace quenmoor

#pragma once
// Which code points the server language's repr shows as they are, and which it escapes. The
// language decides by its Unicode data; we follow Python 3.13 with Unicode 15.1.0 (the table is
// generated, see printable_table.hpp), whichever Python the server or the tests run.

#include <algorithm>
#include <cstdint>

#include "platform/values/printable_table.hpp"

namespace quenmoor::unicode {

// str.isprintable() of the one-character text: false for the controls, format characters,
// surrogates, private use, unassigned code points and every separator but the ASCII space.
[[nodiscard]] constexpr bool is_printable(std::uint32_t cp) {
    // The first range that does not end below cp holds it, or lies wholly above it.
    const auto range =
        std::ranges::lower_bound(not_printable_ranges, cp, {}, &CodePointRange::last);
    return range == not_printable_ranges.end() || cp < range->first;
}

namespace detail {

consteval bool ranges_rise_apart() {
    std::uint32_t next_free = 0;  // the least code point the next range may start at
    for (const CodePointRange& r : not_printable_ranges) {
        if (r.first < next_free || r.last < r.first || r.last > 0x10FFFF) return false;
        next_free = r.last + 2;
    }
    return true;
}

}  // namespace detail

static_assert(detail::ranges_rise_apart(),
              "the not-printable ranges must rise, each apart from the next, up to U+10FFFF");

}  // namespace quenmoor::unicode

/*
 * Keeps a copy of the palette indices last presented and, for each new screen, finds the band of
 * rows that differ from it, copies that band into the copy and reports it for upload. The first
 * update_for() uploads every row, and window_lost() makes the next update present even when no row
 * changed.
 */
#include "platform/pyxel/shown_screen.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace pyxel {

RowRange changed_rows(const std::uint8_t* a, const std::uint8_t* b, int width, int height) {
    const auto row_bytes = static_cast<std::size_t>(width);
    const auto row_differs = [&](int y) {
        const std::size_t offset = static_cast<std::size_t>(y) * row_bytes;
        return std::memcmp(a + offset, b + offset, row_bytes) != 0;
    };
    int first = 0;
    while (first < height && !row_differs(first)) {
        ++first;
    }
    if (first == height) {
        return {};
    }
    // Scanned up from the bottom, this stops at row first at the latest, which is known to differ.
    // With height 4 and only rows 1 and 2 changed, the result is {1, 3}.
    int last = height;
    while (!row_differs(last - 1)) {
        --last;
    }
    return {first, last};
}

ShownScreen::ShownScreen(int width, int height)
    : width_(width),
      height_(height),
      shown_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

ShownScreen::Update ShownScreen::update_for(const std::uint8_t* screen) {
    const RowRange rows =
        anything_shown_ ? changed_rows(shown_.data(), screen, width_, height_) : RowRange{0, height_};
    const std::size_t begin = static_cast<std::size_t>(rows.first) * static_cast<std::size_t>(width_);
    const std::size_t end = static_cast<std::size_t>(rows.last) * static_cast<std::size_t>(width_);
    std::copy(screen + begin, screen + end, shown_.begin() + static_cast<std::ptrdiff_t>(begin));
    const Update update{rows, !rows.empty() || window_lost_};
    anything_shown_ = true;
    window_lost_ = false;
    return update;
}

}  // namespace pyxel

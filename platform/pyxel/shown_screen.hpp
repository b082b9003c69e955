#pragma once
// What the window shows of the screen: a copy of the palette indices last presented. A frame
// that changed nothing presents nothing; a frame that changed some rows uploads only those.

#include <cstdint>
#include <vector>

namespace pyxel {

// Rows [first, last).
struct RowRange {
    int first = 0;
    int last = 0;
    [[nodiscard]] bool empty() const { return first >= last; }
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

// The smallest range of rows outside of which `a` and `b` (width x height each) are equal; empty
// when they are equal.
[[nodiscard]] RowRange changed_rows(const std::uint8_t* a, const std::uint8_t* b, int width,
                                    int height);

class ShownScreen {
public:
    ShownScreen(int width, int height);

    struct Update {
        RowRange upload;      // rows to convert and upload
        bool present = false; // whether the window is drawn and presented at all
    };
    // What showing `screen` takes; from then on its rows count as shown. The first call uploads
    // every row.
    [[nodiscard]] Update update_for(const std::uint8_t* screen);
    // The window lost its picture (exposed, resized, moved to another display): the next update
    // presents again, uploading only what changed.
    void window_lost() { window_lost_ = true; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> shown_;
    bool anything_shown_ = false;
    bool window_lost_ = false;
};

}  // namespace pyxel

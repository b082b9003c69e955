#pragma once
// Key and button state, stamped with frame numbers: for each key the frame of its last change
// and what happened in that frame. A press edge therefore answers the same for every caller in
// the frame, and a press and release that both arrive before one frame still count.

#include <unordered_map>

namespace pyxel {

class InputState {
public:
    void reset();

    // Events are stamped with the frame that will see them.
    void key_down(int key, long frame);
    void key_up(int key, long frame);
    // Forgets a key (the quit key, once it has acted).
    void clear_key(int key);
    void set_mouse(int x, int y) {
        mouse_x_ = x;
        mouse_y_ = y;
    }

    [[nodiscard]] bool held(int key, long frame) const;
    [[nodiscard]] bool pressed(int key, long frame) const;
    [[nodiscard]] int mouse_x() const { return mouse_x_; }
    [[nodiscard]] int mouse_y() const { return mouse_y_; }

private:
    enum class Change {
        Pressed,
        Released,
        PressedAndReleased,  // a tap inside one frame
        ReleasedAndPressed,  // let go and pressed again inside one frame
    };
    struct KeyState {
        long frame = 0;
        Change change = Change::Released;
    };
    std::unordered_map<int, KeyState> keys_;
    int mouse_x_ = 0;
    int mouse_y_ = 0;
};

}  // namespace pyxel

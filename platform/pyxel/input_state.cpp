/*
 * Records, for each key, the frame of its last change and what kind of change it was, so that
 * held() and pressed() can answer for a given frame. A down and an up in the same frame are merged
 * into PressedAndReleased, so the key still counts as pressed and held in that frame. A key that
 * has never been seen is absent from the map and reads as not held.
 */
#include "platform/pyxel/input_state.hpp"

namespace pyxel {

void InputState::reset() {
    keys_.clear();
    mouse_x_ = 0;
    mouse_y_ = 0;
}

void InputState::key_down(int key, long frame) {
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        keys_[key] = {frame, Change::Pressed};
        return;
    }
    KeyState& state = it->second;
    // A key marked PressedAndReleased may be pressed again. In the same frame this falls to the
    // else branch and sets Pressed.
    if (held(key, frame) && state.change != Change::PressedAndReleased) {
        return;  // already down: a second down edge without an up is not a new press
    }
    if (state.frame == frame && state.change == Change::Released) {
        state.change = Change::ReleasedAndPressed;
    } else {
        state = {frame, Change::Pressed};
    }
}

void InputState::key_up(int key, long frame) {
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        return;
    }
    KeyState& state = it->second;
    if (state.change == Change::Released || state.change == Change::PressedAndReleased) {
        return;  // not down
    }
    if (state.frame == frame && state.change == Change::Pressed) {
        state.change = Change::PressedAndReleased;
    } else {
        state = {frame, Change::Released};
    }
}

void InputState::clear_key(int key) { keys_.erase(key); }

// PressedAndReleased counts as held only in the frame in which it happened.
bool InputState::held(int key, long frame) const {
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        return false;
    }
    switch (it->second.change) {
        case Change::Pressed:
        case Change::ReleasedAndPressed:
            return true;
        case Change::PressedAndReleased:
            return it->second.frame == frame;
        case Change::Released:
            return false;
    }
    return false;
}

// Any change recorded for this frame other than Released counts as a press, including
// ReleasedAndPressed.
bool InputState::pressed(int key, long frame) const {
    const auto it = keys_.find(key);
    return it != keys_.end() && it->second.frame == frame && it->second.change != Change::Released;
}

}  // namespace pyxel

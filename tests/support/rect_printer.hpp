#pragma once
// How GoogleTest shows a Rect in a failure: as a rectangle, not as its bytes. GoogleTest finds
// PrintTo in the type's namespace; every test that compares Rects includes this, so that all of
// a test program prints them alike.

#include <ostream>

#include "platform/pyxel/rect.hpp"

namespace pyxel {

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << r.w << "x" << r.h << " at (" << r.x << ", " << r.y << ")";
}

}  // namespace pyxel

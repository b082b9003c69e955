/*
 * Turns a blit request into a plan that is already clipped to the destination and source
 * rectangles. plan_plain_blt cuts each axis with cut_axis and returns start corners, step signs
 * and an extent. plan_blt returns centres, flip signs, an exact cosine and sine from angle_of, a
 * destination box bounded by the turned and scaled block, and the source block clipped to the
 * source rectangle. A negative w or h flips that axis, and a request that covers nothing returns
 * the plan as it was default-constructed.
 */
#include "platform/pyxel/blt_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace pyxel {

namespace {

// The offsets i in [0, size) of one axis whose destination pos + i lies in [dst_lo, dst_hi)
// and whose source pixel lies in [src_lo, src_hi).
struct AxisCut {
    long long first = 0;
    long long end = 0;
    long long dst = 0;
    long long src = 0;
};

AxisCut cut_axis(long long dst_lo, long long dst_hi, long long src_lo, long long src_hi,
                 long long pos, long long origin, long long size, bool flip) {
    AxisCut cut;
    // With a flip, offset i reads source pixel origin + size - 1 - i, so the source limits
    // reverse. Example without a flip: dst [0,10), src [0,16), pos -3, origin 2, size 8 gives
    // first = max(0, 3, -2) = 3 and end = min(8, 13, 14) = 8, so dst = 0 and src = 5.
    cut.first = std::max({0LL, dst_lo - pos, flip ? origin + size - src_hi : src_lo - origin});
    cut.end = std::min({size, dst_hi - pos, flip ? origin + size - src_lo : src_hi - origin});
    cut.dst = pos + cut.first;
    cut.src = flip ? origin + size - 1 - cut.first : origin + cut.first;
    return cut;
}

// cos and sin of an angle in degrees, exact for whole quarter turns so that they map the pixel
// grid onto itself without rounding noise.
void angle_of(double degrees, double& c, double& s) {
    const double quarters = degrees / 90.0;
    // The 1e15 bound keeps the cast to long long exact.
    if (quarters == std::floor(quarters) && std::abs(quarters) < 1e15) {
        static constexpr double COS[] = {1.0, 0.0, -1.0, 0.0};
        static constexpr double SIN[] = {0.0, 1.0, 0.0, -1.0};
        // The double modulo maps negative turns into 0..3; -90 degrees gives quarters -1 and k 3,
        // which is cos 0 and sin -1.
        const auto k = static_cast<std::size_t>(((static_cast<long long>(quarters) % 4) + 4) % 4);
        c = COS[k];
        s = SIN[k];
        return;
    }
    const double radians = degrees * std::numbers::pi / 180.0;
    c = std::cos(radians);
    s = std::sin(radians);
}

int clamp_to_int(double value, int lo, int hi) {
    // A NaN fails both tests and yields lo.
    if (!(value > lo)) {
        return lo;
    }
    if (!(value < hi)) {
        return hi;
    }
    return static_cast<int>(value);
}

}  // namespace

int round_coord(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The value is clamped before rounding so the int cast cannot overflow.
    return static_cast<int>(std::round(std::clamp(value, -COORD_LIMIT, COORD_LIMIT)));
}

PlainBlt plan_plain_blt(Rect dst, Rect src, int x, int y, int u, int v, int w, int h) {
    const long long width = std::llabs(w);
    const long long height = std::llabs(h);
    // Edges are summed in long long so x + w cannot overflow int.
    const AxisCut cx = cut_axis(dst.x, static_cast<long long>(dst.x) + dst.w, src.x,
                                static_cast<long long>(src.x) + src.w, x, u, width, w < 0);
    const AxisCut cy = cut_axis(dst.y, static_cast<long long>(dst.y) + dst.h, src.y,
                                static_cast<long long>(src.y) + src.h, y, v, height, h < 0);
    PlainBlt plan;
    // Any empty axis leaves the plan untouched.
    if (cx.end <= cx.first || cy.end <= cy.first) {
        return plan;
    }
    plan.dst_x = static_cast<int>(cx.dst);
    plan.dst_y = static_cast<int>(cy.dst);
    plan.src_x = static_cast<int>(cx.src);
    plan.src_y = static_cast<int>(cy.src);
    plan.step_x = w < 0 ? -1 : 1;
    plan.step_y = h < 0 ? -1 : 1;
    plan.width = static_cast<int>(cx.end - cx.first);
    plan.height = static_cast<int>(cy.end - cy.first);
    return plan;
}

BltPlan plan_blt(Rect dst, Rect src, int x, int y, int u, int v, int w, int h, double rotate,
                 double scale) {
    BltPlan plan;
    const int width = std::abs(w);
    const int height = std::abs(h);
    // NaN and too-small scales fail the second scale test, and zero-size blocks are rejected here
    // too.
    if (width == 0 || height == 0 || !std::isfinite(scale) || !(scale >= MIN_SCALE) ||
        !std::isfinite(rotate)) {
        return plan;
    }
    // The centre sits on a half pixel for even sizes: width 8 gives 3.5, between columns 3 and 4.
    const double hw = (width - 1) / 2.0;
    const double hh = (height - 1) / 2.0;
    plan.dst_cx = x + hw;
    plan.dst_cy = y + hh;
    plan.src_cx = u + hw;
    plan.src_cy = v + hh;
    plan.flip_x = w < 0 ? -1.0 : 1.0;
    plan.flip_y = h < 0 ? -1.0 : 1.0;
    angle_of(rotate, plan.cos_a, plan.sin_a);
    plan.scale = scale;

    // Half-size of the box that holds the turned and scaled block, with a pixel to spare.
    const double ac = std::abs(plan.cos_a);
    const double as = std::abs(plan.sin_a);
    // The half-extent of a rotated rectangle is hw*|cos| + hh*|sin|; the extra 1.0 is the pixel to
    // spare.
    const double half_w = (hw * ac + hh * as + 1.0) * scale;
    const double half_h = (hw * as + hh * ac + 1.0) * scale;
    const int x0 = clamp_to_int(std::floor(plan.dst_cx - half_w), dst.x, dst.x + dst.w);
    // The +1 makes x1 an exclusive end after the ceiling.
    const int x1 = clamp_to_int(std::ceil(plan.dst_cx + half_w) + 1.0, dst.x, dst.x + dst.w);
    const int y0 = clamp_to_int(std::floor(plan.dst_cy - half_h), dst.y, dst.y + dst.h);
    const int y1 = clamp_to_int(std::ceil(plan.dst_cy + half_h) + 1.0, dst.y, dst.y + dst.h);

    const long long bx0 = std::max<long long>(u, src.x);
    const long long bx1 = std::min<long long>(static_cast<long long>(u) + width,
                                              static_cast<long long>(src.x) + src.w);
    const long long by0 = std::max<long long>(v, src.y);
    const long long by1 = std::min<long long>(static_cast<long long>(v) + height,
                                              static_cast<long long>(src.y) + src.h);
    // The destination box is set only when some source pixel lies inside src.
    if (bx1 <= bx0 || by1 <= by0) {
        return plan;
    }
    plan.block = {static_cast<int>(bx0), static_cast<int>(by0), static_cast<int>(bx1 - bx0),
                  static_cast<int>(by1 - by0)};
    plan.box = {x0, y0, x1 - x0, y1 - y0};
    return plan;
}

}  // namespace pyxel

#include "pyxel_ui/models/entity.hpp"

#include <cmath>
#include <cstdint>

namespace quenmoor {

void Entity::update_position(double new_x, double new_y) {
    x = new_x;
    y = new_y;
}

void Entity::update_scale(double new_scale) { scale = new_scale; }

void Entity::update_rotation(double new_rotation) { rotation = new_rotation; }

namespace {

// -1, 0 or 1 as i is below, equal to or above d, exactly; d is not a NaN.
int compare(std::int64_t i, double d) {
    constexpr double two_63 = 9223372036854775808.0;
    if (d >= two_63) return -1;
    if (d < -two_63) return 1;
    const double whole = std::floor(d);
    const auto w = static_cast<std::int64_t>(whole);
    if (i != w) return i < w ? -1 : 1;
    return whole == d ? 0 : -1;
}

// -1, 0 or 1 as a is below, equal to or above b; both integers or non-NaN floats.
int compare(const FieldValue& a, const FieldValue& b) {
    if (a.is_int() && b.is_int()) return a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int() ? 1 : 0;
    if (a.is_int()) return compare(a.as_int(), b.as_double());
    if (b.is_int()) return -compare(b.as_int(), a.as_double());
    return a.as_double() < b.as_double() ? -1 : a.as_double() > b.as_double() ? 1 : 0;
}

}  // namespace

bool is_drawn(const Entity& entity) {
    const FieldValue& p = entity.priority;
    if (p.is_int()) return p.as_int() >= 0;
    return p.is_float() && p.as_double() >= 0.0;
}

bool drawn_before(const Entity& a, const Entity& b) { return compare(a.priority, b.priority) < 0; }

}  // namespace quenmoor

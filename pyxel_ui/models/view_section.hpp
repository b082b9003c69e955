#pragma once
// The section protocol: every part of the window is a rectangle that clears and paints itself
// on request. draw() paints fully, redraw() repaints cheaply; an inactive section touches
// nothing, an active one that is not drawable shows a blank colour-0 block.

#include "pyxel_ui/models/view_params.hpp"
#include "pyxel_ui/utils.hpp"

namespace quenmoor {

class PixelFont;

// Abstract: a kind supplies _draw() and may replace _redraw(). Sections are owned by
// std::shared_ptr (the view manager keeps old screens' sections alive); they are not copied.
class ViewSection {
public:
    // font is the shared renderer, not owned; it outlives every section.
    ViewSection(PixelFont* font, PixelPos start_pos, PixelPos bounding_coordinate);
    explicit ViewSection(const ViewParams& params);
    virtual ~ViewSection() = default;
    ViewSection(const ViewSection&) = delete;
    ViewSection& operator=(const ViewSection&) = delete;

    // Fills start_pos (inclusive) to end_pos (exclusive) with colour 0, if active.
    void clear_bounds();
    // Inactive: nothing. Otherwise clear, then _draw() if drawable.
    void draw();
    // Inactive: nothing. Otherwise clear, then _redraw() if drawable.
    void redraw();

    [[nodiscard]] int width() const noexcept { return end_pos.x - start_pos.x; }
    [[nodiscard]] int height() const noexcept { return end_pos.y - start_pos.y; }

    PixelFont* font;
    PixelPos start_pos;
    PixelPos bounding_coordinate;  // exclusive corner
    PixelPos end_pos;              // the same corner; what the protocol and hit tests read
    bool drawable = false;
    bool active = true;
    int font_color = 7;

protected:
    // The kind's cheap repaint, called only by redraw(); by default the full paint.
    virtual void _redraw();
    // The kind's full paint of its content, called only by draw().
    virtual void _draw() = 0;
};

// The blank strips around a framed section: a colour-0 block whether drawable or not.
class BorderView final : public ViewSection {
public:
    BorderView(PixelFont* font, PixelPos start_pos, PixelPos bounding_coordinate);
    explicit BorderView(const ViewParams& params);

protected:
    void _draw() override;
};

}  // namespace quenmoor

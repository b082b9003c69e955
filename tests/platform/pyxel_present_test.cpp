// What reaches the window: which rows a frame changed, what presenting it takes, the row
// converter, the letterbox and its mouse mapping, which renderer draws the window, and what
// counts as a graphics device.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pyxel/letterbox.hpp"
#include "platform/pyxel/palette.hpp"
#include "platform/pyxel/render_choice.hpp"
#include "platform/pyxel/shown_screen.hpp"
#include "tests/support/rect_printer.hpp"

namespace pyxel {
namespace {

constexpr int W = 5;
constexpr int H = 6;

std::vector<std::uint8_t> blank() { return std::vector<std::uint8_t>(W * H, 0); }

TEST(ChangedRows, SpanTheFirstToTheLastDifferingRow) {
    struct Case {
        std::vector<int> changed_pixels;  // y * W + x
        RowRange rows;
    };
    const Case cases[] = {
        {{}, {}},
        {{0}, {0, 1}},
        {{W * H - 1}, {H - 1, H}},
        {{2 * W + 4}, {2, 3}},
        {{1 * W, 4 * W + 2}, {1, 5}},  // the rows between count too
        {{0, W * H - 1}, {0, H}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> after = blank();
        for (int i : c.changed_pixels) after[static_cast<std::size_t>(i)] = 7;
        EXPECT_EQ(changed_rows(blank().data(), after.data(), W, H), c.rows) << c.changed_pixels.size();
    }
}

TEST(ShownScreen, PresentsOnlyWhatChangedOrWhatTheWindowLost) {
    ShownScreen shown(W, H);
    std::vector<std::uint8_t> screen = blank();
    struct Step {
        int pixel;  // -1: none written
        std::uint8_t value;
        bool window_lost;
        RowRange upload;
        bool present;
    };
    const Step steps[] = {
        {-1, 0, false, {0, H}, true},  // the first frame shows everything
        {-1, 0, false, {}, false},     // a still screen: nothing at all
        {3 * W + 1, 4, false, {3, 4}, true},
        {3 * W + 1, 4, false, {}, false},  // the same value written again is no change
        {-1, 0, true, {}, true},           // exposed: drawn again from what was uploaded
        {-1, 0, false, {}, false},
        {0, 9, true, {0, 1}, true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        if (s.pixel >= 0) screen[static_cast<std::size_t>(s.pixel)] = s.value;
        if (s.window_lost) shown.window_lost();
        const ShownScreen::Update u = shown.update_for(screen.data());
        EXPECT_EQ(u.upload, s.upload);
        EXPECT_EQ(u.present, s.present);
    }
}

TEST(RowsToRgb, ConvertsOnlyTheRangeIntoPitchedRows) {
    std::vector<std::uint8_t> screen = blank();
    for (int x = 0; x < W; ++x) {
        screen[static_cast<std::size_t>(2 * W + x)] = static_cast<std::uint8_t>(x + 1);
        screen[static_cast<std::size_t>(3 * W + x)] = x == 0 ? 255 : 8;  // outside the palette: black
    }
    constexpr int pitch = (W + 2) * 4;  // two words of padding after each row
    std::vector<std::uint32_t> out(2 * (W + 2), 0xDEADBEEF);
    rows_to_rgb(screen.data(), W, 2, 4, reinterpret_cast<std::uint8_t*>(out.data()), pitch);
    const std::vector<std::uint32_t> expected = {
        DEFAULT_PALETTE[1], DEFAULT_PALETTE[2], DEFAULT_PALETTE[3], DEFAULT_PALETTE[4],
        DEFAULT_PALETTE[5], 0xDEADBEEF, 0xDEADBEEF,
        0x000000, DEFAULT_PALETTE[8], DEFAULT_PALETTE[8], DEFAULT_PALETTE[8],
        DEFAULT_PALETTE[8], 0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(out, expected);
}

// A failing comparison shows a rectangle as one.
TEST(Printers, ARectReadsAsARectangle) {
    EXPECT_EQ(testing::PrintToString(Rect{140, -3, 720, 820}), "720x820 at (140, -3)");
}

TEST(Letterbox, FitsCentresAndMapsWindowPixelsBack) {
    struct Case {
        int area_w, area_h;
        Rect target;
        int window_x, window_y;
        ScreenPoint point;
    };
    // A 720 x 820 screen.
    const Case cases[] = {
        {720, 820, {0, 0, 720, 820}, 719, 819, {719, 819}},
        {1440, 1640, {0, 0, 1440, 1640}, 1439, 3, {719, 1}},
        {1000, 820, {140, 0, 720, 820}, 139, 0, {-1, 0}},         // on the left border
        {1000, 820, {140, 0, 720, 820}, 860, 400, {720, 400}},    // on the right border
        {720, 1000, {0, 90, 720, 820}, 0, 90, {0, 0}},
        {360, 410, {0, 0, 360, 410}, 359, 409, {719, 819}},       // half size: the pixel under the centre
        {674, 768, {0, 0, 674, 768}, 337, 384, {360, 410}},       // a fractional scale
        {674, 768, {0, 0, 674, 768}, 0, 0, {0, 0}},               // its first pixels
        {674, 768, {0, 0, 674, 768}, 673, 767, {719, 819}},       // and its last
        {674, 768, {0, 0, 674, 768}, 674, 768, {720, 820}},       // just outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area_w << " x " << c.area_h);
        const Viewport v = fit(720, 820, c.area_w, c.area_h);
        const Rect t = target_rect(720, 820, v);
        EXPECT_EQ(t, c.target);
        const ScreenPoint p = to_screen(c.window_x, c.window_y, t, 720, 820);
        EXPECT_EQ(p.x, c.point.x);
        EXPECT_EQ(p.y, c.point.y);
    }
}

TEST(Letterbox, AtAWholeScaleEveryWindowPixelMapsToTheScreenPixelDrawnThere) {
    for (int scale = 1; scale <= 3; ++scale) {
        // A wider window: the screen is letterboxed left and right.
        const Viewport v = fit(72, 82, 72 * scale + 20, 82 * scale);
        const Rect t = target_rect(72, 82, v);
        for (int wx = t.x; wx < t.x + t.w; ++wx) {
            ASSERT_EQ(to_screen(wx, 0, t, 72, 82).x, (wx - t.x) / scale) << scale << " " << wx;
        }
        for (int wy = 0; wy < t.h; ++wy) {
            ASSERT_EQ(to_screen(t.x, wy, t, 72, 82).y, wy / scale) << scale << " " << wy;
        }
    }
}

// SDL_RENDER_DRIVER decides when it names a driver; unset or empty (as SDL treats it), the
// graphics device does.
TEST(RenderChoice, TheAskedDriverDecidesElseTheGraphicsDevice) {
    using enum RendererKind;
    struct Case {
        std::optional<std::string_view> asked;
        bool device;
        RendererKind kind;
    };
    const Case cases[] = {
        {std::nullopt, true, accelerated},
        {std::nullopt, false, software},
        {"", true, accelerated},
        {"", false, software},
        {"software", true, software},
        {"SOFTWARE", true, software},  // SDL matches driver names in any case
        {"opengl", false, accelerated},
        {"opengles2", true, accelerated},
        {"softwarex", false, accelerated},  // a name of its own, left to SDL
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_renderer(c.asked, c.device), c.kind)
            << (c.asked ? "\"" + std::string(*c.asked) + "\"" : std::string("unset")) << ", device "
            << c.device;
    }
}

// A device folder is asked for DRM nodes (render or card) and NVIDIA's nodes; anything else there,
// or no dri folder at all, is no graphics device.
TEST(RenderChoice, AGraphicsDeviceIsADrmOrNvidiaNode) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "quenmoor_dev_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dev = pattern;
    const auto touch = [&](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream{file};
    };
    EXPECT_FALSE(has_gpu_device(dev / "absent"));
    touch(dev / "null");
    touch(dev / "tty0");
    fs::create_directory(dev / "dri");
    EXPECT_FALSE(has_gpu_device(dev));
    touch(dev / "dri" / "by-path");
    EXPECT_FALSE(has_gpu_device(dev));

    const fs::path found[] = {dev / "dri" / "renderD128", dev / "dri" / "card0", dev / "nvidia0"};
    for (const fs::path& node : found) {
        touch(node);
        EXPECT_TRUE(has_gpu_device(dev)) << node;
        fs::remove(node);
    }
    fs::remove_all(dev);
}

}  // namespace
}  // namespace pyxel

// Renders the art of the resource file into one PNG so anyone can look at it:
//   sprite_sheet [resource] [art folder] [output]
//   (defaults: pyxel_ui/assets/my_resource.pyxres, tools/art, docs/art-sheet.png)
// Every sprite appears at 4x, 1x, half size, 40 pixels on a floor tile and turned 30 degrees;
// every tile at 2x and 1x; and a small map shows the floors and walls together.
// Pictures are read back from the resource file and drawn with the engine's own canvas - its
// blt with rotation and scaling, its rectangles and its built-in font - in the game's palette,
// so the sheet shows what the game draws. The art folder only supplies names and rectangles.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/pyxel/builtin_font.hpp"
#include "platform/pyxel/canvas.hpp"
#include "platform/pyxel/palette.hpp"
#include "platform/pyxel/png_writer.hpp"
#include "platform/pyxel/resource.hpp"
#include "tools/art_lib/art_sources.hpp"

namespace {

using pyxel::Canvas;
using quenmoor::art::Picture;

// The backdrop between the cells: a value outside the game palette, which no drawing writes,
// shown in a grey of its own.
constexpr std::uint8_t kBackdrop = pyxel::NUM_COLORS;
constexpr std::uint32_t kBackdropRgb = 0x303438;
constexpr int kLabelColour = 7;
constexpr int kLabelRow = pyxel::FONT_HEIGHT + 4;  // a label line and the gap below it

// Draws a picture scaled by `scale` with the top-left of its scaled box at (x, y), turned by
// `degrees` about its centre, colour 0 transparent: the engine scales and turns about the
// centre of the block placed at its position, so the block is placed where that centre falls.
void draw(Canvas& sheet, const std::vector<Canvas>& banks, const Picture& p, int x, int y,
          double scale, double degrees = 0.0) {
    const auto placed = [scale](int at, int size) {
        return at + static_cast<int>(std::lround((size * scale - size) / 2.0));
    };
    sheet.blit(placed(x, p.w), placed(y, p.h), banks[static_cast<std::size_t>(p.bank)], p.u, p.v,
               p.w, p.h, 0, degrees, scale);
}

bool is_sprite(const Picture& p) { return p.file.rfind("sprites/", 0) == 0; }

std::string short_name(const std::string& name) {
    const std::string prefix = "dungeon_floor_";
    if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size()) return name.substr(prefix.size());
    if (name.rfind("dungeon_", 0) == 0) return name.substr(8);
    return name;
}

// One sprite: name, 4x, and the small views the game uses (32, 16 and 40 pixels, and turned).
int sprite_cell(Canvas& sheet, const std::vector<Canvas>& banks, const Picture& p, const Picture& floor, int x,
                int y) {
    sheet.draw_text(x, y, p.name, kLabelColour);
    const int top = y + kLabelRow;
    sheet.fill_rect(x, top, 4 * p.w, 4 * p.h, 0);
    draw(sheet, banks, p, x, top, 4.0);
    const int sx = x + 4 * p.w + 6;
    const double unit = 32.0 / p.w;  // the knight is twice the size of the others
    sheet.fill_rect(sx, top, 32, 32, 0);
    draw(sheet, banks, p, sx, top, unit);
    sheet.fill_rect(sx + 8, top + 38, 16, 16, 0);
    draw(sheet, banks, p, sx + 8, top + 38, unit * 0.5);
    draw(sheet, banks, floor, sx + 38, top, 40.0 / floor.w);
    draw(sheet, banks, p, sx + 38, top, unit * 1.25);
    sheet.fill_rect(sx + 42, top + 46, 32, 32, 0);
    draw(sheet, banks, p, sx + 42, top + 46, unit, 30.0);
    return 4 * p.w + 6 + 80;
}

// A few rows of floor cells as the map shows them: 32-pixel cells, each outlined in colour 0 on
// its own edge pixels, with wall strips just outside the edges of the room.
void map_patch(Canvas& sheet, const std::vector<Canvas>& banks, const std::vector<const Picture*>& floors,
               const Picture& wall_ew, const Picture& wall_ns, const std::vector<const Picture*>& guests, int x,
               int y) {
    constexpr int kCols = 8;
    constexpr int kRows = 4;
    constexpr int kPitch = 32;
    sheet.fill_rect(x - 8, y - 8, kCols * kPitch + 14, kRows * kPitch + 14, 0);
    unsigned seed = 7;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            seed = seed * 1103515245u + 12345u;
            const Picture& tile = *floors[(seed >> 16) % floors.size()];
            const int cx = x + c * kPitch;
            const int cy = y + r * kPitch;
            draw(sheet, banks, tile, cx, cy, 1.0);
            sheet.draw_rect_border(cx, cy, 32, 32, 0);
        }
    }
    for (int c = 0; c < kCols; ++c) {
        draw(sheet, banks, wall_ew, x + c * kPitch, y - 4, 1.0);
        draw(sheet, banks, wall_ew, x + c * kPitch, y + (kRows - 1) * kPitch + 32, 1.0);
    }
    for (int r = 0; r < kRows; ++r) {
        draw(sheet, banks, wall_ns, x - 4, y + r * kPitch, 1.0);
        draw(sheet, banks, wall_ns, x + (kCols - 1) * kPitch + 32, y + r * kPitch, 1.0);
    }
    for (std::size_t i = 0; i < guests.size() && i < static_cast<std::size_t>(kCols * kRows); ++i) {
        const Picture& g = *guests[i];
        const int c = static_cast<int>(i * 3 % kCols);
        const int r = static_cast<int>(i * 3 / kCols % kRows);
        draw(sheet, banks, g, x + c * kPitch, y + r * kPitch, 32.0 / g.w);
    }
}

void render(const std::string& resource, const std::string& folder, const std::string& output) {
    const quenmoor::art::ArtSet art = quenmoor::art::load_art(folder);
    const std::vector<pyxel::ImageData> images = pyxel::read_resource_images(resource);
    if (images.size() != 3) throw std::runtime_error(resource + " does not hold three image banks");
    std::vector<Canvas> banks;
    for (const pyxel::ImageData& image : images) {
        banks.emplace_back(pyxel::IMAGE_SIZE, pyxel::IMAGE_SIZE);
        banks.back().replace_pixels(image.pixels, image.width, image.height);
    }

    std::vector<const Picture*> sprites;
    std::vector<const Picture*> tiles;
    std::vector<const Picture*> floors;
    const Picture* wall_ew = nullptr;
    const Picture* wall_ns = nullptr;
    for (const Picture& p : art.pictures) {
        (is_sprite(p) ? sprites : tiles).push_back(&p);
        if (p.name.rfind("dungeon_floor_cracked_", 0) == 0) floors.push_back(&p);
        if (p.name == "new_wall_ew") wall_ew = &p;
        if (p.name == "new_wall_ns") wall_ns = &p;
    }
    if (floors.empty() || wall_ew == nullptr || wall_ns == nullptr) {
        throw std::runtime_error("the art folder lacks the cracked floors or the wall strips");
    }
    // Tiles in natural order (cracked_2 before cracked_10).
    const auto natural = [](const Picture* a, const Picture* b) {
        const auto split = [](const std::string& s) {
            std::size_t cut = s.size();
            while (cut > 0 && std::isdigit(static_cast<unsigned char>(s[cut - 1])) != 0) --cut;
            return std::make_pair(s.substr(0, cut), cut < s.size() ? std::stoi(s.substr(cut)) : -1);
        };
        return split(a->name) < split(b->name);
    };
    std::stable_sort(tiles.begin(), tiles.end(), natural);
    // The knight (the one large sprite) first, then the others as the files sort.
    std::stable_sort(sprites.begin(), sprites.end(), [](const Picture* a, const Picture* b) { return a->w > b->w; });

    constexpr int kMargin = 12;
    constexpr int kWidth = 4 * 220 + kMargin;
    constexpr int kSpriteRow = kLabelRow + 128 + 14;
    constexpr int kTileRow = kLabelRow + 64 + 14;
    const int sprite_rows = (static_cast<int>(sprites.size()) - 1 + 3) / 4;
    const int tile_rows = (static_cast<int>(tiles.size()) + 7) / 8;
    const int height =
        kMargin + kLabelRow + 256 + 16 + sprite_rows * kSpriteRow + 10 + tile_rows * kTileRow + kMargin;
    Canvas sheet(kWidth, height);
    sheet.replace_pixels(std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(height),
                                                   kBackdrop),
                         kWidth, height);

    int y = kMargin;
    int x = kMargin;
    const std::size_t first_small = !sprites.empty() && sprites.front()->w > 32 ? 1 : 0;
    if (first_small == 1) {
        const int used = sprite_cell(sheet, banks, *sprites.front(), *floors.front(), x, y);
        std::vector<const Picture*> guests(sprites.begin() + 1, sprites.begin() + std::min<std::ptrdiff_t>(8, static_cast<std::ptrdiff_t>(sprites.size())));
        sheet.draw_text(x + used + 10, y, "map: floors, walls, sprites", kLabelColour);
        map_patch(sheet, banks, floors, *wall_ew, *wall_ns, guests, x + used + 22, y + 30);
        y += kLabelRow + 256 + 16;
    }
    for (std::size_t i = first_small; i < sprites.size(); ++i) {
        const auto k = static_cast<int>(i - first_small);
        sprite_cell(sheet, banks, *sprites[i], *floors.front(), kMargin + (k % 4) * 220, y + (k / 4) * kSpriteRow);
    }
    y += sprite_rows * kSpriteRow + 10;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Picture& t = *tiles[i];
        const int tx = kMargin + static_cast<int>(i % 8) * 110;
        const int ty = y + static_cast<int>(i / 8) * kTileRow;
        sheet.draw_text(tx, ty, short_name(t.name), kLabelColour);
        draw(sheet, banks, t, tx, ty + kLabelRow, 2.0);
        draw(sheet, banks, t, tx + 2 * t.w + 4, ty + kLabelRow, 1.0);
    }

    std::vector<std::uint32_t> rgb;
    rgb.reserve(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < kWidth; ++col) {
            const int index = sheet.get_pixel(col, row);
            rgb.push_back(index == kBackdrop ? kBackdropRgb : pyxel::RGB_TABLE[static_cast<std::size_t>(index)]);
        }
    }
    pyxel::write_png(output, kWidth, height, rgb.data());
    std::printf("%s: %zu sprites, %zu tiles\n", output.c_str(), sprites.size(), tiles.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4) {
        std::fprintf(stderr, "usage: sprite_sheet [resource] [art folder] [output .png]\n");
        return 2;
    }
    try {
        render(argc > 1 ? argv[1] : "pyxel_ui/assets/my_resource.pyxres", argc > 2 ? argv[2] : "tools/art",
               argc > 3 ? argv[3] : "docs/art-sheet.png");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sprite_sheet: %s\n", error.what());
        return 1;
    }
    return 0;
}

// Renders the art of the resource file into one PNG so anyone can look at it:
//   sprite_sheet [resource] [art folder] [output]
//   (defaults: pyxel_ui/assets/my_resource.pyxres, tools/art, docs/art-sheet.png)
// Every sprite appears at 4x, 1x, half size, 40 pixels on a floor tile and turned 30 degrees;
// every tile at 2x and 1x; and a small map shows the floors and walls together.
// Pictures are read back from the resource file, so the sheet shows what the game loads;
// the art folder only supplies names, rectangles and the palette.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/pyxel/png_writer.hpp"
#include "platform/pyxel/resource.hpp"
#include "tools/art_lib/art_sources.hpp"

namespace {

using quenmoor::art::Picture;

constexpr std::uint8_t kSheetColour = 16;  // backdrop between the cells (outside the game palette)
constexpr std::uint8_t kLabelColour = 7;
constexpr const char* kFontPath = "pyxel_ui/assets/Press_Start_2P/PressStart2P-Regular.ttf";

class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), kSheetColour) {}

    void set(int x, int y, std::uint8_t colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[static_cast<std::size_t>(y * width_ + x)] = colour;
    }
    void fill(int x, int y, int w, int h, std::uint8_t colour) {
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) set(x + i, y + j, colour);
        }
    }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// Draws a bank rectangle with its top-left at (x, y), `size` pixels wide (height in proportion),
// turned by `degrees` about its centre; nearest sampling, colour 0 transparent.
void draw(Canvas& canvas, const pyxel::ImageData& bank, const Picture& p, int x, int y, double scale,
          double degrees = 0.0) {
    const double cx = x + p.w * scale / 2.0;
    const double cy = y + p.h * scale / 2.0;
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const int reach = static_cast<int>(std::ceil(std::max(p.w, p.h) * scale * 0.75)) + 1;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const double ox = std::floor(cx) + dx + 0.5 - cx;
            const double oy = std::floor(cy) + dy + 0.5 - cy;
            // Positive angles turn counter-clockwise on screen (y down), as the engine does.
            const double sx = (ox * c - oy * s) / scale + p.w / 2.0;
            const double sy = (ox * s + oy * c) / scale + p.h / 2.0;
            if (sx < 0 || sy < 0 || sx >= p.w || sy >= p.h) continue;
            const int u = p.u + static_cast<int>(sx);
            const int v = p.v + static_cast<int>(sy);
            const std::uint8_t value = bank.pixels[static_cast<std::size_t>(v * bank.width + u)];
            if (value != 0) canvas.set(static_cast<int>(std::floor(cx)) + dx, static_cast<int>(std::floor(cy)) + dy, value);
        }
    }
}

class Labeller {
public:
    Labeller() {
        if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, kFontPath, 0, &face_) != 0 ||
            FT_Set_Pixel_Sizes(face_, 0, 8) != 0) {
            throw std::runtime_error(std::string("cannot open the font ") + kFontPath);
        }
    }
    ~Labeller() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    Labeller(const Labeller&) = delete;
    Labeller& operator=(const Labeller&) = delete;

    // Text with its top at y; returns the width drawn.
    int text(Canvas& canvas, int x, int y, const std::string& s, std::uint8_t colour) {
        int pen = x;
        for (unsigned char ch : s) {
            if (FT_Load_Char(face_, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
            const FT_GlyphSlot g = face_->glyph;
            const int top = y + 7 - g->bitmap_top;
            for (unsigned r = 0; r < g->bitmap.rows; ++r) {
                const unsigned char* row = g->bitmap.buffer + static_cast<std::ptrdiff_t>(r) * g->bitmap.pitch;
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    if ((row[col / 8] >> (7 - col % 8)) & 1) {
                        canvas.set(pen + g->bitmap_left + static_cast<int>(col), top + static_cast<int>(r), colour);
                    }
                }
            }
            pen += static_cast<int>(g->advance.x >> 6);
        }
        return pen - x;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

bool is_sprite(const Picture& p) { return p.file.rfind("sprites/", 0) == 0; }

std::string short_name(const std::string& name) {
    const std::string prefix = "dungeon_floor_";
    if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size()) return name.substr(prefix.size());
    if (name.rfind("dungeon_", 0) == 0) return name.substr(8);
    return name;
}

// One sprite: name, 4x, and the small views the game uses (32, 16 and 40 pixels, and turned).
int sprite_cell(Canvas& canvas, Labeller& labels, const std::vector<pyxel::ImageData>& banks, const Picture& p,
                const Picture& floor, int x, int y) {
    const auto& bank = banks[static_cast<std::size_t>(p.bank)];
    labels.text(canvas, x, y, p.name, kLabelColour);
    const int top = y + 11;
    canvas.fill(x, top, 4 * p.w, 4 * p.h, 0);
    draw(canvas, bank, p, x, top, 4.0);
    const int sx = x + 4 * p.w + 6;
    const double unit = 32.0 / p.w;  // the knight is twice the size of the others
    canvas.fill(sx, top, 32, 32, 0);
    draw(canvas, bank, p, sx, top, unit);
    canvas.fill(sx + 8, top + 38, 16, 16, 0);
    draw(canvas, bank, p, sx + 8, top + 38, unit * 0.5);
    draw(canvas, banks[static_cast<std::size_t>(floor.bank)], floor, sx + 38, top, 40.0 / 32.0);
    draw(canvas, bank, p, sx + 38, top, unit * 1.25);
    canvas.fill(sx + 42, top + 46, 32, 32, 0);
    draw(canvas, bank, p, sx + 42, top + 46, unit, 30.0);
    return 4 * p.w + 6 + 80;
}

// A few rows of floor cells as the map shows them: 32-pixel cells, each outlined in colour 0 on
// its own edge pixels, with wall strips just outside the edges of the room.
void map_patch(Canvas& canvas, const std::vector<pyxel::ImageData>& banks, const std::vector<const Picture*>& floors,
               const Picture& wall_ew, const Picture& wall_ns, const std::vector<const Picture*>& guests, int x, int y) {
    constexpr int kCols = 8;
    constexpr int kRows = 4;
    constexpr int kPitch = 32;
    canvas.fill(x - 8, y - 8, kCols * kPitch + 14, kRows * kPitch + 14, 0);
    unsigned seed = 7;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            seed = seed * 1103515245u + 12345u;
            const Picture& tile = *floors[(seed >> 16) % floors.size()];
            const int cx = x + c * kPitch;
            const int cy = y + r * kPitch;
            draw(canvas, banks[static_cast<std::size_t>(tile.bank)], tile, cx, cy, 1.0);
            canvas.fill(cx, cy, 32, 1, 0);
            canvas.fill(cx, cy + 31, 32, 1, 0);
            canvas.fill(cx, cy, 1, 32, 0);
            canvas.fill(cx + 31, cy, 1, 32, 0);
        }
    }
    const auto& bank = banks[static_cast<std::size_t>(wall_ew.bank)];
    for (int c = 0; c < kCols; ++c) {
        draw(canvas, bank, wall_ew, x + c * kPitch, y - 4, 1.0);
        draw(canvas, bank, wall_ew, x + c * kPitch, y + (kRows - 1) * kPitch + 32, 1.0);
    }
    for (int r = 0; r < kRows; ++r) {
        draw(canvas, bank, wall_ns, x - 4, y + r * kPitch, 1.0);
        draw(canvas, bank, wall_ns, x + (kCols - 1) * kPitch + 32, y + r * kPitch, 1.0);
    }
    for (std::size_t i = 0; i < guests.size() && i < static_cast<std::size_t>(kCols * kRows); ++i) {
        const Picture& g = *guests[i];
        const int c = static_cast<int>(i * 3 % kCols);
        const int r = static_cast<int>(i * 3 / kCols % kRows);
        draw(canvas, banks[static_cast<std::size_t>(g.bank)], g, x + c * kPitch, y + r * kPitch, 32.0 / g.w);
    }
}

void render(const std::string& resource, const std::string& folder, const std::string& output) {
    const quenmoor::art::ArtSet art = quenmoor::art::load_art(folder);
    const std::vector<pyxel::ImageData> banks = pyxel::read_resource_images(resource);
    if (banks.size() != 3) throw std::runtime_error(resource + " does not hold three image banks");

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
    constexpr int kSpriteRow = 11 + 128 + 14;
    constexpr int kTileRow = 11 + 64 + 14;
    const int sprite_rows = (static_cast<int>(sprites.size()) - 1 + 3) / 4;
    const int tile_rows = (static_cast<int>(tiles.size()) + 7) / 8;
    const int height = kMargin + 11 + 256 + 16 + sprite_rows * kSpriteRow + 10 + tile_rows * kTileRow + kMargin;
    Canvas canvas(kWidth, height);
    Labeller labels;

    int y = kMargin;
    int x = kMargin;
    const std::size_t first_small = !sprites.empty() && sprites.front()->w > 32 ? 1 : 0;
    if (first_small == 1) {
        const int used = sprite_cell(canvas, labels, banks, *sprites.front(), *floors.front(), x, y);
        std::vector<const Picture*> guests(sprites.begin() + 1, sprites.begin() + std::min<std::ptrdiff_t>(8, static_cast<std::ptrdiff_t>(sprites.size())));
        labels.text(canvas, x + used + 10, y, "map: floors, walls, sprites", kLabelColour);
        map_patch(canvas, banks, floors, *wall_ew, *wall_ns, guests, x + used + 22, y + 30);
        y += 11 + 256 + 16;
    }
    for (std::size_t i = first_small; i < sprites.size(); ++i) {
        const auto k = static_cast<int>(i - first_small);
        sprite_cell(canvas, labels, banks, *sprites[i], *floors.front(), kMargin + (k % 4) * 220, y + (k / 4) * kSpriteRow);
    }
    y += sprite_rows * kSpriteRow + 10;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Picture& t = *tiles[i];
        const int tx = kMargin + static_cast<int>(i % 8) * 110;
        const int ty = y + static_cast<int>(i / 8) * kTileRow;
        labels.text(canvas, tx, ty, short_name(t.name), kLabelColour);
        const auto& bank = banks[static_cast<std::size_t>(t.bank)];
        draw(canvas, bank, t, tx, ty + 11, 2.0);
        draw(canvas, bank, t, tx + 2 * t.w + 4, ty + 11, 1.0);
    }

    std::vector<std::uint32_t> colours(art.palette.rgb.begin(), art.palette.rgb.end());
    colours.push_back(0x303438);
    std::vector<std::uint32_t> rgb;
    rgb.reserve(canvas.pixels().size());
    for (const std::uint8_t index : canvas.pixels()) rgb.push_back(colours.at(index));
    pyxel::write_png(output, canvas.width(), canvas.height(), rgb.data());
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

/*
 * Loads the art sources and composes them into the image banks. load_art reads the palette first,
 * then gathers every other .txt file under the folder in sorted path order. It parses each file
 * with read_picture against that palette and copies the picture's indices onto its bank, using a
 * per-pixel owner table to check overlaps. Every parse error goes through fail, which throws
 * std::runtime_error prefixed with the file and, when known, the line. All functions are inline,
 * so the header can be included by several executables and tests.
 */
#pragma once
// The art sources: tools/art/palette.txt names one letter per palette colour, and every other
// tools/art/**/*.txt file is one picture - a few header lines that say where it lies on which
// image bank, then its pixels as a grid of palette letters. Header-only, because only tools/*.cpp
// are built as executables and the tests read the sources too.
//
// Picture file:
//   # free comments
//   bank 1
//   at 32 0
//   <rows of palette letters, all of one length>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pyxel/pyxel.hpp"
#include "platform/pyxel/resource.hpp"

namespace quenmoor::art {

// Colour data indexed by palette index 0 to NUM_COLORS - 1; read_palette fills every slot or
// throws, so no entry keeps its default.
struct Palette {
    // The single character that stands for each colour in a picture grid; read_palette rejects a
    // letter given to two colours.
    std::array<char, pyxel::NUM_COLORS> letters{};
    std::array<std::uint32_t, pyxel::NUM_COLORS> rgb{};  // 0xRRGGBB
    std::array<std::string, pyxel::NUM_COLORS> names{};
};

// One parsed picture file; load_art copies `pixels` into the rectangle (u, v, w, h) on bank
// `bank`.
struct Picture {
    std::string name;  // the file name without .txt
    std::string file;  // relative to the art folder
    int bank = 0;
    // Top-left corner on the bank, from the 'at' header line.
    int u = 0;
    int v = 0;
    // Width is the length of the first grid row and height the number of rows; both start at 0 and
    // read_picture counts them.
    int w = 0;
    int h = 0;
    // Row-major, so the pixel at (x, y) is pixels[y * w + x].
    std::vector<std::uint8_t> pixels;  // w * h palette indices
};

// Result of load_art: the palette, every picture in the order it was laid, and the banks those
// pictures were composed onto.
struct ArtSet {
    Palette palette;
    std::vector<Picture> pictures;       // sorted by file path
    std::vector<pyxel::ImageData> banks;  // the three 256 x 256 banks
};

// Reads the whole art folder and composes the banks. Throws std::runtime_error naming the file
// and line of any fault; two pictures that overlap must agree on every shared pixel.
[[nodiscard]] ArtSet load_art(const std::filesystem::path& folder);

// ---- implementation ----

namespace detail {

// Upper bound on lines per file; read_lines throws as soon as the 513th line is read.
inline constexpr std::size_t kMaxLines = 512;

// Builds messages such as "a/b.txt:12: blank line inside the grid"; a line of 0 drops the number,
// for faults that belong to the whole file.
[[noreturn]] inline void fail(const std::string& file, std::size_t line, const std::string& what) {
    throw std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what);
}

inline std::vector<std::string> read_lines(const std::filesystem::path& path, const std::string& shown) {
    // Binary mode leaves line endings untranslated, so the '\r' of a CRLF file is stripped by hand
    // below and rows keep their true width.
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(shown, 0, "cannot open");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (lines.size() > kMaxLines) fail(shown, lines.size(), "too many lines");
    }
    return lines;
}

inline Palette read_palette(const std::filesystem::path& path) {
    Palette palette;
    std::array<bool, pyxel::NUM_COLORS> seen{};
    // Empty lines and lines starting with '#' are skipped; every other line must begin with the
    // four fields, and any further words are ignored.
    const std::vector<std::string> lines = read_lines(path, "palette.txt");
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].empty() || lines[n][0] == '#') continue;
        std::istringstream fields(lines[n]);
        std::string letter;
        int index = -1;
        std::string name;
        std::string hex;
        if (!(fields >> letter >> index >> name >> hex) || letter.size() != 1 || index < 0 ||
            index >= pyxel::NUM_COLORS || hex.size() != 6) {
            fail("palette.txt", n + 1, "expected: <letter> <index 0-15> <name> <RRGGBB>");
        }
        // An index listed before is an error, as is a letter already given to another index.
        if (seen[static_cast<std::size_t>(index)]) fail("palette.txt", n + 1, "colour listed twice");
        // Only slots already seen are compared, because unset slots still hold '\0'.
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (seen[i] && palette.letters[i] == letter[0]) fail("palette.txt", n + 1, "letter used twice");
        }
        const auto i = static_cast<std::size_t>(index);
        seen[i] = true;
        palette.letters[i] = letter[0];
        palette.names[i] = name;
        // Example: "ff8800" becomes 0xFF8800.
        palette.rgb[i] = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    }
    // Every colour index must appear, so each palette letter maps to exactly one colour and
    // read_picture can resolve the whole palette.
    for (bool s : seen) {
        if (!s) fail("palette.txt", 0, "all 16 colours must be listed");
    }
    return palette;
}

inline Picture read_picture(const std::filesystem::path& path, const std::string& shown, const Palette& palette) {
    // Reverse lookup from a byte to its palette index, with -1 for characters that name no colour.
    std::array<int, 256> index_of{};
    index_of.fill(-1);
    for (std::size_t i = 0; i < palette.letters.size(); ++i) {
        index_of[static_cast<unsigned char>(palette.letters[i])] = static_cast<int>(i);
    }

    Picture picture;
    picture.file = shown;
    picture.name = path.stem().string();
    // bank and u start at -1 to mean "not seen yet"; v needs no marker because 'at' sets u and v
    // together.
    picture.bank = -1;
    picture.u = -1;
    bool in_grid = false;
    const std::vector<std::string> lines = read_lines(path, shown);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // Header phase: blank and '#' lines are skipped, and 'bank' and 'at' may repeat with the
        // last value kept. The first other line ends the header and is handled as the first grid
        // row.
        if (!in_grid) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string word;
            fields >> word;
            if (word == "bank") {
                if (!(fields >> picture.bank) || picture.bank < 0 || picture.bank >= pyxel::NUM_IMAGES) {
                    fail(shown, n + 1, "bank must be 0, 1 or 2");
                }
                continue;
            }
            if (word == "at") {
                if (!(fields >> picture.u >> picture.v) || picture.u < 0 || picture.v < 0) {
                    fail(shown, n + 1, "expected: at <u> <v>");
                }
                continue;
            }
            if (picture.bank < 0 || picture.u < 0) fail(shown, n + 1, "'bank' and 'at' must come before the grid");
            in_grid = true;
        }
        // From here on every line is a grid row, so a blank line, or a '#' line unless '#' is a
        // palette letter, is an error.
        if (line.empty()) fail(shown, n + 1, "blank line inside the grid");
        // The first row fixes the width, and every later row must match it exactly.
        if (picture.w == 0) picture.w = static_cast<int>(line.size());
        if (static_cast<int>(line.size()) != picture.w) {
            fail(shown, n + 1, "row of " + std::to_string(line.size()) + " letters, expected " +
                                   std::to_string(picture.w));
        }
        for (char c : line) {
            const int index = index_of[static_cast<unsigned char>(c)];
            if (index < 0) fail(shown, n + 1, std::string("letter '") + c + "' is not in the palette");
            picture.pixels.push_back(static_cast<std::uint8_t>(index));
        }
        ++picture.h;
    }
    if (picture.h == 0) fail(shown, 0, "no grid");
    // Example: "at 240 0" with 16-letter rows fits exactly (240 + 16 = 256), while 17-letter rows
    // fail.
    if (picture.u + picture.w > pyxel::IMAGE_SIZE || picture.v + picture.h > pyxel::IMAGE_SIZE) {
        fail(shown, 0, "does not fit on the 256 x 256 bank");
    }
    return picture;
}

}  // namespace detail

inline ArtSet load_art(const std::filesystem::path& folder) {
    ArtSet art;
    // The palette is read first because every picture's letters are resolved against it.
    art.palette = detail::read_palette(folder / "palette.txt");

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Files at any depth count, but any file named palette.txt is skipped wherever it lies.
        if (entry.is_regular_file() && entry.path().extension() == ".txt" && entry.path().filename() != "palette.txt") {
            files.push_back(entry.path());
        }
    }
    // Directory order differs between file systems; sorting keeps the banks reproducible.
    std::sort(files.begin(), files.end());

    constexpr auto side = static_cast<std::size_t>(pyxel::IMAGE_SIZE);
    for (int b = 0; b < pyxel::NUM_IMAGES; ++b) {
        // Each bank starts as all colour 0, which remains wherever no picture lands.
        art.banks.push_back({pyxel::IMAGE_SIZE, pyxel::IMAGE_SIZE, std::vector<std::uint8_t>(side * side, 0)});
    }
    // Which picture last wrote each bank pixel (-1: none), to check overlaps.
    std::vector<std::vector<int>> owner(art.banks.size(), std::vector<int>(side * side, -1));
    for (const auto& file : files) {
        // The path relative to the folder, with '/' separators, is the name used in messages and
        // in Picture::file.
        Picture picture = detail::read_picture(file, std::filesystem::relative(file, folder).generic_string(), art.palette);
        const auto b = static_cast<std::size_t>(picture.bank);
        for (int y = 0; y < picture.h; ++y) {
            for (int x = 0; x < picture.w; ++x) {
                // Bank offset of picture pixel (x, y): row v + y times the side, plus column u +
                // x.
                const std::size_t at = static_cast<std::size_t>(picture.v + y) * side + static_cast<std::size_t>(picture.u + x);
                const std::uint8_t value = picture.pixels[static_cast<std::size_t>(y * picture.w + x)];
                const int previous = owner[b][at];
                // An overlap with an earlier picture is allowed only where both give the same
                // index; an identical pixel just passes ownership to the later picture.
                if (previous >= 0 && art.banks[b].pixels[at] != value) {
                    detail::fail(picture.file, 0,
                                 "overlaps " + art.pictures[static_cast<std::size_t>(previous)].file +
                                     " with a different pixel at (" + std::to_string(picture.u + x) + ", " +
                                     std::to_string(picture.v + y) + ")");
                }
                art.banks[b].pixels[at] = value;
                // The picture's index is its position once pushed below, so the push must follow
                // this loop for owner values to name it.
                owner[b][at] = static_cast<int>(art.pictures.size());
            }
        }
        art.pictures.push_back(std::move(picture));
    }
    return art;
}

}  // namespace quenmoor::art

#include "platform/pyxel/resource.hpp"
#include "tools/art_lib/resource_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/art_lib/art_sources.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = QUENMOOR_SOURCE_DIR;
const fs::path kCommitted = kSourceDir / "pyxel_ui/assets/my_resource.pyxres";

class TempDir {
public:
    TempDir() : path_(fs::temp_directory_path() / ("resource_test_" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string error_of(const std::string& toml) {
    try {
        (void)pyxel::parse_resource_toml(toml);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

pyxel::ImageData bank(std::uint8_t fill) {
    return {256, 256, std::vector<std::uint8_t>(256 * 256, fill)};
}

TEST(ResourceFile, WritesAndReadsBackThreeBanks) {
    std::vector<pyxel::ImageData> banks = {bank(0), bank(0), bank(0)};
    // Bank 0 stays blank. Bank 1: trailing runs inside rows and a run of equal last rows.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 40 + y; ++x) banks[1].pixels[static_cast<std::size_t>(y * 256 + x)] = static_cast<std::uint8_t>((x * 7 + y) % 16);
    }
    // Bank 2: every value 0-255 somewhere, nothing repeated at row ends.
    for (std::size_t i = 0; i < banks[2].pixels.size(); ++i) banks[2].pixels[i] = static_cast<std::uint8_t>((i * 131 + i / 256) % 256);

    const std::string text = pyxel::format_resource_toml(banks);
    EXPECT_NE(text.find("[[images]]\nwidth = 256\nheight = 256\ndata = [[0]]\n"), std::string::npos)
        << "a blank bank is stored as one value";

    TempDir dir;
    const fs::path path = dir / "three.pyxres";
    pyxel::write_resource_images(path.string(), banks);
    const std::vector<pyxel::ImageData> back = pyxel::read_resource_images(path.string());
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t b = 0; b < 3; ++b) {
        EXPECT_EQ(back[b].width, 256);
        EXPECT_EQ(back[b].height, 256);
        EXPECT_EQ(back[b].pixels, banks[b].pixels) << "bank " << b;
    }

    // Same images, same bytes.
    const fs::path again = dir / "again.pyxres";
    pyxel::write_resource_images(again.string(), banks);
    EXPECT_EQ(read_bytes(path), read_bytes(again));
}

TEST(ResourceFile, ExpandsCompressedRows) {
    const auto images = pyxel::parse_resource_toml(
        "format_version = 4\n"
        "[[images]]\n"
        "width = 6\n"
        "height = 4\n"
        "data = [\n"
        "  [0, 0, 5],  # a row is padded with its last value\n"
        "  [1, 2],\n"
        "]  # the row list is padded with its last row\n");
    ASSERT_EQ(images.size(), 1u);
    const std::vector<std::uint8_t> expected = {
        0, 0, 5, 5, 5, 5,  //
        1, 2, 2, 2, 2, 2,  //
        1, 2, 2, 2, 2, 2,  //
        1, 2, 2, 2, 2, 2,
    };
    EXPECT_EQ(images[0].width, 6);
    EXPECT_EQ(images[0].height, 4);
    EXPECT_EQ(images[0].pixels, expected);

    EXPECT_TRUE(pyxel::parse_resource_toml("format_version = 1\nimages = []\n").empty());
    EXPECT_TRUE(pyxel::parse_resource_toml("format_version = 3\n[[sounds]]\nspeed = 30\n").empty());
}

TEST(ResourceFile, RefusesBadContent) {
    const std::string image = "[[images]]\nwidth = 4\nheight = 2\n";
    struct Case {
        const char* what;
        std::string toml;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"newer format", "format_version = 5\n" + image + "data = [[0]]\n", "unsupported format_version 5"},
        {"format 0", "format_version = 0\n" + image + "data = [[0]]\n", "unsupported format_version 0"},
        {"no format", image + "data = [[0]]\n", "missing 'format_version'"},
        {"no data", "format_version = 2\n" + image, "image 0: missing 'data'"},
        {"no width", "format_version = 2\n[[images]]\nheight = 2\ndata = [[0]]\n", "image 0: missing 'width'"},
        {"row too wide", "format_version = 2\n" + image + "data = [[0, 1, 2, 3, 4]]\n", "wider than the width 4"},
        {"too many rows", "format_version = 2\n" + image + "data = [[0], [1], [2]]\n", "more than the height 2"},
        {"float value", "format_version = 2\n" + image + "data = [[0, 1.5]]\n", "not an integer"},
        {"text value", "format_version = 2\n" + image + "data = [[\"7\"]]\n", "not an integer"},
        {"value 256", "format_version = 2\n" + image + "data = [[0, 256]]\n", "value 256 is outside 0 to 255"},
        {"value -1", "format_version = 2\n" + image + "data = [[-1]]\n", "value -1 is outside 0 to 255"},
        {"empty data", "format_version = 2\n" + image + "data = []\n", "holds no rows"},
        {"empty row", "format_version = 2\n" + image + "data = [[1], []]\n", "row 1: empty"},
        {"width 0", "format_version = 2\n[[images]]\nwidth = 0\nheight = 2\ndata = [[0]]\n", "outside 1 to 256"},
        {"height 257", "format_version = 2\n[[images]]\nwidth = 1\nheight = 257\ndata = [[0]]\n", "outside 1 to 256"},
        {"four images", "format_version = 2\n" + image + "data = [[0]]\n" + image + "data = [[0]]\n" + image +
                            "data = [[0]]\n" + image + "data = [[0]]\n",
         "the engine has 3 banks"},
        {"bad TOML", "format_version = 2\n[[images]\n", "bad TOML at line 2"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(error_of(c.toml).find(c.message), std::string::npos)
            << c.what << ": got \"" << error_of(c.toml) << "\"";
    }
}

TEST(ResourceFile, RefusesFilesThatAreNotResources) {
    TempDir dir;
    const fs::path text = dir / "text.pyxres";
    std::ofstream(text) << "format_version = 2\n";
    const fs::path other = dir / "other.zip";
    {
        int code = 0;
        zip_t* archive = zip_open(other.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(archive, nullptr);
        static const char body[] = "hello";
        zip_source_t* source = zip_source_buffer(archive, body, sizeof body - 1, 0);
        ASSERT_GE(zip_file_add(archive, "readme.txt", source, 0), 0);
        ASSERT_EQ(zip_close(archive), 0);
    }
    const struct {
        fs::path path;
        const char* message;
    } cases[] = {
        {text, "not a zip archive"},
        {other, "no pyxel_resource.toml"},
        {dir / "missing.pyxres", "cannot load resource file"},
    };
    for (const auto& c : cases) {
        try {
            (void)pyxel::read_resource_images(c.path.string());
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(c.path.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

TEST(CommittedResource, IsWhatTheArtSourcesGiveNow) {
    const quenmoor::art::ArtSet art = quenmoor::art::load_art(kSourceDir / "tools/art");
    TempDir dir;
    const fs::path fresh = dir / "fresh.pyxres";
    pyxel::write_resource_images(fresh.string(), art.banks);
    EXPECT_TRUE(read_bytes(fresh) == read_bytes(kCommitted))
        << "pyxel_ui/assets/my_resource.pyxres is stale: run scripts/make_assets.sh";
}

}  // namespace

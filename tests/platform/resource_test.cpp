/*
 * Tests the resource file: three image banks written as TOML text inside a zip archive and read
 * back, compressed rows expanded, bad TOML refused, keys with too many parts refused, archives
 * made in several other ways still read, and damaged files refused with a message naming the path.
 * The helpers build archives with minizip's writer and then patch their bytes little-endian to
 * make damaged or zip64 forms. `TempDir` supplies a scratch folder that each test body owns for
 * its length. The last two tests check the committed resource against the banks loaded from the
 * art sources, first by pixels and then byte for byte.
 */
#include "platform/pyxel/resource.hpp"
#include "tools/art_lib/resource_writer.hpp"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <unistd.h>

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

// QUENMOOR_SOURCE_DIR has to be defined by the build as a path string; both the art sources and
// the committed resource are found under it.
const fs::path kSourceDir = QUENMOOR_SOURCE_DIR;
const fs::path kCommitted = kSourceDir / "pyxel_ui/assets/my_resource.pyxres";

// Scratch folder created on construction and removed with its contents on destruction; copying is
// deleted so only one object removes it.
class TempDir {
public:
    // The path depends only on the process id, so two instances alive at once in one process would
    // name the same folder; each test holds one.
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

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, because
// both iterators are then at end.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the runtime_error text from parsing, or the "(no error)" marker; tests search it with
// find, so expected messages can be fragments. Other exception types pass through.
std::string error_of(const std::string& toml) {
    try {
        (void)pyxel::parse_resource_toml(toml);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// A full 256 x 256 bank with every pixel set to `fill`.
pyxel::ImageData bank(std::uint8_t fill) {
    return {256, 256, std::vector<std::uint8_t>(256 * 256, fill)};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// `deflated` true compresses the body; false stores it as method 0, byte for byte.
struct Entry {
    std::string name;
    std::string body;
    bool deflated = true;
};

// An archive as minizip's writer makes it; `zip64` adds zip64 fields to the local headers.
std::string make_archive(const fs::path& path, const std::vector<Entry>& entries, bool zip64 = false,
                         const char* comment = nullptr) {
    // EXPECT rather than ASSERT throughout, because gtest's ASSERT macros can only be used in
    // functions returning void, and this one returns the archive bytes.
    const zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(archive, nullptr);
    for (const Entry& entry : entries) {
        const zip_fileinfo info{};
        const int method = entry.deflated ? Z_DEFLATED : 0;
        // -MAX_WBITS asks for a raw deflate stream with no zlib header, which is what zip entries
        // hold; level 9 when deflated, 0 when stored; the final argument turns on zip64 local
        // headers.
        EXPECT_EQ(zipOpenNewFileInZip4_64(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          method, entry.deflated ? 9 : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, zip64 ? 1 : 0),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(archive, entry.body.data(), static_cast<unsigned>(entry.body.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(archive), ZIP_OK);
    }
    // A non-null comment is appended to the end record, making it longer than 22 bytes, which
    // `without_zip64_end` and `with_zip64_end` do not allow for.
    EXPECT_EQ(zipClose(archive, comment), ZIP_OK);
    return read_bytes(path);
}

// Appends the low `bytes` bytes of `value`, least significant first: 0x0102 with bytes 2 appends
// 0x02 then 0x01.
void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads from the highest byte down, shifting each in: the bytes 50 4b 06 07 give 0x07064b50.
std::uint64_t get_le(const std::string& in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes; i-- > 0;) value = value << 8 | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

// For an archive of more than 65,535 entries the end record's count stays at 65,535. Debian 12's
// minizip writes nothing more; Debian 13's, like most writers, adds the zip64 end records, which
// hold the true count. Both forms are made here from either writer's output.
std::string without_zip64_end(const std::string& zip) {
    // With no comment the end record is the last 22 bytes, and a zip64 locator, if any, is the 20
    // bytes just before it. The size check leaves room for a 56-byte zip64 record as well. Without
    // the locator signature the archive is returned unchanged.
    const std::size_t end = zip.size() - 22;  // the end record, without a comment
    const std::size_t locator = end - 20;
    if (zip.size() < 22 + 20 + 56 || get_le(zip, locator, 4) != 0x07064b50) return zip;
    // The locator holds the zip64 record's offset at +8; cutting from there to the end record
    // drops both the record and the locator and keeps the 32-bit end record.
    const std::size_t record = get_le(zip, locator + 8, 8);
    return zip.substr(0, record) + zip.substr(end);
}

// Strips any zip64 end records first, so output from either writer ends up in the same form. It
// then inserts a 56-byte zip64 record and a 20-byte locator before the end record, whose count
// stays stuck at 65,535.
std::string with_zip64_end(const std::string& written, std::uint64_t entries) {
    const std::string zip = without_zip64_end(written);
    const std::size_t end = zip.size() - 22;
    std::string out = zip.substr(0, end);
    const std::size_t record = out.size();
    put_le(out, 0x06064b50, 4);
    // 44 is the 56-byte record minus its 4-byte signature and this 8-byte size field.
    put_le(out, 44, 8);  // the size of the rest of the record
    put_le(out, 45, 2);  // made by and needed: zip 4.5
    put_le(out, 45, 2);
    put_le(out, 0, 4);  // this disk and the directory's
    put_le(out, 0, 4);
    put_le(out, entries, 8);
    put_le(out, entries, 8);
    // The end record's 32-bit directory size (+12) and offset (+16) are widened to 8 bytes. The
    // offset still holds because the new records go after the directory.
    put_le(out, get_le(zip, end + 12, 4), 8);  // directory size and offset
    put_le(out, get_le(zip, end + 16, 4), 8);
    put_le(out, 0x07064b50, 4);
    put_le(out, 0, 4);
    put_le(out, record, 8);
    // The locator fields in order: its signature, the disk holding the record (0), the record's
    // offset, and the total disk count.
    put_le(out, 1, 4);  // disks
    return out + zip.substr(end);
}

// The same pattern as `error_of`, but through the file loader, with "(accepted)" as the marker.
std::string load_error(const fs::path& path) {
    try {
        (void)pyxel::read_resource_images(path.string());
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(ResourceFile, WritesAndReadsBackThreeBanks) {
    std::vector<pyxel::ImageData> banks = {bank(0), bank(0), bank(0)};
    // Bank 0 stays blank. Bank 1: trailing runs inside rows and a run of equal last rows.
    for (int y = 0; y < 100; ++y) {
        // Row y fills its first 40 + y pixels with values 0 to 15 and leaves the rest zero, so
        // every row ends in a run of zeros and rows 100 to 255 are identical blank rows.
        for (int x = 0; x < 40 + y; ++x) banks[1].pixels[static_cast<std::size_t>(y * 256 + x)] = static_cast<std::uint8_t>((x * 7 + y) % 16);
    }
    // Bank 2: every value 0-255 somewhere, nothing repeated at row ends.
    for (std::size_t i = 0; i < banks[2].pixels.size(); ++i) banks[2].pixels[i] = static_cast<std::uint8_t>((i * 131 + i / 256) % 256);

    // A blank bank shrinks to one row of one value, which the padding rules in
    // ExpandsCompressedRows grow back to 256 x 256.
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
    // Writing the same banks again must give identical bytes; the byte comparison in
    // IsWhatTheArtSourcesGiveNow depends on this.
    pyxel::write_resource_images(again.string(), banks);
    EXPECT_EQ(read_bytes(path), read_bytes(again));
}

TEST(ResourceFile, ExpandsCompressedRows) {
    // Width 6 pads [0, 0, 5] to 0 0 5 5 5 5. Height 4 with two rows given repeats [1, 2], padded
    // to 1 2 2 2 2 2, for rows 2 and 3.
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

    // Format 1 with no images and format 3 with only sounds both parse to no images; sections
    // other than images are not read.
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
    // Taken together, the cases accept formats 1 to 4, sizes 1 to 256 on each axis, integer values
    // 0 to 255, at most 3 images, and ASCII text only.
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
        // The first is TOML, the second not; neither is a resource file, which is ASCII.
        {"a letter beyond ASCII in a comment", "format_version = 2\n# caf\xc3\xa9\n", "bad TOML at line 2: a byte outside ASCII"},
        {"a letter beyond ASCII after a value", "format_version = 2\xc3\xa9\n", "bad TOML at line 1: a byte outside ASCII"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(error_of(c.toml).find(c.message), std::string::npos)
            << c.what << ": got \"" << error_of(c.toml) << "\"";
    }
}

// `count` copies of `part` joined by `dot`.
std::string dotted(std::size_t count, const std::string& part, const std::string& dot = ".") {
    // dotted(3, "a") gives "a.a.a"; any count below 2 gives `part` once, because the loop starts
    // at 1.
    std::string out = part;
    for (std::size_t i = 1; i < count; ++i) out += dot + part;
    return out;
}

// Eight parts is the limit: keys and headers of nine are refused, and those of eight are read.
TEST(ResourceFile, RefusesKeysOfMorePartsThanItReads) {
    const std::string nine = dotted(9, "a");
    const std::string key = "bad TOML at line 2: a key of more than 8 parts";
    const std::string header = "bad TOML at line 2: a table header of more than 8 parts";
    struct Case {
        const char* what;
        std::string toml;  // after a first line
        std::string message;
    };
    const std::vector<Case> refused = {
        {"a dotted key", nine + " = 1\n", key},
        {"blanks around the dots", dotted(9, "a", " .\t") + " = 1\n", key},
        {"quoted parts", dotted(3, R"("a".'b'.c)") + " = 1\n", key},
        {"a header", "[" + nine + "]\n", header},
        {"an array header", "[[" + nine + "]]\n", header},
        {"a header with blanks", "[ " + dotted(9, "'a'", " . ") + " ]\n", header},
        {"in an inline table", "t = { x = [1, {}], " + nine + " = 1 }\n", key},
        {"in an inline table in an array", "t = [[], { x = { " + nine + " = 1 } }]\n", key},
        {"after a multi-line array", "t = [\n  1, # ]\n  2,\n]\n" + nine + " = 1\n",
         "bad TOML at line 6: a key of more than 8 parts"},
        // Read wrongly, each string or comment below would hide the key after it.
        {"after a string ending in quotes", R"(t = { s = """a"""", )" + nine + " = 1 }\n", key},
        {"after a literal string ending in quotes", R"(t = { s = '''a''''', )" + nine + " = 1 }\n", key},
        {"after an escaped quote", R"(t = { s = "a\"", )" + nine + " = 1 }\n", key},
        {"after escaped quotes in a multi-line string", R"(s = """a\""" b""")" "\n" + nine + " = 1\n",
         "bad TOML at line 3: a key"},
        {"after a hash in a string", R"(t = { s = "#", )" + nine + " = 1 }\n", key},
        {"after quotes in a string", R"(s = "'''")" "\n" + nine + " = 1\n", "bad TOML at line 3: a key"},
        {"after quotes in a comment", "# a ''' b\n" + nine + " = 1\n", "bad TOML at line 3: a key"},
    };
    for (const Case& c : refused) {
        const std::string error = error_of("format_version = 2\n" + c.toml);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": got \"" << error << "\"";
    }

    // The deepest tree these limits and toml++'s own allow: an inline table in each of its
    // nested values, each under a key of 8 parts.
    std::string deepest = "k = 1";
    // Each of the 250 steps wraps the text so far as an inline table under an 8-part key; the
    // first step gives "k.k.k.k.k.k.k.k = { k = 1 }".
    for (int i = 0; i < 250; ++i) deepest = dotted(8, "k") + " = { " + deepest + " }";
    const std::string eight = dotted(8, "a");
    const std::vector<Case> read = {
        {"a key of 8 parts", eight + " = 1\n", ""},
        {"headers of 8 parts", "[" + eight + "]\n[[" + dotted(8, "b") + "]]\n", ""},
        {"dots in a quoted part", "\"" + dotted(100, "a") + "\" = 1\n'" + dotted(100, "b") + "' = 1\n", ""},
        {"dots in a comment", "# " + nine + " = 1\n", ""},
        {"dots in strings and values", "s = \"" + nine + "\"\nt = '" + nine + "'\nf = 1.5\n", ""},
        {"keys in multi-line strings", "s = \"\"\"\n" + nine + " = 1\n\"\"\"\nt = '''\n" + nine + " = 1\n'''\n", ""},
        {"the deepest tree", "[" + eight + "]\n" + deepest + "\n", ""},
    };
    // Every case here must parse cleanly, so the part count must skip dots inside quotes, comments
    // and multi-line strings.
    for (const Case& c : read) EXPECT_EQ(error_of("format_version = 2\n" + c.toml), "(no error)") << c.what;
}

TEST(ResourceFile, RefusesKeysOfAHundredThousandParts) {
    const std::string many = dotted(100'000, "a");
    const struct {
        const char* what;
        std::string toml;
    } cases[] = {
        {"a key", many + " = 1\n"},
        {"a quoted key", dotted(100'000, "'a'") + " = 1\n"},
        {"a header", "[" + many + "]\n"},
        {"an array header", "[[" + many + "]]\n"},
        {"a key in an inline table", "t = { " + many + " = 1 }\n"},
    };
    for (const auto& c : cases) {
        const std::string error = error_of("format_version = 2\n" + c.toml);
        EXPECT_NE(error.find("bad TOML at line 2: a "), std::string::npos) << c.what << ": got \"" << error << "\"";
    }
}

TEST(ResourceFile, ReadsArchivesMadeOtherWays) {
    const std::vector<pyxel::ImageData> banks = quenmoor::art::load_art(kSourceDir / "tools/art").banks;
    const std::string toml = pyxel::format_resource_toml(banks);
    std::vector<Entry> many;
    // 65,536 empty stored entries plus the resource give 65,537, more than the 16-bit count can
    // hold; the resource comes last, after all of them.
    for (int i = 0; i < 65536; ++i) many.push_back({"f" + std::to_string(i), "", false});
    many.push_back({"pyxel_resource.toml", toml});

    TempDir dir;
    // Built once; both the stuck-count form and the zip64 form are made from these same bytes.
    const std::string beyond_65535 = make_archive(dir / "many.zip", many);
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"stored", make_archive(dir / "a.zip", {{"pyxel_resource.toml", toml, false}})},
        {"deflated", make_archive(dir / "a.zip", {{"pyxel_resource.toml", toml}})},
        {"behind other entries",
         make_archive(dir / "a.zip", {{"readme.txt", "hello"}, {"a/pyxel_resource.toml", "not this one", false},
                                      {"pyxel_resource.toml", toml}, {"empty", "", false}})},
        {"zip64 headers", make_archive(dir / "a.zip", {{"pyxel_resource.toml", toml}}, true)},
        {"a comment", make_archive(dir / "a.zip", {{"pyxel_resource.toml", toml}}, false, "made by hand")},
        {"65,537 entries, the count stuck at 65,535", without_zip64_end(beyond_65535)},
        {"65,537 entries with zip64 end records", with_zip64_end(beyond_65535, many.size())},
    };
    // Each case overwrites the same path. A refusal is recorded with ADD_FAILURE and then skipped,
    // so the remaining cases still run.
    for (const auto& c : cases) {
        const fs::path path = dir / "case.pyxres";
        write_bytes(path, c.archive);
        std::vector<pyxel::ImageData> back;
        try {
            back = pyxel::read_resource_images(path.string());
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << c.what << ": " << error.what();
            continue;
        }
        ASSERT_EQ(back.size(), banks.size()) << c.what;
        for (std::size_t b = 0; b < banks.size(); ++b) {
            EXPECT_EQ(back[b].pixels, banks[b].pixels) << c.what << ", bank " << b;
        }
    }
}

TEST(ResourceFile, RefusesDamagedFilesNamingThem) {
    TempDir dir;
    const std::string toml = "format_version = 2\n[[images]]\nwidth = 4\nheight = 2\ndata = [[1, 2], [3]]\n";
    const std::string deflated = make_archive(dir / "deflated.zip", {{"pyxel_resource.toml", toml}});
    const std::string stored = make_archive(dir / "stored.zip", {{"pyxel_resource.toml", toml, false}});
    // The last central directory header signature; with a single entry it is the only one. Offsets
    // from it: +8 the flag word, +10 the method, +24 the uncompressed size.
    const std::size_t directory = deflated.rfind(std::string("PK\1\2", 4));
    // The fixed 30-byte local header plus the 19 characters of "pyxel_resource.toml"; no extra
    // field is written, since zip64 is off.
    const std::size_t data = 30 + 19;  // after the only local header and its name
    ASSERT_NE(directory, std::string::npos);
    // Overwrites a copy of `zip` at `at` with `value` in `bytes` little-endian bytes and returns
    // the patched copy.
    const auto with = [](std::string zip, std::size_t at, std::uint64_t value, int bytes) {
        std::string patched;
        put_le(patched, value, bytes);
        return zip.replace(at, patched.size(), patched);
    };
    // 16 MiB is 1 << 24. A directory size one byte short of the real one contradicts the local
    // header. Because the `stored` entry holds plain text, changing its sixth data byte breaks
    // only the checksum. A plain file one byte over the limit is refused by size alone.
    const struct {
        const char* what;
        std::string file;
        const char* message;
    } cases[] = {
        {"text", "format_version = 2\n", "not a zip archive"},
        {"empty", "", "not a zip archive"},
        {"another archive", make_archive(dir / "other.zip", {{"readme.txt", "hello"}}), "no pyxel_resource.toml in the archive"},
        {"encrypted", with(deflated, directory + 8, 1, 2), "pyxel_resource.toml is encrypted"},
        {"another method", with(deflated, directory + 10, 12, 2),
         "pyxel_resource.toml is compressed in a way this reader does not know"},
        {"directory claims 16 MiB + 1", with(deflated, directory + 24, (1u << 24) + 1, 4),
         "pyxel_resource.toml is larger than 16 MiB"},
        {"directory and local header disagree", with(deflated, directory + 24, toml.size() - 1, 4), "damaged zip entry"},
        {"a changed byte", with(stored, data + 5, 'X', 1), "pyxel_resource.toml does not match its checksum"},
        {"broken compressed data", with(deflated, data, 0xFF, 1), "damaged compressed data"},
        {"directory cut out", deflated.substr(0, directory) + deflated.substr(deflated.size() - 22), "not a zip archive"},
        {"file of 16 MiB + 1", std::string((std::size_t{1} << 24) + 1, ' '), "it is larger than 16 MiB"},
        {"a key of 100,000 parts",
         make_archive(dir / "deep.zip", {{"pyxel_resource.toml", "format_version = 2\n" + dotted(100'000, "a") + " = 1\n"}}),
         "bad TOML at line 2: a key of more than 8 parts"},
    };
    for (const auto& c : cases) {
        const fs::path path = dir / "case.pyxres";
        write_bytes(path, c.file);
        const std::string error = load_error(path);
        // Every refusal starts with "cannot load resource file '<path>': ", followed by the
        // specific cause.
        EXPECT_NE(error.find("cannot load resource file '" + path.string() + "': "), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    EXPECT_NE(load_error(dir / "missing.pyxres").find("missing.pyxres': cannot open it"), std::string::npos);

    // Every cut of an archive is refused or, where it only loses the end record's last bytes
    // (zeros), read whole; never read past its end.
    const std::vector<pyxel::ImageData> whole = pyxel::read_resource_archive(deflated);
    // Tries every strict prefix of the archive. A prefix missing up to the last 4 bytes may still
    // be read, but then it must give the whole image; anything shorter must throw runtime_error.
    for (std::size_t size = 0; size < deflated.size(); ++size) {
        try {
            const std::vector<pyxel::ImageData> cut = pyxel::read_resource_archive(std::string_view(deflated).substr(0, size));
            EXPECT_GE(size, deflated.size() - 4) << "a cut of " << size << " bytes was read";
            EXPECT_TRUE(cut.size() == 1 && cut[0].pixels == whole[0].pixels) << size;
        } catch (const std::runtime_error&) {
        }
    }
}

// The committed archive must hold exactly the banks loaded from the art sources: same count, sizes
// and pixels.
TEST(CommittedResource, HoldsTheBanksOfTheArtSources) {
    const std::vector<pyxel::ImageData> banks = quenmoor::art::load_art(kSourceDir / "tools/art").banks;
    const std::vector<pyxel::ImageData> read = pyxel::read_resource_images(kCommitted.string());
    ASSERT_EQ(read.size(), banks.size());
    for (std::size_t b = 0; b < banks.size(); ++b) {
        EXPECT_EQ(read[b].width, banks[b].width);
        EXPECT_EQ(read[b].height, banks[b].height);
        EXPECT_EQ(read[b].pixels, banks[b].pixels) << "bank " << b;
    }
}

TEST(CommittedResource, IsWhatTheArtSourcesGiveNow) {
    const quenmoor::art::ArtSet art = quenmoor::art::load_art(kSourceDir / "tools/art");
    TempDir dir;
    const fs::path fresh = dir / "fresh.pyxres";
    pyxel::write_resource_images(fresh.string(), art.banks);
    // Comparing with == inside EXPECT_TRUE means a mismatch prints only the message, not the bytes
    // of both files.
    EXPECT_TRUE(read_bytes(fresh) == read_bytes(kCommitted))
        << "pyxel_ui/assets/my_resource.pyxres is stale: run scripts/make_assets.sh";
}

}  // namespace

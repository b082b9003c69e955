/*
 * Tests the zip entry reader against archives that libzip builds in memory. It must return an
 * entry's bytes by name whether the entry is stored or deflated. It must also refuse, with a set
 * message, archives that exceed the size limit, use an unknown method, carry the encryption flag,
 * fail the checksum, or have broken offsets or a broken directory. error_of turns each refusal
 * into its text and a success into "accepted". The last loop makes sure no truncation of a valid
 * archive is accepted.
 */
#include "platform/pyxel/zip_entry.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An archive of the given entries, written in memory by the reference library.
std::string make_archive(const std::vector<std::pair<std::string, std::string>>& entries,
                         zip_int32_t method) {
    // zip_source_keep holds the buffer source alive through zip_close, which writes the finished
    // archive into it. The source is then reopened, measured by seeking to its end, read whole and
    // freed. No libzip result is checked here.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(memory);
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    for (const auto& [name, body] : entries) {
        zip_source_t* source = zip_source_buffer(archive, body.data(), body.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 9);
    }
    zip_close(archive);
    zip_source_open(memory);
    zip_source_seek(memory, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(memory);
    zip_source_seek(memory, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    zip_source_read(memory, bytes.data(), bytes.size());
    zip_source_close(memory);
    zip_source_free(memory);
    return bytes;
}

std::string error_of(const std::string& archive, const std::string& name, std::size_t max_size) {
    try {
        (void)pyxel::zip_entry(archive, name, max_size);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "accepted";
}

// kText is 3000 + 19 + 500 = 3519 bytes, so a limit of kText.size() - 1 is exactly one byte too
// small.
const std::string kText = std::string(3000, 'a') + "pixels = [1, 2, 3]\n" + std::string(500, 'z');

TEST(ZipEntry, ReadsStoredAndDeflatedEntriesByName) {
    for (const zip_int32_t method : {ZIP_CM_STORE, ZIP_CM_DEFLATE}) {
        const std::string zip = make_archive({{"readme.txt", "other"}, {"data.toml", kText}, {"e", ""}}, method);
        EXPECT_EQ(pyxel::zip_entry(zip, "data.toml", 1 << 20), kText);
        EXPECT_EQ(pyxel::zip_entry(zip, "readme.txt", 1 << 20), "other");
        // An empty entry must read back as empty even with a limit of 0, so a size equal to the
        // limit is accepted.
        EXPECT_EQ(pyxel::zip_entry(zip, "e", 0), "");
    }
}

TEST(ZipEntry, RefusesWhatItCannotTrust) {
    const std::string deflated = make_archive({{"data.toml", kText}}, ZIP_CM_DEFLATE);
    const std::size_t local = 0;  // the only entry's local header starts the archive
    // In a one-entry archive the last "PK\1\2" is the central directory header. The offsets below
    // follow that header's layout: +8 flags (bit 0 marks encryption), +10 method, +16 CRC-32, +42
    // the local header's offset.
    const std::size_t directory = deflated.rfind(std::string("PK\1\2", 4));
    ASSERT_NE(directory, std::string::npos);
    const auto with = [&](std::size_t at, char byte) {
        std::string z = deflated;
        z[at] = byte;
        return z;
    };
    struct Case {
        std::string archive;
        std::size_t max_size;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"", 1 << 20, "not a zip archive"},
        {kText, 1 << 20, "not a zip archive"},
        {deflated, kText.size() - 1, "data.toml is larger than 0 MiB"},
        {make_archive({{"other.toml", kText}}, ZIP_CM_DEFLATE), 1 << 20, "no data.toml in the archive"},
        {with(directory + 8, 1), 1 << 20, "data.toml is encrypted"},
        {with(directory + 10, 12), 1 << 20, "data.toml is compressed in a way this reader does not know"},
        {with(directory + 16, static_cast<char>(deflated[directory + 16] ^ 1)), 1 << 20,
         "data.toml does not match its checksum"},
        {with(directory + 42, 7), 1 << 20, "damaged zip entry"},             // local header moved
        {with(local + 40, static_cast<char>(deflated[local + 40] ^ 0x40)), 1 << 20,
         "data.toml does not match its checksum"},                            // a changed bit
        {with(local + 30 + 9, static_cast<char>(0xFF)), 1 << 20, "damaged compressed data"},
        {deflated.substr(0, directory) + deflated.substr(deflated.size() - 22), 1 << 20,
         "damaged zip directory"},                                            // directory cut out
        {deflated.substr(deflated.size() - 22), 1 << 20, "damaged zip archive"},
    };
    // Cases are run by index so a failure names which one broke.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(error_of(cases[i].archive, "data.toml", cases[i].max_size), cases[i].error) << "case " << i;
    }
    // Every cut of the archive is refused, never read past its end.
    for (std::size_t size = 0; size < deflated.size(); ++size) {
        EXPECT_NE(error_of(deflated.substr(0, size), "data.toml", 1 << 20), "accepted") << size;
    }
}

}  // namespace

#include "tools/art_lib/resource_writer.hpp"

#include <minizip/zip.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace pyxel {
namespace {

constexpr const char* kTomlEntry = "pyxel_resource.toml";
// Fixed entry time (1 January 2000, 00:00) in MS-DOS form, so the file never depends on the clock
// or the time zone of the machine that wrote it.
constexpr uLong kDosDateTime = uLong{((2000 - 1980) << 9) | (1 << 5) | 1} << 16;
// Made on Unix by a zip 6.3 writer, so that readers take the mode below as the file's.
constexpr uLong kMadeBy = (3 << 8) | 63;
constexpr uLong kFileMode = uLong{0100644} << 16;
constexpr int kDeflateLevel = 9;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

void write_resource_images(const std::string& path, const std::vector<ImageData>& images) {
    const std::string text = format_resource_toml(images);
    const std::string where = "cannot write resource file '" + path + "': ";
    // Written beside the file and renamed over it, so a failure leaves the old file intact.
    const std::string part = path + ".part";
    const zipFile archive = zipOpen64(part.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) fail(where + "cannot create " + part);

    zip_fileinfo info{};
    info.dosDate = kDosDateTime;
    info.external_fa = kFileMode;
    bool written = zipOpenNewFileInZip4_64(archive, kTomlEntry, &info, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, kDeflateLevel, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                           Z_DEFAULT_STRATEGY, nullptr, 0, kMadeBy, 0, 0) == ZIP_OK &&
                   zipWriteInFileInZip(archive, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK &&
                   zipCloseFileInZip(archive) == ZIP_OK;
    written = zipClose(archive, nullptr) == ZIP_OK && written;
    if (!written || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        fail(where + "writing " + part + " failed");
    }
}

}  // namespace pyxel

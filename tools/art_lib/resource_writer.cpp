#include "tools/art_lib/resource_writer.hpp"

#include <zip.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace pyxel {
namespace {

constexpr const char* kTomlEntry = "pyxel_resource.toml";
// Fixed entry time (1 January 2000, 00:00) in MS-DOS form, so the file never depends on the clock
// or the time zone of the machine that wrote it.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_int32_t kDeflateLevel = 9;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

void write_resource_images(const std::string& path, const std::vector<ImageData>& images) {
    const std::string text = format_resource_toml(images);
    int code = 0;
    ZipHandle archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    const std::string where = "cannot write resource file '" + path + "': ";
    if (!archive) fail(where + zip_error_text(code));

    zip_source_t* source = zip_source_buffer(archive.get(), text.data(), text.size(), 0);
    if (source == nullptr) fail(where + zip_strerror(archive.get()));
    const zip_int64_t index = zip_file_add(archive.get(), kTomlEntry, source, 0);
    if (index < 0) {
        zip_source_free(source);
        fail(where + zip_strerror(archive.get()));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
        zip_file_set_dostime(archive.get(), entry, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive.get(), entry, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
        fail(where + zip_strerror(archive.get()));
    }
    // zip_close writes a temporary file and renames it, so a failure leaves the old file intact.
    if (zip_close(archive.get()) != 0) fail(where + zip_strerror(archive.get()));
    archive.release();
}

}  // namespace pyxel

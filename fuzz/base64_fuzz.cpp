// base64 on arbitrary bytes: decoding refuses with a ValueError or yields bytes; encoding any
// bytes gives padded text of the expected length that decodes back to them.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/values/base64.hpp"
#include "platform/values/errors.hpp"

using namespace quenmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string text = base64_encode(bytes);
    if (text.size() != (size + 2) / 3 * 4) __builtin_trap();
    if (base64_decode(text) != bytes) __builtin_trap();

    try {
        const std::string decoded = base64_decode(bytes);
        // At most three bytes for every four characters of text.
        if (decoded.size() > size / 4 * 3 + 3) __builtin_trap();
        if (base64_decode(base64_encode(decoded)) != decoded) __builtin_trap();
    } catch (const ValueError&) {
    }
    return 0;
}

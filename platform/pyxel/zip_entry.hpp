#pragma once
// One file out of a zip archive held in memory: the resource file is a small archive of one
// deflated (or stored) text, so this reads exactly that much of the format and refuses the rest.

#include <cstddef>
#include <string>
#include <string_view>

namespace pyxel {

// The bytes of the entry called `name`. Throws std::runtime_error for an archive it cannot read
// ("not a zip archive", a damaged directory or entry, a checksum that does not match), an entry
// that is absent ("no <name> in the archive"), encrypted or compressed otherwise than by
// deflate, or larger than `max_size` once unpacked.
[[nodiscard]] std::string zip_entry(std::string_view archive, std::string_view name,
                                    std::size_t max_size);

}  // namespace pyxel

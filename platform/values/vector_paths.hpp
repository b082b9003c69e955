#pragma once
// Which vector instructions the text readers (JSON strings, base64) use: the widest that the
// processor and the build have. Every width gives the same results; tests narrow the choice to
// run the other paths on the same machine.

namespace quenmoor::vector_paths {

enum class Width : unsigned char { scalar, sse2, avx2 };

// The widest this processor and build support.
[[nodiscard]] Width widest() noexcept;
// What the readers use now: widest() unless narrowed.
[[nodiscard]] Width current() noexcept;
// Uses at most `w` from now on (never more than widest()).
void limit(Width w) noexcept;

}  // namespace quenmoor::vector_paths

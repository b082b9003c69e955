#pragma once
// The server language's print(text): the text and a newline on standard output, flushed at
// once, so that a reader on a pipe sees each line as it happens. Through stdio: the game links
// no iostreams.

#include <cstdio>
#include <string_view>

namespace quenmoor {

// All of `text` on `stream`, flushed.
inline void write_text(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

inline void print_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    write_text(stdout, "\n");
}

}  // namespace quenmoor

#pragma once
// The server language's print(text): the text and a newline on standard output, flushed at
// once, so that a reader on a pipe sees each line as it happens. Through stdio: the game links
// no iostreams.

#include <cstdio>
#include <string_view>

namespace quenmoor {

inline void print_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace quenmoor

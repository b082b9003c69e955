#pragma once
// Byte strings written out in tests: hx("80 05 7d") gives those bytes; text in quotes is taken
// as it stands: hx("8c 02 'ab' 2e").

#include <cstddef>
#include <string>
#include <string_view>

namespace quenmoor::testing {

inline std::string hx(std::string_view spec) {
    std::string out;
    for (std::size_t i = 0; i < spec.size();) {
        if (spec[i] == ' ') {
            ++i;
        } else if (spec[i] == '\'') {
            const std::size_t end = spec.find('\'', i + 1);
            out += spec.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            out.push_back(static_cast<char>(std::stoi(std::string(spec.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

}  // namespace quenmoor::testing

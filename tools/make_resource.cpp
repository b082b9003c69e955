// Builds the resource file from the art sources:
//   make_resource [art folder] [output]   (defaults: tools/art, pyxel_ui/assets/my_resource.pyxres)
// Run from the repository root (scripts/make_assets.sh does). The output is reproducible.

#include <cstdio>
#include <exception>
#include <string>

#include "platform/pyxel/resource.hpp"
#include "tools/art_lib/resource_writer.hpp"
#include "tools/art_lib/art_sources.hpp"

int main(int argc, char** argv) {
    if (argc > 3) {
        std::fprintf(stderr, "usage: make_resource [art folder] [output .pyxres]\n");
        return 2;
    }
    const std::string folder = argc > 1 ? argv[1] : "tools/art";
    const std::string output = argc > 2 ? argv[2] : "pyxel_ui/assets/my_resource.pyxres";
    try {
        const quenmoor::art::ArtSet art = quenmoor::art::load_art(folder);
        pyxel::write_resource_images(output, art.banks);
        std::printf("%s: %zu pictures from %s\n", output.c_str(), art.pictures.size(), folder.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_resource: %s\n", error.what());
        return 1;
    }
    return 0;
}

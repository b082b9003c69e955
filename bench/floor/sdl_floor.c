/* The floor the game's window is measured against: a bare SDL2 program that shows one
 * 720 x 820 streaming texture at 30 frames a second, the way the game's window does.
 *   sdl_floor every      converts, uploads and presents the texture in every frame
 *   sdl_floor on-change  presents only when the content changed (or the window was exposed)
 * It prints the renderer SDL chose; Escape or closing the window ends it. */
#include <SDL.h>
#include <stdio.h>
#include <string.h>

enum { W = 720, H = 820, FPS = 30 };

static void fill(SDL_Texture* texture, Uint32 frame) {
    void* pixels = NULL;
    int pitch = 0;
    if (SDL_LockTexture(texture, NULL, &pixels, &pitch) != 0) return;
    for (int y = 0; y < H; ++y) {
        Uint32* row = (Uint32*)((Uint8*)pixels + y * pitch);
        for (int x = 0; x < W; ++x) row[x] = ((Uint32)(x ^ y) & 0x3Fu) * 0x030201u + (frame & 1u);
    }
    SDL_UnlockTexture(texture);
}

int main(int argc, char** argv) {
    const int every = argc < 2 || strcmp(argv[1], "on-change") != 0;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fprintf(stderr, "%s\n", SDL_GetError()), 1;
    SDL_Window* window = SDL_CreateWindow(every ? "floor every frame" : "floor on change",
                                          SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, W, H,
                                          SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : NULL;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                        SDL_TEXTUREACCESS_STREAMING, W, H) : NULL;
    if (!texture) return fprintf(stderr, "%s\n", SDL_GetError()), 1;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) printf("renderer %s\n", info.name);
    fflush(stdout);
    SDL_ShowCursor(SDL_DISABLE);

    int changed = 1;
    Uint32 frame = 0;
    Uint64 due = SDL_GetTicks64();
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE))
                return SDL_Quit(), 0;
            if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                              e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
                changed = 1;
        }
        if (every || changed) {
            fill(texture, every ? frame : 0);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, NULL, NULL);
            SDL_RenderPresent(renderer);
            changed = 0;
        }
        ++frame;
        due += 1000 / FPS;
        const Uint64 now = SDL_GetTicks64();
        if (due > now) SDL_Delay((Uint32)(due - now)); else due = now;
    }
}

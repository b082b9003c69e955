/* Preloaded into a program under measurement (LD_PRELOAD): writes to $BENCH_SHIM_LOG when its
 * window is up (SDL_CreateWindow of a shown window, or SDL_ShowWindow, returned), when its first
 * frame was presented (the first SDL_RenderPresent or SDL_UpdateWindowSurface[Rects] returned)
 * and which renderer it got (or "window surface" when it draws without one), with the
 * framebuffer-acceleration hint in force. Times are milliseconds since $BENCH_T0 (seconds since the epoch,
 * taken just before exec). It also keeps counters in $BENCH_SHIM_LOG.count (64-bit little-endian
 * values in a shared mapping, so counting costs no system call): the frames presented, the whole
 * frames run, the longest whole frame in nanoseconds, its number, the frames over 5 ms, and the
 * first whole frame in nanoseconds. The longest and those over 5 ms leave the first out: in it SDL
 * makes the window's surface and texture, which is start-up, timed as the first frame presented.
 * A whole frame runs from the first SDL_PollEvent of one frame to the first of the next, less the
 * time that thread slept (nanosleep, clock_nanosleep: the frame pacing): input, update, drawing
 * and present, and whatever waits they block on. The same shim serves the game and the floor, so
 * both are timed alike. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static void note(const char* event, const char* detail) {
    const char* path = getenv("BENCH_SHIM_LOG");
    const char* t0 = getenv("BENCH_T0");
    if (path == NULL || t0 == NULL) return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const double ms = ((double)now.tv_sec + (double)now.tv_nsec * 1e-9 - strtod(t0, NULL)) * 1000.0;
    char line[160];
    const int n = snprintf(line, sizeof line, "%s %.3f %s\n", event, ms, detail);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    if (n > 0) (void)!write(fd, line, (size_t)n);
    close(fd);
}

static int shown, presented, rendered;

static void window_up(void) {
    if (!shown) {
        note("mapped", "");
        note("video", SDL_GetCurrentVideoDriver());
    }
    shown = 1;
}

/* The counters, in the order of the file. */
struct counters {
    Uint64 presents, frames, worst_ns, worst_frame, over_5ms, first_ns;
};

static volatile struct counters* counters;

static volatile struct counters* shared_counters(void) {
    if (counters == NULL) {
        const char* path = getenv("BENCH_SHIM_LOG");
        char name[4096];
        if (path == NULL || snprintf(name, sizeof name, "%s.count", path) >= (int)sizeof name) return NULL;
        const int fd = open(name, O_RDWR | O_CREAT, 0644);
        if (fd < 0) return NULL;
        void* map = ftruncate(fd, sizeof(struct counters)) == 0
                        ? mmap(NULL, sizeof(struct counters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                        : MAP_FAILED;
        close(fd);
        if (map == MAP_FAILED) return NULL;
        counters = map;
    }
    return counters;
}

static void count_present(void) {
    volatile struct counters* c = shared_counters();
    if (c != NULL) ++c->presents;
}

static Uint64 now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (Uint64)now.tv_sec * 1000000000u + (Uint64)now.tv_nsec;
}

/* The thread that polls events runs the frames; only its sleeps are taken out of them. */
static pid_t frame_thread;
static int polling; /* the last poll returned an event: still the same frame's input */
static Uint64 frame_start, slept;

static void frame_boundary(void) {
    const Uint64 now = now_ns();
    volatile struct counters* c = shared_counters();
    if (frame_start != 0 && c != NULL) {
        const Uint64 spent = now - frame_start > slept ? now - frame_start - slept : 0;
        ++c->frames;
        if (c->frames == 1) {
            c->first_ns = spent;
        } else {
            if (spent > c->worst_ns) {
                c->worst_ns = spent;
                c->worst_frame = c->frames;
            }
            if (spent > 5000000u) ++c->over_5ms;
        }
    }
    frame_start = now;
    slept = 0;
}

static int on_frame_thread(void) {
    const pid_t thread = __atomic_load_n(&frame_thread, __ATOMIC_RELAXED);
    return thread != 0 && thread == gettid();
}

static void frame_done(void) {
    if (!presented) {
        /* Whether a window surface may be backed by an accelerated renderer: "0" keeps GL out. */
        const char* accel = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        note("first_frame", "");
        note("framebuffer_acceleration", accel != NULL && *accel != '\0' ? accel : "unset");
    }
    presented = 1;
    count_present();
}

/* The next definition of a function: the real SDL one. */
static void (*next(const char* name))(void) {
    void* symbol = dlsym(RTLD_NEXT, name);
    void (*function)(void) = NULL;
    memcpy(&function, &symbol, sizeof function);
    return function;
}
#define REAL(name) ((__typeof__(&name))next(#name))

int SDL_PollEvent(SDL_Event* event) {
    if (__atomic_load_n(&frame_thread, __ATOMIC_RELAXED) == 0)
        __atomic_store_n(&frame_thread, gettid(), __ATOMIC_RELAXED);
    if (on_frame_thread() && !polling) frame_boundary();
    const int got = REAL(SDL_PollEvent)(event);
    if (on_frame_thread()) polling = got != 0;
    return got;
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
    const int mine = on_frame_thread();
    const Uint64 start = mine ? now_ns() : 0;
    const int status = REAL(nanosleep)(request, remaining);
    if (mine) slept += now_ns() - start;
    return status;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remaining) {
    const int mine = on_frame_thread();
    const Uint64 start = mine ? now_ns() : 0;
    const int status = REAL(clock_nanosleep)(clock, flags, request, remaining);
    if (mine) slept += now_ns() - start;
    return status;
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    SDL_Window* window = REAL(SDL_CreateWindow)(title, x, y, w, h, flags);
    if (window != NULL && !(flags & SDL_WINDOW_HIDDEN)) window_up();
    return window;
}

void SDL_ShowWindow(SDL_Window* window) {
    REAL(SDL_ShowWindow)(window);
    window_up();
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    SDL_Renderer* renderer = REAL(SDL_CreateRenderer)(window, index, flags);
    SDL_RendererInfo info;
    if (renderer != NULL && SDL_GetRendererInfo(renderer, &info) == 0) note("renderer", info.name);
    rendered = rendered || renderer != NULL;
    return renderer;
}

SDL_Renderer* SDL_CreateSoftwareRenderer(SDL_Surface* surface) {
    SDL_Renderer* renderer = REAL(SDL_CreateSoftwareRenderer)(surface);
    if (renderer != NULL) note("renderer", "software (on a surface)");
    rendered = rendered || renderer != NULL;
    return renderer;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    REAL(SDL_RenderPresent)(renderer);
    frame_done();
}

static void surface_done(void) {
    if (!rendered && !presented) note("renderer", "window surface");
    frame_done();
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    const int status = REAL(SDL_UpdateWindowSurface)(window);
    surface_done();
    return status;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int numrects) {
    const int status = REAL(SDL_UpdateWindowSurfaceRects)(window, rects, numrects);
    surface_done();
    return status;
}

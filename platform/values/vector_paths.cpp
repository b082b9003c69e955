/*
 * Detects the widest vector width once, during static initialization. The width in use is kept in
 * an atomic that limit() can narrow but never raise above the detected one.
 */
#include "platform/values/vector_paths.hpp"

#include <atomic>

namespace quenmoor::vector_paths {

namespace {

Width detect() noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();  // this may run before the compiler's own start-up code
    return __builtin_cpu_supports("avx2") ? Width::avx2 : Width::sse2;
#elif defined(__SSE2__)
    return Width::sse2;
#else
    return Width::scalar;
#endif
}

const Width widest_width = detect();
std::atomic<Width> current_width{widest_width};

}  // namespace

Width widest() noexcept { return widest_width; }

Width current() noexcept { return current_width.load(std::memory_order_relaxed); }

void limit(Width w) noexcept {
    // A request above the detected width is clamped down to it, so asking for avx2 on an sse2-only
    // machine stores sse2.
    current_width.store(w < widest_width ? w : widest_width, std::memory_order_relaxed);
}

}  // namespace quenmoor::vector_paths

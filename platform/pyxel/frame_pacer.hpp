#pragma once
// Frame pacing: when the next frame is due. A frame that starts a little late keeps the
// rhythm; after a long stall (a blocking update) the schedule restarts from now instead of
// rushing to catch up.

namespace pyxel {

class FramePacer {
public:
    explicit FramePacer(int fps) : period_ms_(1000.0 / fps) {}

    // Called as a frame is about to start at `now_ms`: how many milliseconds to wait first.
    [[nodiscard]] double wait_before_frame(double now_ms) {
        if (!started_) {
            started_ = true;
            next_due_ms_ = now_ms + period_ms_;
            return 0.0;
        }
        const double wait = next_due_ms_ - now_ms;
        if (wait > 0.0) {
            next_due_ms_ += period_ms_;
            return wait;
        }
        next_due_ms_ = -wait <= period_ms_ ? next_due_ms_ + period_ms_ : now_ms + period_ms_;
        return 0.0;
    }

    [[nodiscard]] double period_ms() const { return period_ms_; }

private:
    double period_ms_;
    double next_due_ms_ = 0.0;
    bool started_ = false;
};

}  // namespace pyxel

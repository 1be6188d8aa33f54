#pragma once
// Work over many records on a logical thread (a deletion, an export, a report's batches). Every
// window of the program is a fiber on the one GUI thread, so such work must let the main loop run
// now and then, or every window freezes. The rule each such loop keeps lives here:
//
//   - the work runs in slices of about kSliceMs; when SliceUsed() says so, the caller ends its
//     batch (commits it, lets go of its locks) and calls Pause(), which lets the main loop deliver
//     the input already on its way and run the other threads (no nested event loop);
//   - a close-down of the program is a stop: Pause() gives false from the moment the close-down
//     reaches the thread, whenever it comes;
//   - once the work has run about kProgressAfterMs, Progress() is told how far it has come (the
//     window engine's LongWork shows it in a window with a stop button).
//
// On the main stack (no logical thread) nothing can wait: Pause() only says whether to go on.
// Qt Core only: the file and relation managers pace their batches with it without any window.

#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace vx::eng {

class CloseDownHook;

class Pace {
public:
    static constexpr int kSliceMs = 30;
    static constexpr int kProgressAfterMs = 1000;

    // total: the number of steps (0: unknown).
    explicit Pace(int total = 0);
    virtual ~Pace();
    Pace(const Pace&) = delete;
    Pace& operator=(const Pace&) = delete;

    void SetTotal(int total) { total_ = total; }
    int Total() const { return total_; }
    // True when the running slice is used up: time to end the batch and Pause().
    bool SliceUsed() const;
    // Between two batches: `done` steps are finished. Lets the main loop run, tells the progress;
    // false when the work is to stop (the program closes, or the user stopped it).
    bool Pause(int done);
    // Whether the work was stopped (by a close-down or Stop()); it stays stopped.
    bool Stopped();
    bool ClosingDown() const;
    // Stops the work at its next pause (the user's stop button).
    void Stop();

protected:
    // Called at a pause once the work has run kProgressAfterMs: `done` of Total() steps finished.
    virtual void Progress(int /*done*/) {}

private:
    int total_ = 0;
    bool stopped_ = false;
    QElapsedTimer started_, slice_;
    std::unique_ptr<CloseDownHook> hook_;
};

// Runs `job` on another OS thread (one of a few kept for such jobs, none started per job while one
// is idle) while the running logical thread waits for it: the main loop and every other thread go
// on meanwhile (a call that blocks, such as starting another application or syncing a large
// commit, freezes nothing). The job must not touch widgets or per-thread data. On the main stack it
// runs here. When the waiting thread is unwound (the program ends) the job is waited for.
void runAside(const std::function<void()>& job);

namespace detail {
// Jobs of runAside not finished yet (the test harness is not idle while one runs).
int asideJobsRunning();
}  // namespace detail

}  // namespace vx::eng

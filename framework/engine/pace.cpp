#include "framework/engine/pace.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/engine/threads.h"

namespace vx::eng {

Pace::Pace(int total) : total_(total) {
    started_.start();
    slice_.start();
    // A close-down stops the work at its next pause; closingDown() tells the same from then on.
    hook_ = std::make_unique<CloseDownHook>([this] { stopped_ = true; });
}

Pace::~Pace() = default;

bool Pace::SliceUsed() const { return slice_.elapsed() >= kSliceMs; }

bool Pace::ClosingDown() const { return closingDown(); }

bool Pace::Stopped() {
    if (closingDown()) stopped_ = true;
    return stopped_;
}

void Pace::Stop() {
    stopped_ = true;
    detail::schedule();
}

bool Pace::Pause(int done) {
    if (Stopped()) return false;
    if (detail::currentState()) {
        if (started_.elapsed() >= kProgressAfterMs) Progress(done);
        detail::letPendingInputIn();
    }
    slice_.restart();
    return !Stopped();
}

namespace {

// The OS threads that run jobs aside: started when none is idle, kept for the next job, ended
// with the program.
class AsidePool {
public:
    ~AsidePool() {
        {
            std::lock_guard<std::mutex> l(m_);
            quit_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    void post(std::function<void()> job) {
        std::lock_guard<std::mutex> l(m_);
        jobs_.push_back(std::move(job));
        if (idle_ > 0) cv_.notify_one();
        else threads_.emplace_back([this] { loop(); });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            while (jobs_.empty() && !quit_) {
                ++idle_;
                cv_.wait(l);
                --idle_;
            }
            if (jobs_.empty()) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            l.unlock();
            job();
            l.lock();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    int idle_ = 0;
    bool quit_ = false;
};

AsidePool& pool() {
    static AsidePool p;
    return p;
}

std::atomic<int> g_asideRunning{0};

}  // namespace

int detail::asideJobsRunning() { return g_asideRunning.load(); }

void runAside(const std::function<void()>& job) {
    if (!detail::currentState() || !QCoreApplication::instance()) {
        job();
        return;
    }
    // Shared with the job: the waiting thread's stack may be unwound (the program ends) before
    // the job is done, and is then kept until it is.
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    ++g_asideRunning;
    pool().post([&job, state] {
        job();
        {
            std::lock_guard<std::mutex> l(state->m);
            state->done = true;
        }
        state->cv.notify_all();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { detail::schedule(); }, Qt::QueuedConnection);
        --g_asideRunning;  // after the wake-up is queued: whoever sees none running finds it there
    });
    struct Join {
        State& s;
        ~Join() {
            std::unique_lock<std::mutex> l(s.m);
            s.cv.wait(l, [this] { return s.done; });
        }
    } join{*state};
    detail::waitUntil([state] {
        std::lock_guard<std::mutex> l(state->m);
        return state->done;
    });
}

}  // namespace vx::eng

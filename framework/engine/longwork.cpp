#include "framework/engine/longwork.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <thread>

#include "framework/engine/threads.h"
#include "framework/engine/window.h"

namespace vx::eng {

LongWork::LongWork(QString title, int total) : title_(std::move(title)), total_(total) {
    started_.start();
    slice_.start();
    // A close-down stops the work at its next pause; closingDown() tells the same from then on.
    hook_ = std::make_unique<CloseDownHook>([this] { stopped_ = true; });
}

LongWork::~LongWork() {
    if (window_) window_->deleteLater();
}

bool LongWork::SliceUsed() const { return slice_.elapsed() >= kSliceMs; }

bool LongWork::ClosingDown() const { return closingDown(); }

bool LongWork::Stopped() {
    if (closingDown()) stopped_ = true;
    return stopped_;
}

bool LongWork::Pause(int done) {
    if (Stopped()) return false;
    if (detail::currentState()) {
        if (started_.elapsed() >= kProgressAfterMs) showProgress(done);
        detail::letPendingInputIn();
    }
    slice_.restart();
    return !Stopped();
}

void LongWork::showProgress(int done) {
    if (!window_) {
        QWidget* parent = nullptr;
        if (Window* frame = Window::frame()) parent = frame->outer();
        else if (Window* w = Window::current()) parent = w->outer();
        auto* w = new QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        w->setObjectName(QStringLiteral("longWork"));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setWindowTitle(title_);
        auto* layout = new QVBoxLayout(w);
        auto* label = new QLabel(w);
        label->setObjectName(QStringLiteral("longWorkText"));
        auto* bar = new QProgressBar(w);
        bar->setObjectName(QStringLiteral("longWorkBar"));
        bar->setMinimumWidth(280);
        auto* stop = new QPushButton(QString::fromUtf8("Остановить"), w);
        stop->setObjectName(QStringLiteral("longWorkStop"));
        QObject::connect(stop, &QPushButton::clicked, w, [this] {
            stopped_ = true;
            detail::schedule();
        });
        layout->addWidget(label);
        layout->addWidget(bar);
        layout->addWidget(stop, 0, Qt::AlignHCenter);
        window_ = w;
        label_ = label;
        bar_ = bar;
        w->show();
    }
    if (label_)
        label_->setText(total_ > 0 ? QString::fromUtf8("Выполнено: %1 из %2").arg(done).arg(total_)
                                   : QString::fromUtf8("Выполнено: %1").arg(done));
    if (bar_) {
        bar_->setRange(0, total_ > 0 ? total_ : 0);
        if (total_ > 0) bar_->setValue(done);
    }
}

void runAside(const std::function<void()>& job) {
    if (!detail::currentState() || !QCoreApplication::instance()) {
        job();
        return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([&job, done] {
        job();
        done->store(true);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { detail::schedule(); }, Qt::QueuedConnection);
    });
    // Joined however the wait ends: the job refers to what lives on the waiting thread's stack.
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable()) t.join();
        }
    } join{worker};
    detail::waitUntil([done] { return done->load(); });
}

}  // namespace vx::eng

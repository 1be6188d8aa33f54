/*
 * Pace subclass whose Progress builds a tool window on its first call, with a text label, a
 * progress bar and a stop button, and updates them on every call. The window is parented to the
 * frame's outer widget, or the current window's, or none. The stop button calls Stop. The widgets
 * are held by QPointer, so if one is destroyed elsewhere its pointer becomes null and the updates
 * skip it.
 */
#include "framework/engine/longwork.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "framework/engine/window.h"

namespace vx::eng {

LongWork::LongWork(QString title, int total) : Pace(total), title_(std::move(title)) {}

LongWork::~LongWork() {
    // window_ is null when Progress never ran or the widget is already gone; deleteLater also
    // takes the label, bar and button, which are its children.
    if (window_) window_->deleteLater();
}

void LongWork::Progress(int done) {
    if (!window_) {
        QWidget* parent = nullptr;
        if (Window* frame = Window::frame()) parent = frame->outer();
        else if (Window* w = Window::current()) parent = w->outer();
        auto* w = new QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        w->setObjectName(QStringLiteral("longWork"));
        // Closing the window only hides it, so the QPointers keep pointing at live widgets until
        // the destructor.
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
        // The connection uses w as context, so it ends when the window is destroyed.
        QObject::connect(stop, &QPushButton::clicked, w, [this] { Stop(); });
        layout->addWidget(label);
        layout->addWidget(bar);
        layout->addWidget(stop, 0, Qt::AlignHCenter);
        window_ = w;
        label_ = label;
        bar_ = bar;
        w->show();
    }
    if (label_)
        label_->setText(Total() > 0 ? QString::fromUtf8("Выполнено: %1 из %2").arg(done).arg(Total())
                                   : QString::fromUtf8("Выполнено: %1").arg(done));
    if (bar_) {
        // With an unknown total the range is 0..0, which QProgressBar shows as a busy indicator,
        // and the label shows only the done count.
        bar_->setRange(0, Total() > 0 ? Total() : 0);
        if (Total() > 0) bar_->setValue(done);
    }
}

}  // namespace vx::eng

#pragma once
// Long work of a window (a deletion, an export): the pacing of pace.h, and once the work has run
// about a second a progress window that shows how far it has come, with a button "Остановить"
// that stops it at its next pause.

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QWidget>

#include "framework/engine/pace.h"

namespace vx::eng {

class LongWork : public Pace {
public:
    // title: the progress window's title; total: the number of steps (0: unknown).
    explicit LongWork(QString title, int total = 0);
    ~LongWork() override;

    // The progress window while it is shown (tests).
    QWidget* ProgressWindow() const { return window_.data(); }

protected:
    void Progress(int done) override;

private:
    QString title_;
    QPointer<QWidget> window_;
    QPointer<QLabel> label_;
    QPointer<QProgressBar> bar_;
};

}  // namespace vx::eng

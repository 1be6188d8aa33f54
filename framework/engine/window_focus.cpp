// The focus: moved by the user, by Tab and by the program; the Tab order; a sheet's pages turned
// by Ctrl+PgDn and Ctrl+PgUp.
#include "window_impl.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

namespace vx::eng {

void WindowImpl::raiseTabOf(int i) {
    int tab = 0;
    int sheet = sheetOf(i, &tab);
    if (sheet < 0 || !ctls[sheet].widget) return;
    auto* tw = static_cast<QTabWidget*>(ctls[sheet].widget.data());
    if (tw->currentIndex() + 1 != tab) {
        {
            Suppress sp(this);
            tw->setCurrentIndex(tab - 1);
        }
        applyVisibility();
    }
    raiseTabOf(sheet);
}

void WindowImpl::moveFocus(int feq, Qt::FocusReason reason, bool selected) {
    Control* c = ctl(feq);
    if (!c || !c->widget) return;
    if (focusFeq && focusFeq != feq)
        if (Control* old = ctl(focusFeq)) complete(*old);
    raiseTabOf(indexOf(c));
    const bool moved = focusFeq != feq;
    focusFeq = feq;
    showMsg(c->msg);
    c->widget->setFocus(reason);
    // Tab and Shift+Tab say so in the event's key code: a control that acts on the focus may
    // pass it on the way it came.
    const int how = reason == Qt::TabFocusReason ? key::Tab : reason == Qt::BacktabFocusReason ? key::Shift + key::Tab : 0;
    if (selected && (moved || reason == Qt::OtherFocusReason)) enqueue(ev::Selected, feq, how);
}

// Qt moved the focus onto a control. Only the user's own move is a Selected event: a click, or a
// shortcut (the engine moves the focus itself for Tab, Backtab and SELECT, see moveFocus). Qt
// also passes the focus on by itself, and says Tab for it, when the focused control is hidden or
// disabled (a tab page turning hides its controls); it restores the focus when a window is
// activated again or a popup or dialog closes. Those moves are followed, so that FOCUS() names
// the control that has the focus, but raise no Selected: some controls act when they get the
// focus, and a move the user did not make must not run them.
void WindowImpl::onFocusIn(Control& c, Qt::FocusReason reason) {
    if (c.feq == focusFeq || !focusable(c.type)) return;
    const bool byUser = !suppress && (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason);
    if (focusFeq)
        if (Control* old = ctl(focusFeq)) complete(*old);  // finishes its edit (nothing under suppress)
    focusFeq = c.feq;
    showMsg(c.msg);
    if (byUser) enqueue(ev::Selected, c.feq);
}

// A control that gets the focus where the MDI area does not show it (a window taller or wider
// than the frame: a small screen) is scrolled into the area's view, with a small margin; the
// window keeps its size and its place among the others.
void WindowImpl::showInArea(const Control& c) {
    if (!sub || !c.widget || !c.widget->isVisible()) return;
    QMdiArea* area = sub->mdiArea();
    if (!area) return;
    QWidget* view = area->viewport();
    if (!view->isAncestorOf(c.widget)) return;
    const QRect r(c.widget->mapTo(view, QPoint(0, 0)), c.widget->size());
    constexpr int margin = 6;
    auto bring = [](QScrollBar* bar, int lo, int hi, int size) {
        int d = 0;
        if (hi > size) d = hi - size;  // past the far edge: bring its far side in
        if (lo - d < 0) d = lo;        // before the near edge (or larger than the view): its near side first
        if (!d) return;
        areaScrolling = true;
        bar->setValue(bar->value() + d);
        areaScrolling = false;
    };
    bring(area->verticalScrollBar(), r.top() - margin, r.bottom() + 1 + margin, view->height());
    bring(area->horizontalScrollBar(), r.left() - margin, r.right() + 1 + margin, view->width());
}

// Ctrl+PgDn and Ctrl+PgUp with the focus on a sheet's page turn it to the next or the previous
// tab that is shown (round from the last to the first), as a click on that tab does, and the
// focus goes to the first control of the new page in Tab order. False when the control is on no
// sheet.
bool WindowImpl::turnSheet(int i, bool forward) {
    int tab = 0;
    const int sheet = sheetOf(i, &tab);
    if (sheet < 0 || !ctls[sheet].widget) return false;
    const int next = turnPage(sheet, forward);
    if (next < 0) return true;
    auto onPage = [&](int feq) {
        const Control* k = ctl(feq);
        int t = 0;
        return k && sheetOf(indexOf(k), &t) == sheet && t == next + 1;
    };
    for (int feq : self->tabOrder())
        if (onPage(feq)) {
            moveFocus(feq, Qt::TabFocusReason, true);
            return true;
        }
    // A page whose controls are all out of the Tab order: its first one that can take the focus.
    for (int j = 0; j < static_cast<int>(ctls.size()); ++j) {
        const Control& k = ctls[j];
        if (k.feq > 0 && k.widget && focusable(k.type) && effectiveVisible(j) && effectiveEnabled(j) && onPage(k.feq)) {
            moveFocus(k.feq, Qt::TabFocusReason, true);
            return true;
        }
    }
    // Nothing on the page takes the focus: it goes on past the sheet, as Tab would take it.
    if (focusFeq && !effectiveVisible(indexOf(ctl(focusFeq)))) self->focusNext(true);
    return true;
}

// The next (or previous) tab of a sheet that is shown and enabled, round from the last to the
// first, becomes the current one as a click on it does; its index, -1 when there is no other.
int WindowImpl::turnPage(int sheet, bool forward) {
    auto* tw = static_cast<QTabWidget*>(ctls[sheet].widget.data());
    const int n = tw->count();
    int next = -1;
    for (int step = 1; step < n && next < 0; ++step) {
        const int t = ((tw->currentIndex() + (forward ? step : -step)) % n + n) % n;
        if (tw->isTabVisible(t) && tw->isTabEnabled(t)) next = t;
    }
    if (next >= 0) tw->setCurrentIndex(next);  // the page shows, NewSelection of the sheet
    return next;
}

// With the focus on a control of no sheet (the lists beside a sheet, say), Ctrl+PgDn and
// Ctrl+PgUp turn the window's sheet when it has exactly one that is shown; the focus stays. False
// when there is no such sheet or no other tab to turn to (a list keeps the keys for its ends).
bool WindowImpl::turnOnlySheet(bool forward) {
    int found = -1;
    for (int j = 0; j < static_cast<int>(ctls.size()); ++j) {
        if (desc->controls[j].type != CType::Sheet || !ctls[j].widget || !effectiveVisible(j) || !effectiveEnabled(j)) continue;
        if (found >= 0) return false;
        found = j;
    }
    if (found < 0) return false;
    return turnPage(found, forward) >= 0;
}

int Window::focus() const { return d_->focusFeq; }

void Window::select(int feq) {
    // A control that cannot take the focus (a prompt, a picture, a hidden or disabled control)
    // passes it on to the next one that can, in control-number order; SKIP does not matter here.
    auto canTake = [this](int f) {
        Control* c = d_->ctl(f);
        if (!c || !c->widget || !focusable(c->type) || f <= 0) return false;
        const int i = d_->indexOf(c);
        if (!d_->effectiveEnabled(i) || d_->parentWidgetFor(i) == d_->toolHolder) return false;
        for (int p = i; p >= 0; p = d_->desc->controls[p].parent)
            if (d_->ctls[p].hide) return false;
        return true;
    };
    if (!d_->ctl(feq)) return;
    int target = 0;
    if (canTake(feq)) {
        target = feq;
    } else {
        std::vector<int> all;
        for (const Control& c : d_->ctls)
            if (canTake(c.feq)) all.push_back(c.feq);
        std::sort(all.begin(), all.end());
        auto it = std::upper_bound(all.begin(), all.end(), feq);
        if (it != all.end()) target = *it;
        else if (!all.empty()) target = all.front();
    }
    if (target) d_->moveFocus(target, Qt::OtherFocusReason, true);
}

std::vector<int> Window::tabOrder() const {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < static_cast<int>(d_->ctls.size()); ++i) {
        const Control& c = d_->ctls[i];
        if (c.feq <= 0 || !c.widget || !focusable(c.type) || c.skip) continue;
        if (!d_->effectiveEnabled(i) || !d_->effectiveVisible(i)) continue;
        // Hidden controls and controls on a tab that is not current are out.
        bool hidden = false;
        for (int p = i; p >= 0; p = d_->desc->controls[p].parent)
            if (d_->ctls[p].hide) hidden = true;
        if (hidden) continue;
        if (d_->parentWidgetFor(i) == d_->toolHolder) continue;
        v.push_back({c.feq, i});
    }
    std::sort(v.begin(), v.end());
    std::vector<int> r;
    for (auto& p : v) r.push_back(p.first);
    return r;
}

void Window::focusNext(bool forward) {
    const int next = nextInTabOrder(d_->focusFeq, forward);
    if (next) d_->moveFocus(next, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason, true);
}

int Window::nextInTabOrder(int cur, bool forward) const {
    auto order = tabOrder();
    if (order.empty()) return 0;
    auto it = std::find(order.begin(), order.end(), cur);
    int next;
    if (it == order.end()) {
        auto up = std::upper_bound(order.begin(), order.end(), cur);
        if (forward) next = up == order.end() ? order.front() : *up;
        else next = up == order.begin() ? order.back() : *(up - 1);
    } else if (forward) {
        next = (it + 1 == order.end()) ? order.front() : *(it + 1);
    } else {
        next = it == order.begin() ? order.back() : *(it - 1);
    }
    return next;
}

}  // namespace vx::eng

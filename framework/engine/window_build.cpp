// Building a window from a layout: its frame (the main window or a window's box, the menus, the
// toolbar, the status bar), then each control (the widgets for the content: window_controls.cpp).
#include "window_impl.h"

namespace vx::eng {

namespace {
// The menu a menu, an item or a separator of the layout goes into (none: the menu bar).
QMenu* menuAbove(WindowImpl& win, const CtlDesc& d) {
    if (d.parent < 0) return nullptr;
    auto it = win.actions.find(win.ctls[d.parent].feq);
    return it != win.actions.end() && it->second ? it->second->menu() : nullptr;
}
}  // namespace

// The control's settings as the layout declares them.
void WindowImpl::initControl(int i) {
    const CtlDesc& d = desc->controls[i];
    Control& c = ctls[i];
    c.window = self;
    c.desc = &d;
    c.feq = d.feq;
    c.type = d.type;
    c.hide = d.hide;
    c.disable = d.disable;
    c.readOnly = d.readOnly;
    c.req = d.req;
    c.skip = d.skip;
    c.imm = d.imm;
    c.font = d.font;
    c.bg = d.bg;
    c.tip = d.tip;
    c.msg = d.msg;
    c.text = d.text;
    c.drop = d.drop;
    c.parentIndex = d.parent;
    c.rangeLow = d.rangeLow;
    c.rangeHigh = d.rangeHigh;
    c.step = d.step;
    c.alerts = d.alerts;
    if (!d.picture.empty()) c.pic = pic::parse(d.picture);
    if (!d.use.empty() && d.use[0] != '?') {
        c.var = vars::find(d.use);
        c.oem = vars::keptIn866(d.use);
    }
    c.inputWidth = widthOf(c);
    if (d.type == CType::Tab) {
        int k = 0;
        for (int j = d.parent + 1; j <= i; ++j)
            if (desc->controls[j].parent == d.parent && desc->controls[j].type == CType::Tab) ++k;
        c.tabIndex = k;
    }
}

void WindowImpl::buildControl(int i) {
    initControl(i);
    const CtlDesc& d = desc->controls[i];
    Control& c = ctls[i];
    if (d.keyword == "separator") {
        if (QMenu* m = menuAbove(*this, d)) m->addSeparator();
        return;
    }
    QWidget* w = makeWidget(c, parentWidgetFor(i));
    if (!w) return;
    c.widget = w;
    widgetMap().insert(w, {this, i});
    applyFont(c);
    if (d.type != CType::Line) {  // a line has placed itself
        QSize hint = w->sizeHint();
        int wpx = d.w >= 0 ? px(d.w, true) : hint.width();
        int hpx = d.h >= 0 ? px(d.h, false) : hint.height();
        w->setGeometry(px(d.x, true), px(d.y, false), std::max(0, wpx), std::max(0, hpx));
    }
    if (d.h >= 0 && (d.type == CType::Entry || d.type == CType::DropList || d.type == CType::Combo || d.type == CType::DropCombo)) {
        lineBoxes[d.feq] = w->geometry();
        fitLine(c);
    }
    applyState(c);
    applyAlignment(c);
}

void WindowImpl::makeMenu(Control& c) {
    const CtlDesc& d = *c.desc;
    const int feq = d.feq;
    QMenu* parentMenu = menuAbove(*this, d);
    QMenu* m = new QMenu(d.text, parentMenu ? static_cast<QWidget*>(parentMenu) : static_cast<QWidget*>(mw ? mw->menuBar() : content.data()));
    // A menu bar would show an icon in place of the menu's name: there the menu shows its
    // name only; inside a menu the icon stands beside the name.
    if (!d.icon.isEmpty() && parentMenu) m->setIcon(loadIcon(d.icon));
    if (parentMenu) parentMenu->addMenu(m);
    else if (mw) mw->menuBar()->addMenu(m);
    actions[feq] = m->menuAction();
    // While the menu is open the status zone shows its message, until an item of it is
    // highlighted; when the menu bar's menu closes, the zone shows what it showed before.
    connect(m, &QMenu::aboutToShow, this, [this, feq, top = !parentMenu] {
        QLabel* z = msgZone();
        if (!z) return;
        if (top && !menuOpen) menuMsgBefore = z->text(), menuOpen = true;
        if (Control* k = ctl(feq)) z->setText(k->msg);
    });
    if (!parentMenu)
        connect(m, &QMenu::aboutToHide, this, [this] {
            // Another menu of the bar may open at once (the mouse moved along the bar): its
            // aboutToShow comes first and keeps the saved text.
            QTimer::singleShot(0, this, [this] {
                if (!menuOpen || !mw) return;
                for (QAction* a : mw->menuBar()->actions())
                    if (a->menu() && a->menu()->isVisible()) return;
                if (QLabel* z = msgZone()) z->setText(menuMsgBefore);
                menuOpen = false;
            });
        });
}

void WindowImpl::makeItem(Control& c) {
    const CtlDesc& d = *c.desc;
    const int feq = d.feq;
    QMenu* parentMenu = menuAbove(*this, d);
    QAction* a = new QAction(d.text, parentMenu ? static_cast<QObject*>(parentMenu) : static_cast<QObject*>(this));
    if (!d.icon.isEmpty() && parentMenu) a->setIcon(loadIcon(d.icon));  // on the bar: its name only
    if (parentMenu) parentMenu->addAction(a);
    else if (mw) mw->menuBar()->addAction(a);
    connect(a, &QAction::triggered, this, [this, feq] {
        Control* k = ctl(feq);
        if (!k) return;
        // A close item chosen while the window's close is already asked is that same request.
        if (k->desc && k->desc->stdAction == "close" && closeAsked()) return;
        stdAction(*k), enqueue(ev::Accepted, feq);
    });
    connect(a, &QAction::hovered, this, [this, feq] {
        if (Control* k = ctl(feq)) showMsg(k->msg);
    });
    actions[feq] = a;
}

// The toolbar holds its controls in one widget, sized to them.
void WindowImpl::makeToolbar(Control& c) {
    if (!mw) return;
    const int i = indexOf(&c);
    toolbar = new QToolBar(mw);
    toolbar->setMovable(false);
    toolHolder = new QWidget(toolbar);
    toolbar->addWidget(toolHolder);
    mw->addToolBar(toolbar);
    widgetMap().insert(toolHolder, {this, -1});
    int maxX = 0, maxY = 0;
    for (int j = i + 1; j < static_cast<int>(desc->controls.size()); ++j) {
        bool inside = false;
        for (int p = desc->controls[j].parent; p >= 0; p = desc->controls[p].parent)
            if (p == i) inside = true;
        if (!inside) continue;
        const CtlDesc& cd = desc->controls[j];
        maxX = std::max(maxX, cd.x + std::max(cd.w, 60));
        maxY = std::max(maxY, cd.y + std::max(cd.h, 10));
    }
    toolHolder->setFixedSize(px(maxX, true), px(maxY + 2, false));
}

void WindowImpl::build() {
    const WinDesc& wd = *desc;
    installFontSubstitutions();
    font = fontOf(wd.font, QApplication::font());
    du = DialogUnits::of(font);
    title = wd.text;
    const QSize clientPx(px(wd.w, true), px(wd.h, false));
    if (wd.kind == WinKind::Frame) buildFrame(clientPx);
    else buildBox(clientPx);
    holder->setWindowTitle(title);
    if (!wd.icon.isEmpty()) holder->setWindowIcon(loadIcon(wd.icon));
    holder->installEventFilter(this);
    widgetMap().insert(content, {this, -1});
    if (holder != content) widgetMap().insert(holder, {this, -1});

    ctls.resize(wd.controls.size());
    for (int i = 0; i < static_cast<int>(wd.controls.size()); ++i) {
        if (wd.controls[i].feq != 0) byFeq[wd.controls[i].feq] = i;
        if (!wd.controls[i].name.empty()) byName.insert(QString::fromStdString(wd.controls[i].name).toUpper(), i);
        if (!wd.controls[i].use.empty() && wd.controls[i].use[0] != '?')
            byName.insert(QString::fromStdString(wd.controls[i].use).toUpper(), i);
    }
    alerts = wd.alerts;
    for (int i = 0; i < static_cast<int>(wd.controls.size()); ++i) buildControl(i);
    // A field's name may be a caption declared after it: named once every control has its text.
    for (Control& c : ctls) nameForReaders(c);
    nameWindowForReaders();
    restack();
    applyVisibility();
    for (Control& c : ctls) displayOne(c);
    if (!zones.empty() && zones[0] && !wd.msg.isEmpty()) zones[0]->setText(wd.msg);  // its own status bar

    place();
}

void WindowImpl::makeStatus(QStatusBar* sb) {
    const WinDesc& wd = *desc;
    status = sb;
    for (std::size_t z = 0; z < wd.statusZones.size(); ++z) {
        auto* l = new QLabel(sb);
        zones.push_back(l);
        int wz = wd.statusZones[z];
        if (wz < 0) sb->addWidget(l, 1);
        else {
            l->setFixedWidth(px(wz, true));
            sb->addPermanentWidget(l);
        }
    }
}

// The program's main window: its MDI area holds the other windows.
void WindowImpl::buildFrame(QSize clientPx) {
    const WinDesc& wd = *desc;
    mw = new QMainWindow;
    mw->setAttribute(Qt::WA_DeleteOnClose, false);
    mw->setFont(font);
    mdi = new QMdiArea(mw);
    mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mw->setCentralWidget(mdi);
    content = mdi;
    outer = holder = mw;
    if (!wd.statusZones.empty()) makeStatus(mw->statusBar());
    mw->resize(clientPx.width(), clientPx.height() + 60);
    if (!g_frame) g_frame = self;
}

// Any other window: a box holding the content and the status bar, a window of its own or a
// child in the main window's MDI area.
void WindowImpl::buildBox(QSize clientPx) {
    const WinDesc& wd = *desc;
    auto* box = new QWidget;
    box->setFont(font);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    content = new QWidget(box);
    content->setFont(font);
    lay->addWidget(content, 1);
    if (!wd.statusZones.empty()) {
        auto* sb = new QStatusBar(box);
        sb->setSizeGripEnabled(wd.resize);
        lay->addWidget(sb);
        makeStatus(sb);
        sb->setFixedHeight(sb->sizeHint().height());
    }
    if (wd.bg >= 0) {
        QPalette pal = content->palette();
        pal.setColor(QPalette::Window, colorOf(wd.bg));
        content->setPalette(pal);
        content->setAutoFillBackground(true);
    }
    const int statusH = status ? status->sizeHint().height() : 0;
    box->resize(clientPx.width(), clientPx.height() + statusH);
    lay->activate();
    if (content->height() != clientPx.height())
        box->resize(clientPx.width(), box->height() + clientPx.height() - content->height());
    outer = box;
    if (wd.kind == WinKind::MdiChild && g_frame && g_frame->impl().mdi) {
        makeSubWindow(box, clientPx, statusH);
    } else {
        box->setWindowFlag(Qt::Window);
        holder = box;
    }
    if (wd.minW > 0) holder->setMinimumSize(px(wd.minW, true), px(wd.minH, false));
    if (wd.maxW > 0) holder->setMaximumSize(px(wd.maxW, true) + (sub ? 8 : 0), px(wd.maxH, false) + statusH + (sub ? 30 : 0));
}

void WindowImpl::makeSubWindow(QWidget* box, QSize clientPx, int statusH) {
    sub = new QMdiSubWindow;
    sub->setWidget(box);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    g_frame->impl().mdi->addSubWindow(sub);
    installEngineFilter();  // before the MDI area's own key handling
    sub->resize(sub->sizeHint().expandedTo(QSize(clientPx.width() + 8, clientPx.height() + statusH + 30)));
    holder = sub;
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates oldS, Qt::WindowStates newS) {
                if (!opened) return;
                if ((oldS & Qt::WindowActive) && !(newS & Qt::WindowActive)) enqueue(ev::LoseFocus), activeMsg(false);
                if (!(oldS & Qt::WindowActive) && (newS & Qt::WindowActive)) enqueue(ev::GainFocus), activeMsg(true);
            });
}

}  // namespace vx::eng

// The controls in a window's content: one builder for each kind of control.
#include "window_impl.h"

namespace vx::eng {

using detail::qtAlign;

namespace {

// Draws a single line across its own box: vertical when the box is at most one pixel wide,
// horizontal when at most one pixel high, otherwise a diagonal corner to corner, with up_ choosing
// which diagonal.
class Line : public QWidget {
public:
    Line(QWidget* p, int color, bool fromBottom) : QWidget(p), color_(color), up_(fromBottom) {}
    int color_;
    bool up_;
    // Pen width in pixels, starting at 1.
    int width_ = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A negative colour means none was declared, so the palette's text colour is used.
        p.setPen(QPen(color_ >= 0 ? colorOf(color_) : palette().windowText().color(), width_));
        // The width test comes first, so a 1×1 box (a line declared with no width or height) draws
        // a vertical stroke from (0,0) to (0,1).
        if (width() <= 1) p.drawLine(0, 0, 0, height());
        else if (height() <= 1) p.drawLine(0, 0, width(), 0);
        else if (up_) p.drawLine(0, height() - 1, width() - 1, 0);
        else p.drawLine(0, 0, width() - 1, height() - 1);
    }
};

// A tab bar whose tabs may each have a background colour (kept as the tab's data).
class ColorTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        // Hidden tabs are skipped, so they leave no painted shape behind.
        for (int i = 0; i < count(); ++i) {
            if (!isTabVisible(i)) continue;
            QStyleOptionTab opt;
            initStyleOption(&opt, i);
            // A tab whose data holds no colour yields an invalid QColor and is drawn whole by the
            // style.
            QColor col = tabData(i).value<QColor>();
            if (col.isValid()) {
                // Shape first, then the colour fill inset by 2 pixels (except at the bottom, so it
                // meets the page), then the label last so the text stays on top of the fill.
                p.drawControl(QStyle::CE_TabBarTabShape, opt);
                p.fillRect(opt.rect.adjusted(2, 2, -2, 0), col);
                p.drawControl(QStyle::CE_TabBarTabLabel, opt);
            } else {
                p.drawControl(QStyle::CE_TabBarTab, opt);
            }
        }
    }
};

class Sheet : public QTabWidget {
public:
    // The tab bar is replaced in the constructor, before any tab is added, so the colours makeTab
    // stores as tab data are painted by ColorTabBar.
    explicit Sheet(QWidget* parent) : QTabWidget(parent) { setTabBar(new ColorTabBar(this)); }
};

// A group box in the classic look: the frame's top line runs through the middle of the caption,
// with a gap for the caption, so the caption takes no room above the frame.
class GroupFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    // The caption's box and the height of the frame's top line, in widget pixels.
    QRect captionRect() const {
        // With no caption the rect is null, and paintEvent then draws an unbroken top line.
        if (title().isEmpty()) return {};
        const QFontMetrics fm(font());
        const int x0 = fm.averageCharWidth();
        // The caption starts one average character width in, and its width is clipped to leave
        // that margin on both sides, never below 0. Example: widget 100 px wide, x0 = 6, so the
        // caption is at most 88 px wide.
        return QRect(x0, 0, std::min(fm.horizontalAdvance(title()), std::max(0, width() - 2 * x0)), fm.height());
    }
    // Half the font height puts the top line through the caption's middle.
    int lineY() const { return title().isEmpty() ? 0 : QFontMetrics(font()).height() / 2; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = palette();
        // Right and bottom stop 2 pixels short so the light copy drawn 1 pixel lower and to the
        // right still fits inside the widget.
        const int top = lineY(), right = width() - 2, bottom = height() - 2;
        const QRect cap = captionRect();
        // Draws the four sides shifted by d; with a caption the top line is split, leaving a gap
        // from 2 pixels before the caption to 3 after it.
        auto frame = [&](int d, const QColor& col) {
            p.setPen(col);
            p.drawLine(d, top + d, d, bottom + d);
            p.drawLine(d, bottom + d, right + d, bottom + d);
            p.drawLine(right + d, top + d, right + d, bottom + d);
            if (cap.isNull()) {
                p.drawLine(d, top + d, right + d, top + d);
            } else {
                // max and min keep each half of the top line inside the frame when the caption is
                // nearly as wide as the box.
                p.drawLine(d, top + d, std::max(d, cap.left() - 2), top + d);
                p.drawLine(std::min(right + d, cap.right() + 3), top + d, right + d, top + d);
            }
        };
        // The light frame is drawn first, one pixel down and right, then the mid-tone frame over
        // it at offset 0, giving the etched look.
        frame(1, pal.color(QPalette::Light));  // etched: a light line under a dark one
        frame(0, pal.color(QPalette::Mid));
        if (!cap.isNull()) {
            p.setPen(pal.color(QPalette::WindowText));
            p.setFont(font());
            p.drawText(cap, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
        }
    }
};

// A label tied to a variable (a non-empty use) takes mouse events; any other label lets clicks
// pass through to the widget under it.
QWidget* makeLabel(const CtlDesc& d, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setText(d.text);
    l->setAlignment(qtAlign(d.align));
    l->setAttribute(Qt::WA_TransparentForMouseEvents, !d.use.empty() ? false : true);
    return l;
}

QWidget* makeOption(const CtlDesc& d, QWidget* parent) {
    auto* g = new QGroupBox(d.text, parent);
    g->setFlat(true);
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With no caption the style sheet removes the box's border.
    if (d.text.isEmpty()) g->setStyleSheet(QStringLiteral("QGroupBox{border:0}"));
    return g;
}

QWidget* makeGroup(const CtlDesc& d, QWidget* parent) {
    auto* g = new GroupFrame(d.text, parent);
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    return g;
}

// A panel or a box.
QWidget* makeFrame(const CtlDesc& d, QWidget* parent) {
    auto* f = new QFrame(parent);
    // A Box gets a plain box frame; a Panel gets the style's panel frame.
    f->setFrameShape(d.type == CType::Box ? QFrame::Box : QFrame::StyledPanel);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return f;
}

// A line takes its place itself: a line of no width or height is one pixel thick.
QWidget* makeLine(const WindowImpl& win, const CtlDesc& d, QWidget* parent) {
    // The line takes its colour from the font colour; an "up" key in the extra settings picks the
    // rising diagonal.
    auto* l = new Line(parent, d.font.color, d.extra.count("up") > 0);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    int x0 = win.px(d.x, true), y0 = win.px(d.y, false);
    // Negative sizes count as 0, and each side is at least one pixel, so a line with no width
    // becomes a 1-pixel vertical stroke.
    int wpx = std::max(1, win.px(std::max(d.w, 0), true)), hpx = std::max(1, win.px(std::max(d.h, 0), false));
    l->setGeometry(x0, y0, wpx, hpx);
    return l;
}

QWidget* makeImage(Control& c, QWidget* parent) {
    const CtlDesc& d = *c.desc;
    auto* im = new ImageBox(parent);
    // The file wins over the icon when both are given; the chosen name is kept as the control's
    // text.
    c.text = d.file.isEmpty() ? d.icon : d.file;  // the picture file is the image's text
    im->img = loadPicture(c.text);
    return im;
}

}  // namespace

QWidget* WindowImpl::makeWidget(Control& c, QWidget* parent) {
    const CtlDesc& d = *c.desc;
    switch (d.type) {
    // Menus, items, toolbars and tabs go into other structures and return null, so buildControl
    // stops there and places no widget.
    case CType::Menu: makeMenu(c); return nullptr;
    case CType::Item: makeItem(c); return nullptr;
    case CType::Toolbar: makeToolbar(c); return nullptr;
    case CType::Tab: makeTab(c); return nullptr;
    case CType::Prompt:
    case CType::String: return makeLabel(d, parent);
    case CType::Entry: return makeEntry(c, parent);
    case CType::Text: return makeText(c, parent);
    case CType::Button: return makeButton(c, parent);
    case CType::Check: return makeCheck(c, parent);
    case CType::Option: return makeOption(d, parent);
    case CType::Radio: return makeRadio(c, parent);
    case CType::Spin: return makeSpin(c, parent);
    case CType::List: return makeList(c, parent);
    case CType::DropList:
    case CType::Combo:
    case CType::DropCombo: return makeDropBox(c, parent);
    case CType::Sheet: return makeSheet(c, parent);
    case CType::Group: return makeGroup(d, parent);
    case CType::Region: return new QWidget(parent);
    case CType::Panel:
    case CType::Box: return makeFrame(d, parent);
    case CType::Line: return makeLine(*this, d, parent);
    case CType::Image: return makeImage(c, parent);
    // Types with no case here also return null and get no widget.
    default: return nullptr;  // a menu bar: the window has one of its own
    }
}

QWidget* WindowImpl::makeEntry(Control& c, QWidget* parent) {
    const CtlDesc& d = *c.desc;
    const int feq = d.feq;
    auto* e = new QLineEdit(parent);
    e->setFrame(!d.flat);
    // Typing stops where the field stops, and at a character it cannot keep: nothing typed
    // is cut off later without a word.
    guardTyping(c, e);
    // With the default alignment, a picture that aligns right right-aligns the field; any declared
    // alignment is used as given.
    e->setAlignment(qtAlign(d.align == Align::Default && c.pic && c.pic->align == pic::Align::Right ? Align::Right : d.align));
    // textEdited fires only for the user's typing, not for setText, so a value displayed by the
    // program does not count as an edit.
    connect(e, &QLineEdit::textEdited, this, [this, feq] {
        if (suppress) return;
        Control* k = ctl(feq);
        if (!k) return;
        edited(*k);
        if (k->imm) immEdited(*k);
    });
    // An edit is finished by Enter or when the focus moves to another control of the window
    // (moveFocus, onFocusIn); a switch to another window does not finish it.
    connect(e, &QLineEdit::returnPressed, this, [this, feq] {
        if (Control* k = ctl(feq)) complete(*k);
    });
    // Decimal alignment depends on the text itself, so it is applied again on every change, the
    // program's included.
    if (d.align == Align::Decimal)
        connect(e, &QLineEdit::textChanged, this, [this, feq] {
            if (Control* k = ctl(feq)) applyAlignment(*k);
        });
    return e;
}

QWidget* WindowImpl::makeText(Control& c, QWidget* parent) {
    const int feq = c.feq;
    auto* t = new QPlainTextEdit(parent);
    // Tab moves on to the next control rather than being typed into the text.
    t->setTabChangesFocus(true);
    // textChanged also fires when the program sets the text, so the suppress check is what keeps a
    // displayed value from counting as an edit.
    connect(t, &QPlainTextEdit::textChanged, this, [this, feq] {
        if (suppress) return;
        Control* k = ctl(feq);
        if (!k) return;
        edited(*k);
        if (k->imm) immEdited(*k);
    });
    return t;
}

QWidget* WindowImpl::makeButton(Control& c, QWidget* parent) {
    const CtlDesc& d = *c.desc;
    const int feq = d.feq;
    QAbstractButton* b;
    // Buttons inside the toolbar's holder are auto-raising tool buttons; the flat, default and
    // auto-default settings apply only to push buttons.
    if (parent == toolHolder) {
        auto* tb = new QToolButton(parent);
        tb->setAutoRaise(true);
        b = tb;
    } else {
        auto* pb = new QPushButton(parent);
        pb->setFlat(d.flat);
        pb->setAutoDefault(false);
        // The default look only: Enter is the engine's (onKey), the window is no QDialog.
        pb->setDefault(d.isDefault);
        b = pb;
    }
    b->setText(d.text);
    if (!d.icon.isEmpty()) {
        b->setIcon(loadIcon(d.icon));
        // The icon fills the button less 6 pixels each way, but is never below 8. Example: a
        // button 30×20 pixels gets a 24×14 icon.
        if (d.w > 0 && d.h > 0) b->setIconSize(QSize(std::max(8, px(d.w, true) - 6), std::max(8, px(d.h, false) - 6)));
    }
    connect(b, &QAbstractButton::clicked, this, [this, feq] {
        if (suppress) return;
        if (!ctl(feq)) return;
        // Only a different control holding the focus is completed first; a click on the control
        // already focused goes straight to the event.
        if (focusFeq && focusFeq != feq)
            if (Control* f = ctl(focusFeq); f && !complete(*f)) return;
        // A value just refused (the click took the focus from its field) voids the press.
        enqueue(ev::Accepted, feq, key::MouseLeft);
    });
    return b;
}

QWidget* WindowImpl::makeCheck(Control& c, QWidget* parent) {
    const CtlDesc& d = *c.desc;
    const int feq = d.feq;
    // A check box with an icon is a toggle button showing the picture.
    QAbstractButton* cb;
    if (!d.icon.isEmpty()) {
        auto* tb = new QToolButton(parent);
        tb->setCheckable(true);
        tb->setText(d.text);
        tb->setIcon(loadIcon(d.icon));
        // Icon only when there is no text; otherwise the text sits beside the icon.
        tb->setToolButtonStyle(d.text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        if (d.w > 0 && d.h > 0) tb->setIconSize(QSize(std::max(8, px(d.w, true) - 6), std::max(8, px(d.h, false) - 6)));
        cb = tb;
    } else {
        cb = new QCheckBox(d.text, parent);
    }
    connect(cb, &QAbstractButton::clicked, this, [this, feq](bool on) {
        if (suppress) return;
        Control* k = ctl(feq);
        if (!k) return;
        // The variable receives valueOn or valueOff, converted to code page 1251; a check box with
        // no variable only sends Accepted.
        if (k->var.valid()) k->var.setText(cp::toCp1251(on ? k->desc->valueOn : k->desc->valueOff));
        enqueue(ev::Accepted, feq);
    });
    return cb;
}

QWidget* WindowImpl::makeRadio(Control& c, QWidget* parent) {
    const int feq = c.feq;
    auto* r = new QRadioButton(c.desc->text, parent);
    // Qt does not uncheck the sibling radios here; a click writes the value to the enclosing
    // option's variable and redisplays that option.
    r->setAutoExclusive(false);
    connect(r, &QRadioButton::clicked, this, [this, feq] {
        if (suppress) return;
        Control* k = ctl(feq);
        if (!k) return;
        // When the parent is an option, the radio's value (its declared value, or else its text)
        // goes to the option, and the Accepted event carries the option's number, not the radio's.
        int opt = k->parentIndex;
        if (opt >= 0 && ctls[opt].type == CType::Option) {
            Control& o = ctls[opt];
            QString v = k->desc->hasValue ? k->desc->value : k->desc->text;
            if (o.var.valid()) o.var.setText(cp::toCp1251(v));
            displayOne(o);
            enqueue(ev::Accepted, o.feq);
        } else {
            enqueue(ev::Accepted, feq);
        }
    });
    return r;
}

QWidget* WindowImpl::makeSpin(Control& c, QWidget* parent) {
    const CtlDesc& d = *c.desc;
    const int feq = d.feq;
    auto* s = new detail::DecSpin(parent);
    s->setFrame(!d.flat);
    s->setKeyboardTracking(true);
    // The bounds are set only when they parse; the step is copied only when it parses.
    if (auto lo = dec(d.rangeLow)) s->low = lo;
    if (auto hi = dec(d.rangeHigh)) s->high = hi;
    if (auto st = dec(d.step)) s->step = *st;
    // A spin box is right-aligned unless another alignment is declared.
    s->setAlignment(qtAlign(d.align == Align::Default ? Align::Right : d.align));
    QLineEdit* le = s->findChild<QLineEdit*>();
    if (c.inputWidth > 0) le->setMaxLength(c.inputWidth);
    // Text that does not parse reads as a default Decimal.
    s->value = [le] { return Decimal::parse(cp::toCp1251(le->text()).c_str()).value_or(Decimal()); };
    // A number is stored in the variable and shown through the picture when there is one; without
    // a variable its plain decimal text is shown. Suppress keeps the setText from counting as an
    // edit.
    s->setValue = [this, feq, le](const Decimal& v) {
        Control* k = ctl(feq);
        if (!k) return;
        std::string t;
        if (k->var.valid()) {
            k->var.setNumber(v);
            t = k->pic ? pic::format(*k->pic, k->var) : k->var.text();
        } else {
            t = v.toString();
        }
        Suppress sp(this);
        le->setText(cp::fromCp1251(t));
    };
    // A step is a finished selection, not a pending edit, so changed is cleared before
    // NewSelection is queued.
    s->stepped = [this, feq] {
        if (Control* k = ctl(feq)) k->changed = false;
        enqueue(ev::NewSelection, feq);
    };
    connect(le, &QLineEdit::textEdited, this, [this, feq] {
        if (Control* k = ctl(feq)) edited(*k);
    });
    connect(le, &QLineEdit::returnPressed, this, [this, feq] {
        if (Control* k = ctl(feq)) complete(*k);
    });
    if (d.align == Align::Decimal)
        connect(le, &QLineEdit::textChanged, this, [this, feq] {
            if (Control* k = ctl(feq)) applyAlignment(*k);
        });
    return s;
}

QWidget* WindowImpl::makeList(Control& c, QWidget* parent) {
    const CtlDesc& d = *c.desc;
    const int feq = d.feq;
    auto* v = new QTreeView(parent);
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setItemsExpandable(false);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setAllColumnsShowFocus(true);
    auto* m = new detail::ListModel(v, detail::parseListFormat(d.format));
    // The items come from the from text split at '|': "a|b|c" gives three rows.
    if (!d.from.isEmpty()) m->items = d.from.split(QLatin1Char('|'));
    v->setModel(m);
    // The header shows only when at least one column has a heading.
    v->header()->setVisible(std::any_of(m->cols.begin(), m->cols.end(), [](auto& col) { return !col.header.isEmpty(); }));
    v->header()->setSectionsClickable(true);
    v->header()->setStretchLastSection(true);
    for (int k = 0; k < static_cast<int>(m->cols.size()); ++k) v->setColumnWidth(k, px(m->cols[k].width, true));
    auto* dl = new detail::ListDelegate(v, &c);
    dl->model = m;
    dl->styles = &listStyles[feq];
    dl->listFg = d.font.color;
    dl->listBg = d.bg;
    dl->selFg = d.selFg;
    dl->selBg = d.selBg;
    dl->duY = du.y;
    dl->duX = du.x;
    v->setItemDelegate(dl);
    // The control keeps the delegate, which was given a pointer back to it.
    c.impl = dl;
    // A click is a new selection even on the row already highlighted: the list's owner may
    // read its rows again (another program may have changed them). A new selection made by the
    // mouse carries the mouse key, so that the owner can tell it from one it made itself.
    auto movedByPress = std::make_shared<bool>(false);
    connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, feq, movedByPress] {
        *movedByPress = QApplication::mouseButtons() != Qt::NoButton;
        if (!suppress) enqueue(ev::NewSelection, feq, *movedByPress ? key::MouseLeft : 0);
    });
    connect(v, &QAbstractItemView::pressed, this, [this, feq, movedByPress](const QModelIndex& idx) {
        // Column numbers are 1-based; 0 is never stored here.
        if (Control* k = ctl(feq)) k->mouseDownColumn = idx.column() + 1;
        if (!*movedByPress && !suppress && QApplication::mouseButtons() == Qt::LeftButton)
            enqueue(ev::NewSelection, feq, key::MouseLeft);
        *movedByPress = false;
    });
    connect(v, &QAbstractItemView::doubleClicked, this, [this, feq] { enqueue(ev::Accepted, feq, key::MouseLeft2); });
    // Header sections are reported 1-based in the event's key.
    connect(v->header(), &QHeaderView::sectionClicked, this, [this, feq](int s) { enqueue(ev::HeaderPressed, feq, s + 1); });
    return v;
}

// A drop list, a combo or a drop combo.
QWidget* WindowImpl::makeDropBox(Control& c, QWidget* parent) {
    const CtlDesc& d = *c.desc;
    const int feq = d.feq;
    auto* cb = new DropBox(parent);
    // A drop list only chooses from its items; a combo and a drop combo also take typed text.
    cb->setEditable(d.type != CType::DropList);
    cb->setFrame(!d.flat);
    if (!d.from.isEmpty()) cb->addItems(d.from.split(QLatin1Char('|')));
    if (d.drop > 0) cb->setMaxVisibleItems(d.drop);
    connect(cb, QOverload<int>::of(&QComboBox::activated), this, [this, feq] {
        if (suppress) return;
        Control* k = ctl(feq);
        if (!k) return;
        // The chosen item is read into the variable first, then changed is cleared, so the value
        // is not treated as an unfinished edit; NewSelection is then followed by Accepted.
        updateOne(*k);
        k->changed = false;
        enqueue(ev::NewSelection, feq);
        enqueue(ev::Accepted, feq);
    });
    // Only editable boxes have a line edit; typing guards and edit tracking apply only to them.
    if (cb->lineEdit()) {
        guardTyping(c, cb->lineEdit());
        connect(cb->lineEdit(), &QLineEdit::textEdited, this, [this, feq] {
            if (Control* k = ctl(feq)) edited(*k);
        });
        connect(cb->lineEdit(), &QLineEdit::returnPressed, this, [this, feq] {
            if (Control* k = ctl(feq)) complete(*k);
        });
    }
    return cb;
}

QWidget* WindowImpl::makeSheet(Control& c, QWidget* parent) {
    const int feq = c.feq, i = indexOf(&c);
    auto* tw = new Sheet(parent);
    connect(tw, &QTabWidget::currentChanged, this, [this, feq, i](int) {
        // makeTab adds pages under suppress, so adding the first page runs nothing here.
        if (suppress) return;
        applyVisibility();
        // The page shows the current tab's colour.
        for (int j = i + 1; j < static_cast<int>(ctls.size()); ++j)
            if (desc->controls[j].parent == i && ctls[j].type == CType::Tab) {
                auto* twp = static_cast<QTabWidget*>(ctls[i].widget.data());
                // tabIndex counts from 1 (see initControl): the second tab, tabIndex 2, matches
                // current index 1.
                if (ctls[j].tabIndex == twp->currentIndex() + 1 && ctls[j].bg >= 0) {
                    QPalette pal = twp->palette();
                    pal.setColor(QPalette::Window, colorOf(ctls[j].bg));
                    if (QWidget* page = twp->currentWidget()) {
                        page->setAutoFillBackground(true);
                        page->setPalette(pal);
                    }
                }
            }
        enqueue(ev::NewSelection, feq);
    });
    return tw;
}

// A tab is a page of its sheet.
void WindowImpl::makeTab(Control& c) {
    const CtlDesc& d = *c.desc;
    int sheet = d.parent;
    // A tab whose sheet got no widget is dropped. A sheet always comes before its tabs in the
    // layout, so its widget is built first.
    if (sheet < 0 || !ctls[sheet].widget) return;
    auto* tw = static_cast<QTabWidget*>(ctls[sheet].widget.data());
    auto* page = new QWidget;
    if (d.bg >= 0) {
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, colorOf(d.bg));
        page->setPalette(pal);
        page->setAutoFillBackground(true);
    }
    // Adding the first page makes it current and emits currentChanged; suppress keeps the sheet's
    // handler from running mid-build.
    Suppress sp(this);
    int at = tw->addTab(page, d.text);
    // The stored colour is what ColorTabBar paints behind the tab's label.
    if (d.bg >= 0) tw->tabBar()->setTabData(at, colorOf(d.bg));
}

}  // namespace vx::eng

// Run-time properties of a window and its controls; list sources, timers, status zones.
#include "window_impl.h"

namespace vx::eng {

namespace {

// The window's own properties (control 0).
QVariant windowProp(const Window& win, const WindowImpl& d, Prop p) {
    // Maps each window-level property to the window's geometry, its title, its font, or the
    // background from its description; d.font supplies the font name, size and style.
    switch (p) {
    case Prop::Text: return win.title();
    case Prop::X: return win.x();
    case Prop::Y: return win.y();
    case Prop::Width: return win.width();
    case Prop::Height: return win.height();
    case Prop::FontName: return d.font.family();
    case Prop::FontSize: return d.font.pointSize();
    case Prop::FontStyle: return styleOf(d.font);
    case Prop::Background: return d.desc->bg;
    // Any property not listed, such as FontColor or Hide asked of the window, gives an empty
    // QVariant.
    default: return {};
    }
}

// What a control shows as its value.
QVariant valueOf(const Control& c) {
    QWidget* w = c.widget;
    // A control without a widget reports its stored text as its value.
    if (!w) return c.text;
    switch (c.type) {
    case CType::Entry: return static_cast<QLineEdit*>(w)->text();
    case CType::Text: return static_cast<QPlainTextEdit*>(w)->toPlainText();
    // A spin's value is the text of its inner line edit, so a half-typed number is returned as
    // typed.
    case CType::Spin: return static_cast<QAbstractSpinBox*>(w)->findChild<QLineEdit*>()->text();
    case CType::DropList: case CType::Combo: case CType::DropCombo: return static_cast<QComboBox*>(w)->currentText();
    // A check box reports its declared on or off string, not a boolean.
    case CType::Check: return static_cast<QAbstractButton*>(w)->isChecked() ? c.desc->valueOn : c.desc->valueOff;
    case CType::Prompt: case CType::String: return static_cast<QLabel*>(w)->text();
    // An option's value is its variable's text, or an empty string when it has no variable.
    case CType::Option: return c.var.valid() ? text1251(c.var) : QString();
    default: return c.text;
    }
}

// The chosen row of a list, page of a sheet or item of a drop list (from 1; 0: none).
int selectedOf(const Control& c) {
    QWidget* w = c.widget;
    // A list reports its current row counted from 1, and 0 when no row is current.
    if (c.type == CType::List && w) {
        auto idx = static_cast<QTreeView*>(w)->currentIndex();
        return idx.isValid() ? idx.row() + 1 : 0;
    }
    // QTabWidget gives -1 when it has no tabs, so a sheet without pages reports 0.
    if (c.type == CType::Sheet && w) return static_cast<QTabWidget*>(w)->currentIndex() + 1;
    // QComboBox gives -1 when no item is chosen, so these report 0 in that case.
    if ((c.type == CType::DropList || c.type == CType::Combo || c.type == CType::DropCombo) && w)
        return static_cast<QComboBox*>(w)->currentIndex() + 1;
    return 0;
}

// How many rows a list shows at once.
int pageRows(QTreeView* tv) {
    // Row 0's size hint sets the row height. When that hint is not positive, the delegate's hint
    // for an empty index, drawn in the view's font, is used instead.
    int rowH = tv->sizeHintForRow(0);
    if (rowH <= 0) {
        QStyleOptionViewItem opt;
        opt.font = tv->font();
        rowH = tv->itemDelegate()->sizeHint(opt, QModelIndex()).height();
    }
    // The visible rows are the viewport height divided by the row height, never fewer than 1. For
    // example, 200 px / 18 px gives 11.
    return rowH > 0 ? std::max(1, tv->viewport()->height() / rowH) : 1;
}

// X, Y, Width or Height of a control, in dialog units.
int boxProp(const WindowImpl& d, const Control& c, Prop p) {
    QWidget* w = c.widget;
    // Without a widget, the box declared in the description is returned unchanged.
    if (!w) return p == Prop::X ? c.desc->x : p == Prop::Y ? c.desc->y : p == Prop::Width ? c.desc->w : c.desc->h;
    // A control with an entry in lineBoxes reports that stored box, not its widget's geometry,
    // which fitLine sizes to its line.
    auto box = d.lineBoxes.find(c.feq);
    const QRect r = box != d.lineBoxes.end() ? box->second : w->geometry();
    // Pixels are divided by the dialog-unit size and rounded by adding 0.5 before truncation. For
    // example, 136 px with du.x 6.5 gives 20.92 + 0.5, which truncates to 21.
    if (p == Prop::X) return static_cast<int>(r.x() / d.du.x + 0.5);
    if (p == Prop::Y) return static_cast<int>(r.y() / d.du.y + 0.5);
    if (p == Prop::Width) return static_cast<int>(r.width() / d.du.x + 0.5);
    return static_cast<int>(r.height() / d.du.y + 0.5);
}

}  // namespace

// feq 0 addresses the window itself. An unknown feq gives an empty QVariant.
QVariant Window::prop(int feq, Prop p) const {
    WindowImpl& d = *d_;
    if (feq == 0) return windowProp(*this, d, p);
    const Control* c = d.ctl(feq);
    if (!c) return {};
    QWidget* w = c->widget;
    switch (p) {
    case Prop::Text:
        // For controls the user types into, Text is the same as Value and is answered by reading
        // Value again.
        if (c->type == CType::Entry || c->type == CType::Spin || c->type == CType::Combo ||
            c->type == CType::DropCombo || c->type == CType::DropList || c->type == CType::Text)
            return prop(feq, Prop::Value);
        // A caption bound to a variable reports what its label currently shows, that is, the
        // formatted variable rather than c->text.
        if (c->var.valid() && (c->type == CType::String || c->type == CType::Prompt))
            return static_cast<QLabel*>(w)->text();
        return c->text;
    case Prop::Value: return valueOf(*c);
    // A blank face, a non-positive size or a negative style means the control uses the window
    // font's value.
    case Prop::FontName: return c->font.face.isEmpty() ? d.font.family() : c->font.face;
    case Prop::FontSize: return c->font.size > 0 ? c->font.size : d.font.pointSize();
    case Prop::FontColor: return c->font.color;
    case Prop::FontStyle: return c->font.style >= 0 ? c->font.style : styleOf(d.font);
    case Prop::Background: return c->bg;
    case Prop::Hide: return c->hide;
    case Prop::Disable: return c->disable;
    case Prop::ReadOnly: return c->readOnly;
    case Prop::Req: return c->req;
    case Prop::Skip: return c->skip;
    case Prop::Imm: return c->imm;
    case Prop::Type: return static_cast<int>(c->type);
    case Prop::Drop: return c->drop;
    case Prop::LineHeight: return c->lineHeight;
    case Prop::Column: return c->column;
    case Prop::MouseDownColumn: return c->mouseDownColumn;
    case Prop::Selected: return selectedOf(*c);
    case Prop::Items:
        // Lists count their model's rows and combo boxes their items; any other control has 0
        // items.
        if (c->type == CType::List && w) return static_cast<QTreeView*>(w)->model()->rowCount();
        if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->count();
        return 0;
    case Prop::PageRows:
        // Only tree views have a page height. Every other control reports 0.
        if (auto* tv = qobject_cast<QTreeView*>(w)) return pageRows(tv);
        return 0;
    case Prop::Tip: return c->tip;
    case Prop::Msg: return c->msg;
    // Returns the text the control's picture was parsed from, or an empty string when it has no
    // picture.
    case Prop::Picture: return c->pic ? QString::fromStdString(c->pic->text) : QString();
    case Prop::X:
    case Prop::Y:
    case Prop::Width:
    // Geometry is reported in dialog units, not pixels.
    case Prop::Height: return boxProp(d, *c, p);
    case Prop::Icon: return c->desc->icon;
    case Prop::RangeLow: return QString::fromStdString(c->rangeLow);
    case Prop::RangeHigh: return QString::fromStdString(c->rangeHigh);
    case Prop::Step: return QString::fromStdString(c->step);
    case Prop::Use: return QString::fromStdString(c->desc->use);
    case Prop::Feq: return c->feq;
    }
    // Properties outside the switch give an empty QVariant.
    return {};
}

namespace {

// Only the title and geometry can be set on the window; every other property is ignored.
void setWindowProp(Window& win, Prop p, const QVariant& v) {
    switch (p) {
    case Prop::Text: win.setTitle(v.toString()); break;
    case Prop::X: win.setPosition(v.toInt(), win.y()); break;
    case Prop::Y: win.setPosition(win.x(), v.toInt()); break;
    case Prop::Width: win.setSize(v.toInt(), win.height()); break;
    case Prop::Height: win.setSize(win.width(), v.toInt()); break;
    default: break;
    }
}

// A new text (c.text) for a control the user does not type into: a tab's, a button's, a
// caption's, an image's picture file.
void showNewText(WindowImpl& d, Control& c) {
    QWidget* w = c.widget;
    // A tab has no widget of its own to retitle. Its 1-based tabIndex selects the page of the
    // parent sheet, and nothing happens when the sheet or its widget is missing.
    if (c.type == CType::Tab) {
        int sheet = c.parentIndex;
        if (sheet >= 0 && d.ctls[sheet].widget)
            static_cast<QTabWidget*>(d.ctls[sheet].widget.data())->setTabText(c.tabIndex - 1, c.text);
    } else if (auto* cb = qobject_cast<QAbstractButton*>(w)) {
        cb->setText(c.text);
        // After a button's caption changes, nameForReaders runs with the new text.
        d.nameForReaders(c);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(c.text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(c.text);
    } else if (auto* im = dynamic_cast<ImageBox*>(w)) {
        // An image's text is its picture file: a new name shows that picture, blank none.
        im->img = c.text.trimmed().isEmpty() ? QImage() : loadPicture(c.text.trimmed());
        im->update();
    } else {
        // Widgets of any other kind only get applyState.
        d.applyState(c);
    }
}

// Writes a value into the widget only; the bound variable is not touched. Check boxes, drop lists
// and options fall to the default and are left unchanged.
void setValue(Control& c, const QVariant& v) {
    QWidget* w = c.widget;
    // A control without a widget has nowhere to show the value, so nothing happens.
    if (!w) return;
    switch (c.type) {
    case CType::Entry: static_cast<QLineEdit*>(w)->setText(v.toString()); break;
    case CType::Text: static_cast<QPlainTextEdit*>(w)->setPlainText(v.toString()); break;
    case CType::Spin: static_cast<QAbstractSpinBox*>(w)->findChild<QLineEdit*>()->setText(v.toString()); break;
    // Combos take the text as edit text, so it need not match any item.
    case CType::Combo: case CType::DropCombo: static_cast<QComboBox*>(w)->setEditText(v.toString()); break;
    case CType::Prompt: case CType::String: static_cast<QLabel*>(w)->setText(v.toString()); break;
    default: break;
    }
}

// A new background (c.bg): a tab keeps its colour in its sheet's tab bar.
void showBackground(WindowImpl& d, Control& c) {
    // Non-tab controls recolour through applyColors.
    if (c.type != CType::Tab) {
        d.applyColors(c);
        return;
    }
    int sheet = c.parentIndex;
    if (sheet >= 0 && d.ctls[sheet].widget) {
        QTabBar* bar = static_cast<QTabWidget*>(d.ctls[sheet].widget.data())->tabBar();
        // The tab's colour is stored as the tab data of its page at tabIndex-1, and the bar is
        // repainted to show it.
        bar->setTabData(c.tabIndex - 1, colorOf(c.bg));
        bar->update();
    }
}

// A control disabled or enabled (c.disable) takes the controls inside it along.
void showDisabled(WindowImpl& d, Control& c) {
    // The control's own state is applied first. Then every other control whose parent chain
    // reaches this control is re-enabled or disabled by effectiveEnabled.
    d.applyState(c);
    for (int j = 0; j < static_cast<int>(d.ctls.size()); ++j)
        if (d.ctls[j].widget && j != d.indexOf(&c)) {
            // The loop walks parents in the description up to a negative index. For example,
            // control 5 in group 3 on sheet 1 visits 3 and then 1, so disabling sheet 1 reaches
            // it.
            for (int q = d.desc->controls[j].parent; q >= 0; q = d.desc->controls[q].parent)
                if (q == d.indexOf(&c)) { d.ctls[j].widget->setEnabled(d.effectiveEnabled(j)); break; }
        }
}

void setSelected(WindowImpl& d, Control& c, int n) {
    QWidget* w = c.widget;
    if (c.type == CType::List && w) {
        auto* tv = static_cast<QTreeView*>(w);
        // n counts from 1. A value of 0, or a row past the end, clears the current index.
        int r = n - 1;
        if (r >= 0 && r < tv->model()->rowCount()) tv->setCurrentIndex(tv->model()->index(r, 0));
        else tv->setCurrentIndex(QModelIndex());
    } else if (c.type == CType::Sheet && w) {
        static_cast<QTabWidget*>(w)->setCurrentIndex(n - 1);
        // Changing the page can change which controls are visible, so visibility is applied again.
        d.applyVisibility();
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // n of 0 passes -1, which leaves the combo with no current item.
        cb->setCurrentIndex(n - 1);
    }
}

// X, Y, Width or Height of a control, in dialog units. A single-line control keeps its
// declared box and fits its line into it.
void setBoxProp(WindowImpl& d, Control& c, Prop p, int du) {
    QWidget* w = c.widget;
    if (!w) return;
    auto box = d.lineBoxes.find(c.feq);
    QRect r = box != d.lineBoxes.end() ? box->second : w->geometry();
    // d.px converts along the horizontal axis for X and Width, and along the vertical axis for Y
    // and Height.
    const int n = d.px(du, p == Prop::X || p == Prop::Width);
    // moveLeft and moveTop keep the size, while setWidth and setHeight keep the corner, so each
    // property changes one edge or dimension only.
    if (p == Prop::X) r.moveLeft(n);
    else if (p == Prop::Y) r.moveTop(n);
    else if (p == Prop::Width) r.setWidth(n);
    else r.setHeight(n);
    if (box != d.lineBoxes.end()) {
        // A single-line control has its stored declared box updated, and fitLine places the line
        // inside it; its geometry is not set directly.
        box->second = r;
        d.fitLine(c);
    } else {
        w->setGeometry(r);
    }
}

// RangeLow, RangeHigh or Step; a spin steps within the new range.
void setRangeProp(Control& c, Prop p, const QVariant& v) {
    // Range values are kept as strings on the control. A DecSpin re-reads all three of them, so
    // setting one does not reset the others.
    std::string s = v.toString().toStdString();
    if (p == Prop::RangeLow) c.rangeLow = s;
    else if (p == Prop::RangeHigh) c.rangeHigh = s;
    else c.step = s;
    if (auto* sp2 = dynamic_cast<detail::DecSpin*>(c.widget.data())) {
        sp2->low = dec(c.rangeLow);
        sp2->high = dec(c.rangeHigh);
        // A step that does not parse falls back to 1.
        sp2->step = dec(c.step).value_or(Decimal(1));
    }
}

}  // namespace

// feq 0 addresses the window itself. An unknown feq is ignored.
void Window::setProp(int feq, Prop p, const QVariant& v) {
    WindowImpl& d = *d_;
    if (feq == 0) {
        setWindowProp(*this, p, v);
        return;
    }
    Control* c = d.ctl(feq);
    if (!c) return;
    QWidget* w = c->widget;
    // While sp lives, the window is suppressed, so a KeepGuard validator accepts the engine's text
    // as it is rather than treating it as typing.
    WindowImpl::Suppress sp(&d);
    switch (p) {
    case Prop::Text:
        // Typed controls take Text as Value through a nested call, which then runs its own
        // alignment step. This call returns early so that step is not repeated.
        if (c->type == CType::Entry || c->type == CType::Spin || c->type == CType::Combo ||
            c->type == CType::DropCombo || c->type == CType::Text) {
            setProp(feq, Prop::Value, v);
            return;
        }
        // Other controls, drop lists included, store the text on the control and then display it.
        c->text = v.toString();
        showNewText(d, *c);
        break;
    case Prop::Value: setValue(*c, v); break;
    // Each font property is stored on the control and then the whole font is applied again.
    case Prop::FontName: c->font.face = v.toString(); d.applyFont(*c); break;
    case Prop::FontSize: c->font.size = v.toInt(); d.applyFont(*c); break;
    case Prop::FontColor: c->font.color = v.toInt(); d.applyFont(*c); break;
    case Prop::FontStyle: c->font.style = v.toInt(); d.applyFont(*c); break;
    case Prop::Background: c->bg = v.toInt(); showBackground(d, *c); break;
    case Prop::Hide:
        c->hide = v.toBool();
        d.applyVisibility();
        // A hidden control cannot hold the focus, so focusFeq is reset to 0 when the hidden
        // control had it.
        if (c->hide && d.focusFeq == feq) d.focusFeq = 0;
        break;
    case Prop::Disable: c->disable = v.toBool(); showDisabled(d, *c); break;
    case Prop::ReadOnly: c->readOnly = v.toBool(); d.applyState(*c); break;
    // Req, Skip and Imm are only stored here; other code reads them, for example refuse restores
    // the variable when Imm is set.
    case Prop::Req: c->req = v.toBool(); break;
    case Prop::Skip: c->skip = v.toBool(); break;
    case Prop::Imm: c->imm = v.toBool(); break;
    case Prop::Drop:
        c->drop = v.toInt();
        // A drop height of 0 or less still shows one item.
        if (auto* cb = qobject_cast<QComboBox*>(w)) cb->setMaxVisibleItems(std::max(1, c->drop));
        break;
    case Prop::LineHeight:
        c->lineHeight = v.toInt();
        // doItemsLayout lays the rows out again so the new line height takes effect.
        if (auto* tv = qobject_cast<QTreeView*>(w)) tv->doItemsLayout();
        break;
    case Prop::Column:
        c->column = v.toInt();
        if (w) w->update();
        // A tree view draws in its viewport, so the viewport is repainted as well as the widget.
        if (auto* tv = qobject_cast<QTreeView*>(w)) tv->viewport()->update();
        break;
    case Prop::MouseDownColumn: c->mouseDownColumn = v.toInt(); break;
    case Prop::Selected: setSelected(d, *c, v.toInt()); break;
    case Prop::Tip: c->tip = v.toString(); d.applyState(*c); break;
    case Prop::Msg: c->msg = v.toString(); d.applyState(*c); break;
    // The new picture is parsed, and then the variable is shown again through it.
    case Prop::Picture: c->pic = pic::parse(v.toString().toStdString()); d.displayOne(*c); break;
    case Prop::X:
    case Prop::Y:
    case Prop::Width:
    case Prop::Height: setBoxProp(d, *c, p, v.toInt()); break;
    case Prop::Icon:
        // Only button widgets take an icon. Reading Icon returns the description's icon.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setIcon(loadIcon(v.toString()));
        break;
    case Prop::RangeLow:
    case Prop::RangeHigh:
    case Prop::Step: setRangeProp(*c, p, v); break;
    // The variable is looked up by name and shown at once.
    case Prop::Use: c->var = vars::find(v.toString().toStdString()); d.displayOne(*c); break;
    default: break;
    }
    // A new text or font moves the decimal point of a decimal-aligned control.
    if (c->desc && c->desc->align == Align::Decimal) d.applyAlignment(*c);
}

namespace {
// A drop list or combo fed by a source shows the first column of each row.
void fillCombo(Control& c) {
    // Only combo boxes that have a source are filled.
    auto* cb = qobject_cast<QComboBox*>(c.widget.data());
    if (!cb || !c.source) return;
    auto cols = detail::parseListFormat(c.desc->format);
    // Without a list format, field 1 is shown as it is. Otherwise the first column's field is
    // shown through its picture.
    const int field = cols.empty() ? 1 : cols[0].field;
    const std::optional<pic::Picture> pc = cols.empty() ? std::nullopt : cols[0].pic;
    // The current index is remembered before clear() so it can be restored after the refill.
    const int cur = cb->currentIndex();
    cb->clear();
    for (int r = 0; r < c.source->rowCount(); ++r) {
        VarRef v = c.source->field(r, field);
        // An invalid field still adds an empty item, so item k stays source row k.
        cb->addItem(v.valid() ? cp::fromCp1251(pc ? pic::format(*pc, v) : v.text()) : QString());
    }
    // The old index is restored only when the refill still has that many items.
    if (cur >= 0 && cur < cb->count()) cb->setCurrentIndex(cur);
}
}  // namespace

void Window::setListSource(int feq, ListSource* src) {
    Control* c = d_->ctl(feq);
    // With no control or no widget, the source is not stored at all.
    if (!c || !c->widget) return;
    c->source = src;
    if (qobject_cast<QComboBox*>(c->widget.data())) {
        WindowImpl::Suppress sp(d_.get());
        fillCombo(*c);
        // displayOne runs after the refill, so the combo selects the item matching its variable.
        d_->displayOne(*c);
        return;
    }
    if (auto* tv = qobject_cast<QTreeView*>(c->widget.data())) {
        // The tree's model is taken as a ListModel; it gets the new source and reloads while
        // suppressed.
        auto* m = static_cast<detail::ListModel*>(tv->model());
        m->source = src;
        WindowImpl::Suppress sp(d_.get());
        m->reload();
    }
}

void Window::refreshList(int feq) {
    Control* c = d_->ctl(feq);
    if (!c || !c->widget) return;
    // A combo is refilled and keeps its index through fillCombo; it is not matched to its variable
    // again.
    if (qobject_cast<QComboBox*>(c->widget.data())) {
        WindowImpl::Suppress sp(d_.get());
        fillCombo(*c);
        return;
    }
    if (auto* tv = qobject_cast<QTreeView*>(c->widget.data())) {
        WindowImpl::Suppress sp(d_.get());
        // The current row is remembered before reload and restored when the reloaded list still
        // has it.
        int row = tv->currentIndex().row();
        static_cast<detail::ListModel*>(tv->model())->reload();
        if (row >= 0 && row < tv->model()->rowCount()) tv->setCurrentIndex(tv->model()->index(row, 0));
    }
}

void Window::setListStyle(int feq, int style, const ListStyle& s) {
    // The style is stored under the feq and style number even when no such control exists. A
    // control that has a widget is repainted.
    d_->listStyles[feq][style] = s;
    if (Control* c = d_->ctl(feq); c && c->widget) c->widget->update();
}

void Window::setTimer(int hundredths) {
    WindowImpl& d = *d_;
    // The timer is created on first use, owned by d, and connected once to timerTick.
    if (!d.timer) {
        d.timer = new QTimer(&d);
        QObject::connect(d.timer, &QTimer::timeout, &d, [&d] { d.timerTick(); });
    }
    // A value of 0 or less stops the timer. Otherwise hundredths become milliseconds, so 50 gives
    // 500 ms.
    if (hundredths <= 0) d.timer->stop();
    else d.timer->start(hundredths * 10);
}

int Window::timer() const {
    const QTimer* t = d_->timer;
    // Returns the interval in hundredths while the timer runs, so 500 ms gives 50; a stopped or
    // missing timer gives 0.
    return t && t->isActive() ? t->interval() / 10 : 0;
}

void Window::setStatusText(int zone, const QString& text) {
    // Zones count from 1. A zone out of range or without a label is ignored.
    if (zone >= 1 && zone <= static_cast<int>(d_->zones.size()) && d_->zones[zone - 1]) d_->zones[zone - 1]->setText(text);
}
QString Window::statusText(int zone) const {
    // A missing zone reads as empty text.
    if (zone >= 1 && zone <= static_cast<int>(d_->zones.size()) && d_->zones[zone - 1]) return d_->zones[zone - 1]->text();
    return {};
}
QString Window::title() const { return d_->title; }
void Window::setTitle(const QString& t) {
    // The title is stored even without a holder window. nameWindowForReaders then names the window
    // by its shown captions only when the title is blank.
    d_->title = t;
    if (d_->holder) d_->holder->setWindowTitle(t);
    d_->nameWindowForReaders();
}

}  // namespace vx::eng

/*
 * Implements the list browse: a BrowseClass joins a list control to a file through a queue of
 * rows, and keeps 1-based sort orders that may carry a range, a locator and a temporary replaced
 * order text. Init binds the file's record to this thread's evaluator, gives the queue to the
 * window and registers with the window manager; Kill undoes both. Window events reach it through
 * TakeEvent and TakeToolbar. A new highlight re-reads the record buffer and reloads child browses
 * ranged on this one, scroll events move the list, and accepted buttons open the update form
 * through Ask. Locators turn typed keys or entered text into LocateText calls on the order's
 * field.
 */
#include "browse.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

#include "framework/classlib/ordertext.h"
#include "framework/engine/threads.h"
#include "framework/types/codepage.h"
#include "framework/types/values.h"

namespace vx {

namespace ev = eng::ev;
namespace key = eng::key;
using eng::Prop;

// One evaluator for each thread, as kept by eng::PerThread. Init binds records into it, and
// SetFilter compiles its filter with it.
Evaluator& ThreadEvaluator() {
    static eng::PerThread<Evaluator> evaluator;
    return *evaluator;
}

// ------------------------------------------------------------------ locators

void LocatorClass::Init(int control, const FieldDesc& field, bool noCase) {
    // Typed text is cleared so a locator set up again starts with nothing typed.
    control_ = control;
    field_ = &field;
    noCase_ = noCase;
    text_.clear();
}

// Fails without a field or an open window. Otherwise it keeps the control's text as the locator
// text and locates on it.
bool EntryLocatorClass::TakeAccepted(BrowseClass& b) {
    if (!field_ || !b.Manager() || !b.Manager()->WindowPtr()) return false;
    text_ = std::string(clip(b.Manager()->Win().contents(control_)));
    b.LocateText(*field_, text_);
    return true;
}

namespace {
// A typed key as a code page 1251 character, 0 for none: Latin letters and digits by their key
// codes, any other character (Cyrillic letters, Ё, punctuation) by its typed-character code.
char keyChar(int keycode, bool noCase) {
    // Shift is masked off before the range checks, so 'A' and Shift+'A' both give 'A'. Cyrillic
    // letters reach the code only as typed characters, by their low byte. With noCase the result
    // is raised to upper case in code page 1251.
    unsigned char c = 0;
    const int k = keycode & ~key::Shift;
    if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z')) c = static_cast<unsigned char>(k);
    else if (k == key::Space) c = ' ';
    else if (key::isTypedChar(keycode)) c = static_cast<unsigned char>(keycode & 0xFF);
    if (noCase) c = cp::upper1251(c);
    return static_cast<char>(c);
}
}  // namespace

// Each key replaces the whole text with one character. Keys with no character, and Space, are
// refused so the list does not move.
bool StepLocatorClass::TakeKey(BrowseClass& b, int keycode) {
    if (!field_) return false;
    const char c = keyChar(keycode, noCase_);
    if (!c || c == ' ') return false;
    text_.assign(1, c);
    b.LocateText(*field_, text_);
    return true;
}

// Keys add to the text, and Backspace removes the last character. Example: typed text "ИВ", then
// Backspace, locates on "И". A second Backspace empties the text and scrolls to the top instead of
// locating. Backspace on empty text is refused.
bool IncrementalLocatorClass::TakeKey(BrowseClass& b, int keycode) {
    if (!field_) return false;
    if (keycode == key::Backspace) {
        if (text_.empty()) return false;
        text_.pop_back();
    } else {
        const char c = keyChar(keycode, noCase_);
        if (!c) return false;
        text_ += c;
    }
    if (text_.empty()) b.ScrollEnd(false);
    else b.LocateText(*field_, text_);
    return true;
}

// ------------------------------------------------------------------ set-up

BrowseClass::BrowseClass() = default;
// A browse destroyed without Kill (its thread unwound while a form was open) still leaves its
// list without a source before the queue goes.
BrowseClass::~BrowseClass() {
    // Kill sets wm_ to null, so a browse already killed is not killed again here.
    if (wm_) Kill();
}

void BrowseClass::Init(int list, FileManager& file, RelationManager* rel, WindowManager& wm,
                       std::vector<eng::Queue::Field> queueFields) {
    list_ = list;
    file_ = &file;
    rel_ = rel;
    wm_ = &wm;
    queue_ = std::make_unique<eng::Queue>(std::move(queueFields));
    // The binding happens only when the file has both a record layout and a buffer.
    if (file.Record && file.Buffer) ThreadEvaluator().bindRecord(*file.Record, file.Buffer);
    // Without an open window there is no list to feed. The browse still registers with the
    // manager.
    if (wm.WindowPtr()) wm.Win().setListSource(list, queue_.get());
    wm.AddItem(*this);
}

// The window is told to stop reading the queue before the rows behind it are cleared.
void BrowseClass::Kill() {
    if (wm_) {
        if (wm_->WindowPtr()) wm_->Win().setListSource(list_, nullptr);
        wm_->RemoveItem(*this);
    }
    rows_.clear();
    sortedPos_.clear();
    children_.clear();
    wm_ = nullptr;
}

void BrowseClass::AddField(const FieldDesc& fileField, int queueField) { copies_.push_back({&fileField, queueField}); }

// Returns the new order's 1-based number, the numbering SetSort, OrderText and OrderLocator use.
// An order with key 0 counts as sorted in memory (see sortedOrder).
int BrowseClass::AddSortOrder(int key, StepClass* step) {
    OrderDef o;
    o.key = key;
    o.step = step;
    orders_.push_back(o);
    return static_cast<int>(orders_.size());
}

// Adds to the last order, creating one if there is none. Parts are joined by a comma: "NAME" then
// "DATE" gives "NAME,DATE". An empty part adds no comma.
void BrowseClass::AppendOrder(const std::string& orderText) {
    if (orders_.empty()) AddSortOrder();
    std::string& t = orders_.back().text;
    if (!t.empty() && !orderText.empty()) t += ',';
    t += orderText;
}

// The range belongs to the last order. The parent lists this browse once, however often this is
// called, so resetChildren reloads it once when the parent's range value changes.
void BrowseClass::AddRange(const FieldDesc& field, VarRef value, BrowseClass* parent) {
    if (orders_.empty()) AddSortOrder();
    OrderDef& o = orders_.back();
    o.rangeField = &field;
    o.rangeValue = value;
    o.rangeParent = parent;
    if (parent && std::find(parent->children_.begin(), parent->children_.end(), this) == parent->children_.end())
        parent->children_.push_back(this);
}

void BrowseClass::AddLocator(LocatorClass* locator) {
    if (orders_.empty()) AddSortOrder();
    orders_.back().locator = locator;
}

// A filter that is empty after clipping leaves an empty Expression, meaning no filter.
void BrowseClass::SetFilter(const std::string& expression) {
    filter_ = std::string(clip(expression));
    filterExpr_ = filter_.empty() ? Expression() : ThreadEvaluator().compile(filter_);
}

// ------------------------------------------------------------------ orders

BrowseClass::OrderDef* BrowseClass::cur() {
    // Yields null for order 0, which means no sort has been set yet, and for a number past the
    // end.
    return order_ >= 1 && order_ <= Orders() ? &orders_[order_ - 1] : nullptr;
}
const BrowseClass::OrderDef* BrowseClass::cur() const {
    return order_ >= 1 && order_ <= Orders() ? &orders_[order_ - 1] : nullptr;
}

// Order 0 asks for the current order. While a replacement is on, its text stands in for the
// order's own.
std::string BrowseClass::OrderText(int order) const {
    const OrderDef* o = order == 0 ? cur() : (order >= 1 && order <= Orders() ? &orders_[order - 1] : nullptr);
    if (!o) return {};
    return o->replacedOn ? o->replaced : o->text;
}

LocatorClass* BrowseClass::OrderLocator(int order) const {
    return order >= 1 && order <= Orders() ? orders_[order - 1].locator : nullptr;
}

// A locator override wins over the order's own locator; SetSort drops the override whenever the
// order changes.
LocatorClass* BrowseClass::Locator() const {
    if (locatorOverride_) return locatorOverride_;
    const OrderDef* o = cur();
    return o ? o->locator : nullptr;
}

// A key-0 order, or an active non-empty replacement text, means rows are ordered in memory rather
// than by a file key.
bool BrowseClass::sortedOrder() const {
    const OrderDef* o = cur();
    if (!o) return false;
    return o->key == 0 || (o->replacedOn && !o->replaced.empty());
}

// Numbers out of range fall back to order 1. A real change switches off the old order's
// replacement and resets the new order's locator. Reloading then starts from the top when top_ is
// set. Otherwise it reloads at the buffered record on a change or when forced, and else refreshes
// in place. Returns 1 only when the order changed.
int BrowseClass::SetSort(int order, bool force) {
    if (order < 1 || order > Orders()) order = 1;
    const bool changed = order != order_;
    if (changed) {
        if (OrderDef* old = cur()) old->replacedOn = false;
        order_ = order;
        locatorOverride_ = nullptr;
        if (LocatorClass* l = Locator()) l->Reset();
    }
    if (top_) {
        ResetFromTop();
        postSelection();
    } else if (changed || force) {
        ResetAt(buffered_);
        postSelection();
    } else {
        ResetHere();
    }
    return changed ? 1 : 0;
}

// A browse never sorted (order_ 0) is sorted by order 1.
int BrowseClass::ResetSort(bool force) { return SetSort(order_ ? order_ : 1, force); }

// Only clears the flag and reports whether there was a replacement; the list is not reloaded here.
bool BrowseClass::RestoreSort() {
    OrderDef* o = cur();
    if (!o || !o->replacedOn) return false;
    o->replacedOn = false;
    return true;
}

// The replacement lasts until RestoreSort or a change of order. The list reloads at the buffered
// record with the new text.
void BrowseClass::ReplaceSort(const std::string& orderText, StepClass* step) {
    OrderDef* o = cur();
    if (!o) return;
    o->replaced = orderText;
    o->replacedStep = step;
    o->replacedOn = true;
    ResetAt(buffered_);
    postSelection();
}

// ------------------------------------------------------------------ the buffer

int BrowseClass::syncBuffer(bool children) {
    // A highlighted row whose record cannot be read again leaves a cleared buffer, not the old
    // record. No row (position 0) clears it too. buffered_ takes the row's position even when the
    // read failed.
    const int sel = Selected();
    const store::Position pos = RowPosition(sel);
    int rc = store::NoError;
    if (pos) {
        rc = file_->TryReget(pos);
        if (rc != store::NoError) file_->Record->clear(file_->Buffer);
    } else if (file_->Record) {
        file_->Record->clear(file_->Buffer);
    }
    buffered_ = pos;
    if (children) resetChildren();
    return rc;
}

// Raw bytes of each child's range value are compared with the bytes the child last loaded with.
// Example: the highlight moves from certificate 11 to 12, so the bytes differ and the child
// reloads, forced. A move to another row with the same value reloads nothing.
void BrowseClass::resetChildren() {
    for (BrowseClass* c : children_) {
        const OrderDef* o = c->cur();
        if (!o || !o->rangeValue.valid() || !c->wm_) continue;
        std::string now(reinterpret_cast<const char*>(o->rangeValue.data), o->rangeValue.size);
        if (now == c->lastRange_) continue;
        c->lastRange_ = now;
        c->ResetSort(true);
    }
}

// Reads the highlighted record without touching the child lists.
int BrowseClass::UpdateBuffer() { return syncBuffer(false); }

void BrowseClass::postSelection() {
    if (wm_ && wm_->WindowPtr()) wm_->Win().post(ev::NewSelection, list_);
}

// Outside filling a row (fillRow_ below 0) this gives an invalid reference, which SetQueueRecord
// skips.
VarRef BrowseClass::Q(int queueField) const {
    if (fillRow_ < 0) return {};
    return queue_->field(fillRow_, queueField);
}

void BrowseClass::SetQueueRecord() {
    for (const Copy& c : copies_) {
        VarRef src = VarRef::of(*c.from, file_->Buffer);
        VarRef dst = Q(c.to);
        if (!dst.valid()) continue;
        // Fields of identical type, size and places are copied byte for byte. Any other pair is
        // converted through text or number.
        if (src.type == dst.type && src.size == dst.size && src.places == dst.places) std::memcpy(dst.data, src.data, src.size);
        else if (src.isText()) dst.setText(src.text());
        else dst.setNumber(src.number());
    }
}

// Maps a list column to its first queue field by walking the format. Example: "40L*30R", column 2.
// Column 1 has '*', so it takes 1+4 fields, and column 2 starts at field 6. Text inside ~…~, @…@
// and (…) is skipped whole, so digits there are not read as a width. A column past the end, or no
// window or control, gives 0.
int BrowseClass::ColumnField(int column) const {
    if (!wm_ || !wm_->WindowPtr()) return 0;
    const eng::Control* c = wm_->Win().control(list_);
    if (!c || !c->desc) return 0;
    // Count value fields the way the list format consumes them.
    const QString& f = c->desc->format;
    int col = 0, field = 1;
    int i = 0;
    const int n = f.size();
    while (i < n) {
        // One column: width and alignment, then its modifiers up to the next column's width.
        while (i < n && f[i].isDigit()) ++i;
        if (i >= n) break;
        ++col;
        bool colors = false, style = false;
        ++i;  // alignment
        while (i < n && !f[i].isDigit()) {
            const QChar ch = f[i];
            if (ch == QLatin1Char('~')) {
                i = f.indexOf(QLatin1Char('~'), i + 1);
                if (i < 0) i = n;
                ++i;
                continue;
            }
            if (ch == QLatin1Char('@')) {
                i = f.indexOf(QLatin1Char('@'), i + 1);
                if (i < 0) i = n;
                ++i;
                continue;
            }
            if (ch == QLatin1Char('(')) {
                i = f.indexOf(QLatin1Char(')'), i + 1);
                if (i < 0) i = n;
                ++i;
                continue;
            }
            if (ch == QLatin1Char('*')) colors = true;
            if (ch == QLatin1Char('Y')) style = true;
            ++i;
        }
        if (col == column) return field;
        field += 1 + (colors ? 4 : 0) + (style ? 1 : 0);
    }
    return 0;
}

// Returns the file field of the first copy into that queue field, or null.
const FieldDesc* BrowseClass::FileFieldOf(int queueField) const {
    for (const Copy& c : copies_)
        if (c.to == queueField) return c.from;
    return nullptr;
}

// Only the first part of the order text counts, and only when its field is copied into the queue.
// Otherwise nothing moves. The probe, a copy of the queue, reads one row's value through the
// queue's layout. The stable sort keeps equal keys in their loaded order. The highlight stays on
// the same record, or goes to row 1 if it is gone. The queue is rebuilt from rows_ so both stay in
// step.
void BrowseClass::SortLoadedRows(const std::string& orderText) {
    auto parts = splitOrder(orderText);
    if (parts.empty() || rows_.empty() || !file_->Record) return;
    const FieldDesc* fd = file_->Record->find(parts.front().first);
    int qf = 0;
    for (const Copy& c : copies_)
        if (c.from == fd) qf = c.to;
    if (!qf) return;
    const bool desc = parts.front().second;
    const store::Position keep = RowPosition(Selected());
    eng::Queue probe = *queue_;
    auto valueAt = [&](const Row& r) {
        probe.rows().assign(1, r.q);
        return valueOf(probe.field(0, qf));
    };
    std::vector<std::pair<Value, Row>> keyed;
    for (Row& r : rows_) keyed.emplace_back(valueAt(r), std::move(r));
    std::stable_sort(keyed.begin(), keyed.end(), [desc](const auto& a, const auto& b) {
        int c = compareValues(a.first, b.first);
        return desc ? c > 0 : c < 0;
    });
    rows_.clear();
    int sel = 1;
    for (auto& k : keyed) {
        rows_.push_back(std::move(k.second));
        if (rows_.back().pos == keep) sel = Rows();
    }
    auto& q = queue_->rows();
    q.clear();
    for (const Row& r : rows_) q.push_back(r.q);
    RefreshList(sel);
}

// ------------------------------------------------------------------ forms

void BrowseClass::Ask(int request) {
    // inForm_ stops a second form from opening while one runs. Print uses PrintProcedure and every
    // other request uses AskProcedure; a zero procedure does nothing.
    if (!wm_ || inForm_) return;
    OrderDef* o = cur();
    int proc = request == Request::Print ? PrintProcedure : AskProcedure;
    if (!proc) return;
    if (request == Request::Insert) {
        // A range without a value could only give a record that this list never shows.
        if (o && o->rangeField && o->rangeValue.valid() && rangeEmpty()) return;
        // A refused prime stops the insert. The range field is then prefilled with the range
        // value, so the new record falls inside this list.
        if (file_->PrimeRecord() != Level::Benign) return;
        if (o && o->rangeField && o->rangeValue.valid()) {
            VarRef dst = VarRef::of(*o->rangeField, file_->Buffer);
            if (dst.isText()) dst.setText(o->rangeValue.text());
            else dst.setNumber(o->rangeValue.number());
        }
    } else {
        // A print runs whatever the list holds (the report says when it has nothing to print).
        if (Rows() == 0 && request != Request::Print) return;
        const int rc = UpdateBuffer();
        if (rc != store::NoError && request != Request::Print) {
            // The highlighted record is no longer there (another program or window deleted it) or
            // cannot be read: no form over an empty record; the list shows what the file holds
            // now, and the user is told.
            ResetAt(buffered_);
            if (rc == store::RecordNotFound) file_->TellGone();
            else file_->TellReadFailure(rc);
            if (!wm_->WindowPtr()) return;
            postSelection();
            wm_->Win().select(list_);
            return;
        }
    }
    // The window may be gone once the form returns. A completed insert or change reloads at the
    // file's current position; anything else reloads at the record that was buffered. In a sorted
    // order that position is looked up in sortedPos_, and loading starts at 0 when it is not
    // there. The old highlighted row, counted from 0, is passed along too.
    inForm_ = true;
    const int response = wm_->Run(proc, request);
    inForm_ = false;
    if (!wm_->WindowPtr()) return;
    if (response == Response::Completed && (request == Request::Insert || request == Request::Change)) {
        const store::Position pos = file_->Position();
        sorted_ = sortedOrder();
        if (sorted_) buildSorted();
        int index = -1;
        if (sorted_) {
            auto it = std::find(sortedPos_.begin(), sortedPos_.end(), pos);
            index = it == sortedPos_.end() ? -1 : static_cast<int>(it - sortedPos_.begin());
        }
        loadFrom(index < 0 && sorted_ ? 0 : pos, index, std::max(0, Selected() - 1));
    } else {
        const int sel = Selected();
        sorted_ = sortedOrder();
        if (sorted_) buildSorted();
        const store::Position pos = standing(buffered_);
        int index = -1;
        if (sorted_) {
            auto it = std::find(sortedPos_.begin(), sortedPos_.end(), pos);
            index = it == sortedPos_.end() ? -1 : static_cast<int>(it - sortedPos_.begin());
        }
        loadFrom(index < 0 && sorted_ ? 0 : pos, index, std::max(0, sel - 1));
    }
    postSelection();
    wm_->Win().select(list_);
}

// ------------------------------------------------------------------ component steps

int BrowseClass::TakeEvent(WindowManager& wm) {
    // Returns Notify for events it handled by moving or opening a form, and Benign otherwise.
    // Events on the list itself come first, then accepted buttons.
    if (!wm.WindowPtr() || !file_) return Level::Benign;
    eng::Window& w = wm.Win();
    const int e = w.event();
    const int f = w.field();
    if (f == list_ && f) {
        switch (e) {
        case ev::NewSelection:
            // A click (or a key) in the list: rows another writer changed are read again first.
            // However the highlight moved (keys, mouse, a reload) and whoever re-read the buffer
            // before this step, the lists ranged on this one follow the highlighted record.
            // A click, or a highlight the locator did not put there, ends what was typed.
            if (w.keycode() == key::MouseLeft || RowPosition(Selected()) != typedAt_) forgetTyped();
            refreshIfChanged();
            if (RowPosition(Selected()) != buffered_) syncBuffer(true);
            else resetChildren();
            return Level::Benign;
        case ev::ScrollDown: forgetTyped(); ScrollOne(true); return Level::Notify;
        case ev::ScrollUp: forgetTyped(); ScrollOne(false); return Level::Notify;
        case ev::PageDown: forgetTyped(); ScrollPage(true); return Level::Notify;
        case ev::PageUp: forgetTyped(); ScrollPage(false); return Level::Notify;
        case ev::ScrollTop: forgetTyped(); ScrollEnd(false); return Level::Notify;
        case ev::ScrollBottom: forgetTyped(); ScrollEnd(true); return Level::Notify;
        case ev::Accepted:
            if (w.keycode() == key::MouseLeft2 && ChangeControl) {
                Ask(Request::Change);
                return Level::Notify;
            }
            return Level::Benign;
        case ev::AlertKey:
            // typedAt_ remembers where the locator left the highlight. A NewSelection at that spot
            // then keeps the typed text for the next key.
            if (LocatorClass* l = Locator(); l && l->TakeKey(*this, w.keycode())) {
                typedAt_ = RowPosition(Selected());
                return Level::Notify;
            }
            return Level::Benign;
        default:
            return Level::Benign;
        }
    }
    if (e == ev::Accepted && f) {
        // Each button opens its form and reports Notify.
        if (f == InsertControl) return Ask(Request::Insert), Level::Notify;
        if (f == ChangeControl) return Ask(Request::Change), Level::Notify;
        if (f == DeleteControl) return Ask(Request::Delete), Level::Notify;
        if (f == PrintControl) return Ask(Request::Print), Level::Notify;
        // Only an accepted query replaces the filter, with a forced reload under the new filter.
        if (f == QueryControl && Query) {
            if (Query->Ask()) {
                SetFilter(Query->GetFilter());
                ResetSort(true);
            }
            return Level::Notify;
        }
        // Entered text in the current locator's own control is located on and reported as Benign.
        if (LocatorClass* l = Locator(); l && l->Control() == f && l->TakeAccepted(*this)) return Level::Benign;
    }
    return Level::Benign;
}

// Keys are asked for only when some order has a locator that takes keys, that is, any locator
// other than an entry locator. Lower-case Latin letters are left out of the typed characters
// because the letter keys already cover them.
void BrowseClass::SetAlerts(WindowManager& wm) {
    if (!wm.WindowPtr()) return;
    bool typed = false;
    for (const OrderDef& o : orders_)
        if (o.locator && dynamic_cast<EntryLocatorClass*>(o.locator) == nullptr) typed = true;
    if (!typed) return;
    eng::Window& w = wm.Win();
    for (int k = '0'; k <= '9'; ++k) w.alert(list_, k);
    for (int k = 'A'; k <= 'Z'; ++k) {
        w.alert(list_, k);
        w.alert(list_, k | key::Shift);
    }
    w.alert(list_, key::Space);
    w.alert(list_, key::Backspace);
    // Every other character a name may hold: punctuation, and the Cyrillic letters with Ё and ё.
    for (int c = 0x21; c < 0x7F; ++c)
        if (!(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z')) w.alert(list_, key::typedChar(static_cast<unsigned char>(c)));
    for (int c = 0xC0; c <= 0xFF; ++c) w.alert(list_, key::typedChar(static_cast<unsigned char>(c)));
    for (int c : {0xA8, 0xB8}) w.alert(list_, key::typedChar(static_cast<unsigned char>(c)));
}

// Typed text locates from where the locator itself left the list: once the list moved another
// way, the next key starts a new text.
void BrowseClass::forgetTyped() {
    // Position 0 in typedAt_ means no typed text is being followed.
    if (LocatorClass* l = Locator()) l->Reset();
    typedAt_ = 0;
}

void BrowseClass::Update(WindowManager&) { UpdateBuffer(); }

void BrowseClass::Reset(WindowManager&, bool force) { ResetSort(force); }

// Every toolbar button first ends typed text. Insert, Change and Delete act only when the browse
// has that control. Locate moves focus to the locator's entry control, if it has one.
bool BrowseClass::TakeToolbar(WindowManager& wm, int button) {
    if (!wm.WindowPtr()) return false;
    forgetTyped();
    switch (button) {
    case Nav::Insert: if (!InsertControl) return false; Ask(Request::Insert); return true;
    case Nav::Change: if (!ChangeControl) return false; Ask(Request::Change); return true;
    case Nav::Delete: if (!DeleteControl) return false; Ask(Request::Delete); return true;
    case Nav::Bottom: ScrollEnd(true); return true;
    case Nav::Top: ScrollEnd(false); return true;
    case Nav::PageDown: ScrollPage(true); return true;
    case Nav::PageUp: ScrollPage(false); return true;
    case Nav::Down: ScrollOne(true); return true;
    case Nav::Up: ScrollOne(false); return true;
    case Nav::Locate:
        if (LocatorClass* l = Locator(); l && l->Control()) {
            wm.Win().select(l->Control());
            return true;
        }
        return false;
    default: return false;
    }
}

}  // namespace vx

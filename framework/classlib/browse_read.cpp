// BrowseClass: reading the browsed file into the list (ranges, filters, sorted views, pages) and
// moving through it (a row, a page, the ends, locating a text or a record).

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

namespace {

// Compares the values the two references hold; 0 means equal, which is all rangeOk asks of it.
int compareRefs(const VarRef& a, const VarRef& b) { return compareValues(valueOf(a), valueOf(b)); }

}  // namespace

// ------------------------------------------------------------------ reading

namespace {
// One read operation of the browsed file (a page, a locate, a sorted view's reading): a damaged
// record it passes over is told at most once, and not again by a later page of this thread.
struct ReadScope {
    // Built only when there is a file manager. The read operation lives as long as the enclosing
    // public step, so one page, locate or sort tells a damaged record at most once.
    std::optional<FileManager::ReadOperation> op;
    explicit ReadScope(FileManager* f) {
        if (f) op.emplace(*f);
    }
};
}  // namespace

// The failures of the file itself (damaged records are passed over by the file manager and told
// by its read operation): message 93 with the driver's own error, once per read operation.
int BrowseClass::readError(int code) {
    // End of file and a missing record are normal outcomes of paging, so they come back untold.
    // Any other code is reported through the file manager and returned unchanged, so callers can
    // still test it against NoError.
    if (code == store::NoError || code == store::NoMoreRecords || code == store::RecordNotFound) return code;
    file_->TellReadFailure(code);
    return code;
}

// With no order, no range field or no valid range value, every record passes. Otherwise the
// buffer's range field must equal the value: with value 12, a buffer holding 12 passes and one
// holding 13 does not.
bool BrowseClass::rangeOk() {
    const OrderDef* o = cur();
    if (!o || !o->rangeField || !o->rangeValue.valid()) return true;
    return compareRefs(VarRef::of(*o->rangeField, file_->Buffer), o->rangeValue) == 0;
}

// A range whose value is blank text (after clipping) or numeric zero selects nothing. Readers
// return no rows rather than seeking on it.
bool BrowseClass::rangeEmpty() const {
    const OrderDef* o = cur();
    if (!o || !o->rangeField || !o->rangeValue.valid()) return false;
    return o->rangeValue.isText() ? clip(o->rangeValue.text()).empty() : o->rangeValue.number() == Decimal(0);
}

// The compiled filter is evaluated against whatever record is in the buffer, so each reader calls
// this right after a scan or reget.
bool BrowseClass::filterOk() { return filter_.empty() || filterExpr_.holds(); }

bool BrowseClass::qualifies() { return rangeOk() && filterOk(); }

// The tag joins the order number and its text, so recompiling happens only when either changes. A
// part that fails to compile is dropped together with its direction, keeping orderExprs_ and
// orderDesc_ the same length.
void BrowseClass::compileOrder() {
    const std::string text = OrderText();
    const std::string tag = std::to_string(order_) + '\x01' + text;
    if (tag == compiledFor_) return;
    compiledFor_ = tag;
    orderExprs_.clear();
    orderDesc_.clear();
    for (auto& [part, desc] : splitOrder(text)) {
        Expression e = ThreadEvaluator().compile(part);
        if (!e.valid()) continue;
        orderExprs_.push_back(e);
        orderDesc_.push_back(desc);
    }
}

// A closed or missing file never counts as changed. Otherwise any difference from the change count
// noted at the last read means another writer touched it.
bool BrowseClass::fileChanged() const {
    if (!file_ || !file_->File || !file_->File->isOpen()) return false;
    return file_->File->changeCount() != readAt_;
}

// Stores 0 when the file is not open, so the next open file with a non-zero count reads as
// changed.
void BrowseClass::noteRead() {
    readAt_ = file_ && file_->File && file_->File->isOpen() ? file_->File->changeCount() : 0;
}

// Reloads at the highlighted record. With an empty list RowPosition gives 0, so the reload starts
// from the top.
bool BrowseClass::refreshIfChanged() {
    if (!cur() || !fileChanged()) return false;
    ResetAt(RowPosition(Selected()));
    return true;
}

// Reads every qualifying record once, records its sort values, stable-sorts the entries and keeps
// only positions. The buffer is saved first and restored at the end because scanning overwrites
// it.
void BrowseClass::buildSorted() {
    const ReadScope reading(file_);
    sortedPos_.clear();
    OrderDef* o = cur();
    if (!o || file_->UseFile() != Level::Benign) return;
    noteRead();
    compileOrder();
    store::File& f = *file_->File;
    const std::string saved = file_->SaveBuffer();
    // Sort values: the key's fields (unless the order text replaces the order), then the text.
    std::vector<const FieldDesc*> keyFields;
    std::vector<bool> keyDesc;
    // Key fields lead the sort values only for a keyed order whose text was not replaced, and only
    // when the key number exists in the file's description.
    if (o->key && !o->replacedOn && o->key <= static_cast<int>(f.desc().keys.size()))
        for (const store::KeyComponent& kc : f.desc().keys[o->key - 1].components) {
            keyFields.push_back(kc.field);
            keyDesc.push_back(!kc.ascending);
        }
    struct Entry {
        store::Position pos;
        std::vector<Value> v;
    };
    std::vector<Entry> all;
    const bool ranged = o->rangeField && o->rangeValue.valid();
    // With an empty range the scan is skipped entirely, leaving an empty view.
    if (!(ranged && rangeEmpty())) {
        int rc;
        // The seek record is a copy of the buffer with every key field cleared and the range field
        // set, so set() positions at the lowest key carrying the range value.
        if (ranged && o->key) {
            std::string scratch = saved;
            for (const FieldDesc* kf : keyFields) VarRef::of(*kf, scratch.data()).clear();
            VarRef dst = VarRef::of(*o->rangeField, scratch.data());
            if (dst.isText()) dst.setText(o->rangeValue.text());
            else dst.setNumber(o->rangeValue.number());
            rc = f.set(o->key, scratch.data());
        } else {
            rc = f.setStart(o->key);
        }
        if (rc == store::NoError) {
            for (;;) {
                rc = file_->ScanNext(file_->Buffer);
                if (rc != store::NoError) {
                    readError(rc);
                    break;
                }
                // In a keyed read the range's records lie together, so the first one outside it
                // ends the scan. In file order, out-of-range records are scattered and only
                // skipped.
                if (!rangeOk()) {
                    if (o->key) break;
                    continue;
                }
                if (!filterOk()) continue;
                // Sort values are the key fields in key order, followed by each order expression.
                // An expression that fails to evaluate contributes an empty Value rather than
                // dropping the record.
                Entry e{f.position(), {}};
                e.v.reserve(keyFields.size() + orderExprs_.size());
                for (const FieldDesc* kf : keyFields) e.v.push_back(valueOf(VarRef::of(*kf, file_->Buffer)));
                for (const Expression& x : orderExprs_) {
                    EvalResult r = x.evaluate();
                    e.v.push_back(r.ok ? std::move(r.value) : Value());
                }
                all.push_back(std::move(e));
            }
        } else {
            readError(rc);
        }
    }
    const std::size_t nk = keyFields.size();
    // Entries are compared value by value, using the key component's direction for the first nk
    // values and the order text's direction after them. With key (NAME ascending) and text "-AMT",
    // (A,5) and (A,9) tie on NAME, so (A,9) comes first. The stable sort leaves full ties in scan
    // order.
    std::stable_sort(all.begin(), all.end(), [&](const Entry& a, const Entry& b) {
        for (std::size_t i = 0; i < a.v.size() && i < b.v.size(); ++i) {
            int c = compareValues(a.v[i], b.v[i]);
            const bool desc = i < nk ? keyDesc[i] : orderDesc_[i - nk];
            if (c) return desc ? c > 0 : c < 0;
        }
        return false;
    });
    sortedPos_.reserve(all.size());
    for (const Entry& e : all) sortedPos_.push_back(e.pos);
    file_->RestoreBuffer(saved);
}

// Reads up to n qualifying records from `from` (0: the first or the last) in one direction. With
// `inclusive` the record at `from` itself comes first when it qualifies.
std::vector<BrowseClass::Row> BrowseClass::collect(store::Position from, int fromIndex, bool forward, int n, bool inclusive) {
    // from 0 reads from the first or last record of the view. Sorted views move by index, grouped
    // orders move group by group, and other orders follow the key.
    const ReadScope reading(file_);
    std::vector<Row> out;
    if (n <= 0 || !cur() || file_->UseFile() != Level::Benign) return out;
    if (sorted_) collectSorted(out, fromIndex, from == 0, forward, n, inclusive);
    else if (groupedOrder()) collectGrouped(out, from, forward, n, inclusive);
    else collectKeyed(out, from, forward, n, inclusive);
    return out;
}

// The row of the record in the buffer, at `pos` (`index`: its place in a sorted order, or -1).
void BrowseClass::appendRow(std::vector<Row>& out, store::Position pos, int index) {
    // A temporary queue row is added so SetQueueRecord and Q fill it through fillRow_. Its text is
    // then moved into the Row and the queue row is popped, so the queue keeps only the rows shown.
    Row r{pos, index, {}};
    const int q = queue_->add();
    fillRow_ = q;
    SetQueueRecord();
    fillRow_ = -1;
    r.q = std::move(queue_->rows()[q]);
    queue_->rows().pop_back();
    out.push_back(std::move(r));
}

// In an order sorted in memory: by index in the sorted positions.
void BrowseClass::collectSorted(std::vector<Row>& out, int fromIndex, bool fromEnd, bool forward, int n, bool inclusive) {
    const int size = static_cast<int>(sortedPos_.size());
    // Start index: from the end, 0 or size-1. Otherwise it is fromIndex itself when inclusive,
    // else its neighbour, so fromIndex 4 read forward and not inclusive starts at 5. A position
    // that no longer rereads is skipped.
    int i = fromEnd ? (forward ? 0 : size - 1) : (inclusive ? fromIndex : fromIndex + (forward ? 1 : -1));
    for (; i >= 0 && i < size && static_cast<int>(out.size()) < n; i += forward ? 1 : -1) {
        if (file_->TryReget(sortedPos_[i]) != store::NoError) continue;
        appendRow(out, sortedPos_[i], i);
    }
}

// Group by group of equal key value, each in the order text's order.
void BrowseClass::collectGrouped(std::vector<Row>& out, store::Position from, bool forward, int n, bool inclusive) {
    Group g;
    int i;
    // From 0, start at the first or last member of the first or last group. A record that is not a
    // member of its group (gone, or filtered out) starts at that group's edge in the reading
    // direction.
    if (from == 0) {
        g = groupAt(firstOrLast(forward));
        i = forward ? 0 : static_cast<int>(g.pos.size()) - 1;
    } else {
        g = groupAt(from);
        auto it = std::find(g.pos.begin(), g.pos.end(), from);
        if (it == g.pos.end()) {
            i = forward ? 0 : static_cast<int>(g.pos.size()) - 1;
        } else {
            i = static_cast<int>(it - g.pos.begin());
            if (!inclusive) i += forward ? 1 : -1;
        }
    }
    // Drains the current group in the reading direction, then steps to the next group through
    // `after` or to the previous one through groupBefore. Reading stops when there is no neighbour
    // or the group comes back without a key record.
    while (static_cast<int>(out.size()) < n) {
        if (i >= 0 && i < static_cast<int>(g.pos.size())) {
            const store::Position p = g.pos[static_cast<std::size_t>(i)];
            i += forward ? 1 : -1;
            if (file_->TryReget(p) == store::NoError) appendRow(out, p, -1);
            continue;
        }
        const store::Position next = forward ? g.after : groupBefore(g);
        if (!next) break;
        g = groupAt(next);
        if (g.keyRec.empty()) break;
        i = forward ? 0 : static_cast<int>(g.pos.size()) - 1;
    }
}

// Positions the file's sequence at the first record of the current order's range.
int BrowseClass::setRangeStart() {
    // Callers use this only when the order has a range. The seek record clears the key fields and
    // sets the range value, as in buildSorted.
    OrderDef* o = cur();
    store::File& f = *file_->File;
    std::string scratch = file_->SaveBuffer();
    if (o->key <= static_cast<int>(f.desc().keys.size()))
        for (const store::KeyComponent& kc : f.desc().keys[o->key - 1].components) VarRef::of(*kc.field, scratch.data()).clear();
    VarRef dst = VarRef::of(*o->rangeField, scratch.data());
    if (dst.isText()) dst.setText(o->rangeValue.text());
    else dst.setNumber(o->rangeValue.number());
    return f.set(o->key, scratch.data());
}

// The last n records of a range: walks the range once, keeping the last n.
void BrowseClass::collectRangeEnd(std::vector<Row>& out, int n) {
    // There is no seek to a range's end, so the whole range is walked and the deque keeps only the
    // last n. The rows come out last record first, like any backward read: a range a..e with n 3
    // keeps c,d,e and yields e,d,c.
    store::File& f = *file_->File;
    std::deque<store::Position> last;
    if (readError(setRangeStart()) != store::NoError) return;
    while (file_->ScanNext(file_->Buffer) == store::NoError && rangeOk()) {
        if (!filterOk()) continue;
        last.push_back(f.position());
        if (static_cast<int>(last.size()) > n) last.pop_front();
    }
    for (auto it = last.rbegin(); it != last.rend(); ++it)
        if (file_->TryReget(*it) == store::NoError) appendRow(out, *it, -1);
}

// In a key's order: the file's own sequence, within the range and through the filter.
void BrowseClass::collectKeyed(std::vector<Row>& out, store::Position from, bool forward, int n, bool inclusive) {
    // Backward from the end of a range goes through collectRangeEnd. Other starts seek to the
    // range start, the key's start or end, or the record at `from`.
    OrderDef* o = cur();
    store::File& f = *file_->File;
    const bool ranged = o->rangeField && o->rangeValue.valid();
    if (ranged && rangeEmpty()) return;
    if (from == 0 && !forward && ranged) return collectRangeEnd(out, n);
    int rc;
    if (from == 0) rc = forward ? (ranged ? setRangeStart() : f.setStart(o->key)) : f.setEnd(o->key);
    else rc = f.set(o->key, from);
    if (readError(rc) != store::NoError) return;
    // Only a forward read from a record checks the first record scanned: it is `from` itself,
    // skipped unless inclusive.
    bool first = from != 0 && forward;
    while (static_cast<int>(out.size()) < n) {
        rc = forward ? file_->ScanNext(file_->Buffer) : file_->ScanPrevious(file_->Buffer);
        if (rc != store::NoError) {
            readError(rc);
            break;
        }
        const store::Position pos = f.position();
        if (first) {
            first = false;
            if (pos == from && !inclusive) continue;
        }
        // Leaving the range ends the read, because key order keeps the range together; a failed
        // filter only skips the record.
        if (!rangeOk()) break;
        if (!filterOk()) continue;
        appendRow(out, pos, -1);
    }
}

// 1 without a window, so page reads always ask for at least one row.
int BrowseClass::PageSize() const {
    if (!wm_ || !wm_->WindowPtr()) return 1;
    return std::max(1, wm_->Win().propInt(list_, Prop::PageRows));
}

// Reads the page forward from pos, then up to rowsAbove rows before it, so the record keeps its
// screen row. Near the end, more rows are read backward to fill the page. With n 10, rowsAbove 3,
// 4 rows forward and 3 back, 3 more are read above and row 7 is highlighted.
void BrowseClass::loadFrom(store::Position pos, int index, int rowsAbove) {
    const ReadScope reading(file_);
    // The range this page is read for: a parent's move reloads this list only when it differs.
    if (const OrderDef* o = cur(); o && o->rangeValue.valid())
        lastRange_.assign(reinterpret_cast<const char*>(o->rangeValue.data), o->rangeValue.size);
    const int n = PageSize();
    if (!sorted_ && file_->UseFile() == Level::Benign) noteRead();  // a sorted view noted its own read
    // Clamping to n-1 keeps the highlighted record on the page.
    rowsAbove = std::clamp(rowsAbove, 0, n - 1);
    std::vector<Row> fwd;
    if (pos) fwd = collect(pos, index, true, n, true);
    // If pos yields nothing, the page restarts from the top; if it yields a different first
    // record, that next record leads the page. Either way it is shown at the top.
    if (fwd.empty() || (pos && fwd.front().pos != pos)) {
        // The record is gone or out of the view: from the top, or at the next one.
        if (fwd.empty()) {
            fwd = collect(0, -1, true, n, true);
            rowsAbove = 0;
        } else {
            rowsAbove = 0;
        }
    }
    std::vector<Row> back;
    if (!fwd.empty() && rowsAbove > 0) back = collect(fwd.front().pos, fwd.front().index, false, rowsAbove, false);
    std::vector<Row> all;
    all.reserve(n);
    for (auto it = back.rbegin(); it != back.rend(); ++it) all.push_back(std::move(*it));
    const int selected = static_cast<int>(back.size());
    for (Row& r : fwd) all.push_back(std::move(r));
    // Trimming drops rows from the bottom, so the rows above and the highlighted one stay.
    if (static_cast<int>(all.size()) > n) all.resize(n);
    int sel = selected;
    if (static_cast<int>(all.size()) < n && !all.empty()) {
        std::vector<Row> more = collect(all.front().pos, all.front().index, false, n - static_cast<int>(all.size()), false);
        sel += static_cast<int>(more.size());
        std::vector<Row> joined;
        for (auto it = more.rbegin(); it != more.rend(); ++it) joined.push_back(std::move(*it));
        for (Row& r : all) joined.push_back(std::move(r));
        all = std::move(joined);
    }
    rows_ = std::move(all);
    showRows(rows_.empty() ? 0 : sel + 1);
}

// Copies each Row's text into the queue and writes the record position into the position field
// when one is set. It then refreshes the list and re-reads the highlighted record into the buffer,
// resetting child browses.
void BrowseClass::showRows(int selectRow) {
    auto& q = queue_->rows();
    q.clear();
    for (const Row& r : rows_) q.push_back(r.q);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (positionField_) {
            VarRef v = queue_->field(i, positionField_);
            if (v.valid()) v.setText(std::to_string(rows_[i].pos));
        }
    RefreshList(selectRow);
    syncBuffer(true);
}

// The selection is clamped to 1..Rows(), or to 0 when the list is empty.
void BrowseClass::RefreshList(int selectRow) {
    if (!wm_ || !wm_->WindowPtr()) return;
    eng::Window& w = wm_->Win();
    w.refreshList(list_);
    w.setProp(list_, Prop::Selected, std::clamp(selectRow, rows_.empty() ? 0 : 1, Rows()));
}

// Replaces the rows without showing them; showRows does the showing.
void BrowseClass::fill(std::vector<Row> rows) {
    rows_ = std::move(rows);
}

// Clears the start-at-top request and the remembered range, and rebuilds a sorted view before
// reading the first page.
void BrowseClass::ResetFromTop() {
    const ReadScope reading(file_);
    top_ = false;
    lastRange_.clear();
    sorted_ = sortedOrder();
    if (sorted_) buildSorted();
    loadFrom(0, -1, 0);
}

// standing substitutes a record the view still holds when pos is gone. In a sorted view its index
// is looked up, and a position missing from the rebuilt view restarts at the top. The highlight
// keeps its screen row.
void BrowseClass::ResetAt(store::Position pos) {
    const ReadScope reading(file_);
    sorted_ = sortedOrder();
    if (sorted_) buildSorted();
    pos = standing(pos);
    int index = -1;
    if (sorted_ && pos) {
        auto it = std::find(sortedPos_.begin(), sortedPos_.end(), pos);
        if (it == sortedPos_.end()) pos = 0;
        else index = static_cast<int>(it - sortedPos_.begin());
    }
    loadFrom(pos, index, std::max(0, Selected() - 1));
}

// When the file changed, refreshIfChanged has already reloaded. Otherwise the highlighted record
// is read again at the same screen row, or from the top when nothing is highlighted.
void BrowseClass::ResetHere() {
    const ReadScope reading(file_);
    if (refreshIfChanged()) return;
    const int sel = Selected();
    if (sel >= 1 && sel <= Rows()) {
        const Row& r = rows_[sel - 1];
        if (sorted_) loadFrom(r.pos, r.index, sel - 1);
        else loadFrom(r.pos, -1, sel - 1);
    } else {
        loadFrom(0, -1, 0);
    }
}

store::Position BrowseClass::standing(store::Position pos) {
    if (!pos) return 0;
    // In a sorted view membership is a search of sortedPos_; in other orders it is a one-row
    // inclusive read that must return the record itself.
    auto held = [&](store::Position p) {
        if (sorted_) return std::find(sortedPos_.begin(), sortedPos_.end(), p) != sortedPos_.end();
        const std::vector<Row> r = collect(p, -1, true, 1, true);
        return !r.empty() && r.front().pos == p;
    };
    if (held(pos)) return pos;
    const auto at = std::find_if(rows_.begin(), rows_.end(), [pos](const Row& r) { return r.pos == pos; });
    // A record not on the page is returned unchanged, and loadFrom falls back from it. Otherwise
    // rows below it are tried before rows above.
    if (at == rows_.end()) return pos;
    for (auto it = at + 1; it != rows_.end(); ++it)
        if (held(it->pos)) return it->pos;
    for (auto it = std::make_reverse_iterator(at); it != rows_.rend(); ++it)
        if (held(it->pos)) return it->pos;
    return 0;
}

store::Position BrowseClass::RowPosition(int row) const {
    // Rows outside 1..Rows() give 0, the position that means "from the top" to the readers.
    return row >= 1 && row <= Rows() ? rows_[row - 1].pos : 0;
}

int BrowseClass::Selected() const {
    if (rows_.empty() || !wm_ || !wm_->WindowPtr()) return 0;
    // The list's selection is clamped to the loaded rows.
    return std::clamp(wm_->Win().propInt(list_, Prop::Selected), 1, Rows());
}

// ------------------------------------------------------------------ moving

void BrowseClass::ScrollOne(bool down) {
    const ReadScope reading(file_);
    // Reloads first when the file changed, so the step starts from what the file holds now.
    refreshIfChanged();
    const int sel = Selected();
    if (!sel) return;
    const int n = PageSize();
    auto moveWithin = [&](int to) {
        wm_->Win().setProp(list_, Prop::Selected, to);
        syncBuffer(true);
        postSelection();
    };
    // Inside the page only the highlight moves. At the edge one record past it is read and the row
    // at the opposite end is dropped, keeping the page at n rows; at the end of the view nothing
    // happens.
    if (down) {
        if (sel < Rows()) return moveWithin(sel + 1);
        const Row& last = rows_.back();
        std::vector<Row> r = collect(last.pos, last.index, true, 1, false);
        if (r.empty()) return;
        rows_.push_back(std::move(r.front()));
        while (Rows() > n) rows_.erase(rows_.begin());
        showRows(Rows());
    } else {
        if (sel > 1) return moveWithin(sel - 1);
        const Row& first = rows_.front();
        std::vector<Row> r = collect(first.pos, first.index, false, 1, false);
        if (r.empty()) return;
        rows_.insert(rows_.begin(), std::move(r.front()));
        while (Rows() > n) rows_.pop_back();
        showRows(1);
    }
    postSelection();
}

void BrowseClass::ScrollPage(bool down) {
    const ReadScope reading(file_);
    refreshIfChanged();
    const int sel = Selected();
    if (!sel) return;
    const int n = PageSize();
    // Appends up to n records after the last row and drops the overflow from the top. A full page
    // keeps the highlight's screen row and a short one highlights the last row; with no more
    // records, only the highlight jumps to the last row.
    if (down) {
        const Row& last = rows_.back();
        std::vector<Row> r = collect(last.pos, last.index, true, n, false);
        if (r.empty()) {
            if (sel == Rows()) return;
            wm_->Win().setProp(list_, Prop::Selected, Rows());
            syncBuffer(true);
        } else {
            const int k = static_cast<int>(r.size());
            for (Row& x : r) rows_.push_back(std::move(x));
            rows_.erase(rows_.begin(), rows_.begin() + std::max(0, Rows() - n));
            showRows(k < n ? Rows() : sel);
        }
    } else {
        const Row& first = rows_.front();
        std::vector<Row> r = collect(first.pos, first.index, false, n, false);
        if (r.empty()) {
            if (sel == 1) return;
            wm_->Win().setProp(list_, Prop::Selected, 1);
            syncBuffer(true);
        } else {
            const int k = static_cast<int>(r.size());
            std::vector<Row> all;
            for (auto it = r.rbegin(); it != r.rend(); ++it) all.push_back(std::move(*it));
            for (Row& x : rows_) all.push_back(std::move(x));
            // Older rows past n are cut from the bottom. A short read means the top of the view
            // was reached, so row 1 is highlighted.
            if (static_cast<int>(all.size()) > n) all.resize(n);
            rows_ = std::move(all);
            showRows(k < n ? 1 : sel);
        }
    }
    postSelection();
}

void BrowseClass::ScrollEnd(bool bottom) {
    const ReadScope reading(file_);
    // A sorted view is rebuilt; a keyed order only notes the read, since its end is read from the
    // key anyway.
    if (fileChanged()) {
        if (sorted_) buildSorted();
        else noteRead();  // the end is read from the key below
    }
    const int n = PageSize();
    if (bottom) {
        // The backward read returns the last record first, so it is reversed before the last row
        // is highlighted.
        std::vector<Row> r = collect(0, -1, false, n, false);
        rows_.clear();
        for (auto it = r.rbegin(); it != r.rend(); ++it) rows_.push_back(std::move(*it));
        showRows(Rows());
    } else {
        rows_ = collect(0, -1, true, n, true);
        showRows(1);
    }
    postSelection();
}

// Typing on the range's own field cannot move the list, since every record in view shares that
// value.
void BrowseClass::LocateText(const FieldDesc& field, const std::string& text) {
    const ReadScope reading(file_);
    OrderDef* o = cur();
    if (!o || file_->UseFile() != Level::Benign) return;
    if (o->rangeField == &field) return;  // the range fixes this field: nothing to move to
    if (sorted_ && fileChanged()) buildSorted();
    // A sorted view is scanned in order for the first record whose field starts with the text,
    // compared without case in code page 1251. The buffer is restored only when nothing matches,
    // because loadFrom rereads it otherwise.
    if (sorted_) {
        // No key to seek in: the first row of the view whose field begins with the text.
        const std::string saved = file_->SaveBuffer();
        for (int i = 0; i < static_cast<int>(sortedPos_.size()); ++i) {
            if (file_->TryReget(sortedPos_[i]) != store::NoError) continue;
            std::string v = VarRef::of(field, file_->Buffer).text();
            if (v.size() >= text.size() && cp::compareNoCase1251(v.substr(0, text.size()), text) == 0) {
                loadFrom(sortedPos_[i], i, 0);
                postSelection();
                return;
            }
        }
        file_->RestoreBuffer(saved);
        return;
    }
    // The seek record clears the key fields, restores the range value and sets the located field
    // from the text, so the seek lands at or after it within the range.
    std::string scratch = file_->SaveBuffer();
    store::File& f = *file_->File;
    if (o->key >= 1 && o->key <= static_cast<int>(f.desc().keys.size()))
        for (const store::KeyComponent& kc : f.desc().keys[o->key - 1].components) VarRef::of(*kc.field, scratch.data()).clear();
    if (o->rangeField && o->rangeValue.valid()) {
        VarRef r = VarRef::of(*o->rangeField, scratch.data());
        if (r.isText()) r.setText(o->rangeValue.text());
        else r.setNumber(o->rangeValue.number());
    }
    VarRef(VarRef::of(field, scratch.data())).setText(text);
    LocateFrom(scratch);
}

void BrowseClass::LocateFrom(const std::string& record) {
    const ReadScope reading(file_);
    OrderDef* o = cur();
    // Only key-read orders locate this way; a sorted view has no key to seek in.
    if (!o || sorted_ || file_->UseFile() != Level::Benign) return;
    store::File& f = *file_->File;
    if (readError(f.set(o->key, record.data())) != store::NoError) return;
    store::Position found = 0;
    int rc;
    while ((rc = file_->ScanNext(file_->Buffer)) == store::NoError) {
        if (!rangeOk()) break;
        if (!filterOk()) continue;
        found = f.position();
        break;
    }
    readError(rc);
    // When nothing at or after the key qualifies, the last page is shown instead.
    if (!found) {
        ScrollEnd(true);
        return;
    }
    // In a grouped order the found record may not head its group's order-text sequence, so the
    // page starts at the group's first member.
    if (groupedOrder()) {
        // The first row of the found record's group.
        const Group g = groupAt(found);
        if (!g.pos.empty()) found = g.pos.front();
    }
    loadFrom(found, -1, 0);
    postSelection();
}

}  // namespace vx

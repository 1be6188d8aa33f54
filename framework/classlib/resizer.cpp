/*
 * Re-lays a window's controls when its client size changes, working from the positions and sizes
 * recorded at Init. Init snapshots every eligible control into items_, and SetParentDefaults gives
 * each a parent and the window strategy's default stretch flags. SetStrategy can then override per
 * control, so it must come after Init. Resize does one of three things: it scales everything
 * (Surface), writes the opened boxes back (strategies other than Resize, Spread and Surface), or
 * runs layChildren from the window down. layChildren builds one AxisMap across each parent and one
 * per column downwards, and places each child with place. Only properties whose value changed are
 * written back to the window.
 */
#include "resizer.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vx {

using eng::CType;
using eng::Prop;

namespace {

// Maps v from a length of then to a length of now, rounded to nearest: scale(100, 300, 200) gives
// 150. A non-positive then leaves v as it is.
int scale(int v, int now, int then) {
    if (then <= 0) return v;
    return static_cast<int>(std::lround(static_cast<double>(v) * now / then));
}

// The control types that can be a parent in the resize tree; images are made parents separately in
// Init.
bool isContainer(CType t) {
    return t == CType::Sheet || t == CType::Group || t == CType::Option || t == CType::Panel || t == CType::Region;
}

// One control on one axis of its parent: where it lies as opened, whether it stretches, and the
// axis's positional rule.
struct Member {
    // a and b are the control's opened start and end on the axis; rule is that axis's
    // PositionStrategy byte.
    double a, b;
    bool elastic;
    int rule;
};

// The parent's extent on one axis, cut at its controls' edges; maps a coordinate as opened to
// the coordinate now. Spans under a fixed-size control keep their length; the change goes to the
// spans under stretching controls (shrinking: also to the empty ones; with nothing stretching:
// to the empty ones alone); a span that a rule holds keeps its length too.
class AxisMap {
public:
    // Cuts the extent at start, end and every member edge (clamped into the extent, sorted,
    // duplicates removed) and classes each span by what covers its midpoint. It then picks one
    // factor per class and accumulates the new span lengths into ys_, starting at nowStart.
    AxisMap(double start, double len, double nowStart, double nowLen, const std::vector<Member>& members, bool leadingBand) {
        const double end = start + len;
        std::vector<double> cuts{start, end};
        for (const Member& m : members) {
            cuts.push_back(std::clamp(m.a, start, end));
            cuts.push_back(std::clamp(m.b, start, end));
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        enum Kind { Empty, Elastic, Fixed };
        // The smallest opened start of any member; the leading band is the empty room before it.
        double first = end;
        for (const Member& m : members) first = std::min(first, m.a);
        std::vector<Kind> kinds;
        double sum[3] = {0, 0, 0};
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const double p = cuts[i], q = cuts[i + 1], mid = (p + q) / 2;
            Kind k = Empty;
            for (const Member& m : members) {
                // Members that don't cover the midpoint are skipped; a fixed-size cover ends the
                // search, so Fixed wins over Elastic.
                if (m.a >= mid || m.b <= mid) continue;
                if (!m.elastic) { k = Fixed; break; }
                k = Elastic;
            }
            // An empty span becomes Fixed when it lies in the leading band, before a member whose
            // rule resolves to Lock, or after one whose rule resolves to Far. Nearest resolves to
            // Lock when the room before the member is no larger than the room after it; Centre and
            // Default fix nothing here.
            if (k == Empty) {
                if (leadingBand && q <= first) k = Fixed;  // a sheet's tabs, a group's caption
                for (const Member& m : members) {
                    int rule = m.rule;
                    if (rule == PositionStrategy::Nearest) rule = m.a - start <= end - m.b ? PositionStrategy::Lock : PositionStrategy::Far;
                    if ((rule == PositionStrategy::Lock && q <= m.a) || (rule == PositionStrategy::Far && p >= m.b)) k = Fixed;
                }
            }
            kinds.push_back(k);
            sum[k] += q - p;
        }
        double factor[3] = {1, 1, 1};
        // Example: len 100 grown to 150 with spans fixed 0-20, empty 20-30, elastic 30-80 and
        // empty 80-100. The elastic factor is (50+50)/50 = 2, so ys_ becomes 0, 20, 30, 130, 150.
        const double d = nowLen - len;
        if (d >= 0) {
            // Growth goes to elastic spans if any, else to empty ones; when every span is Fixed,
            // all of them scale by nowLen / len.
            if (sum[Elastic] > 0) factor[Elastic] = (sum[Elastic] + d) / sum[Elastic];
            else if (sum[Empty] > 0) factor[Empty] = (sum[Empty] + d) / sum[Empty];
            else if (len > 0) factor[Fixed] = nowLen / len;
        } else {
            // Shrinking takes from elastic and empty spans alike. With the spans above and nowLen
            // 80, pool is 80 and both factors are 60/80 = 0.75, giving 0, 20, 27.5, 65, 80.
            const double pool = sum[Elastic] + sum[Empty];
            if (pool + d >= 0) {
                if (pool > 0) factor[Elastic] = factor[Empty] = (pool + d) / pool;
            } else {
                // Not even room for the fixed-size controls: they are squeezed too.
                factor[Elastic] = factor[Empty] = 0;
                // The factor is clamped at zero, so a negative remainder collapses every span to
                // nowStart instead of reversing their order.
                if (sum[Fixed] > 0) factor[Fixed] = std::max(0.0, (sum[Fixed] + pool + d) / sum[Fixed]);
            }
        }
        xs_ = cuts;
        ys_.push_back(nowStart);
        for (std::size_t i = 0; i < kinds.size(); ++i) ys_.push_back(ys_.back() + (cuts[i + 1] - cuts[i]) * factor[kinds[i]]);
    }

    // Outside the opened extent a coordinate keeps its distance from the nearer end. Inside, it is
    // interpolated linearly within the span that holds it, found with upper_bound.
    double operator()(double x) const {
        if (x <= xs_.front()) return ys_.front() - (xs_.front() - x);
        if (x >= xs_.back()) return ys_.back() + (x - xs_.back());
        const auto it = std::upper_bound(xs_.begin(), xs_.end(), x);
        const std::size_t i = static_cast<std::size_t>(it - xs_.begin()) - 1;
        const double span = xs_[i + 1] - xs_[i];
        return ys_[i] + (span > 0 ? (x - xs_[i]) / span * (ys_[i + 1] - ys_[i]) : 0);
    }

private:
    // xs_ holds the sorted opened cuts and ys_ the matching new coordinates, one entry per cut.
    std::vector<double> xs_, ys_;
};

// One control's start and length on one axis from the parent's map.
void place(const Member& m, double parentStart, double parentEnd, const AxisMap& f, int& outStart, int& outLen) {
    // A stretching control takes both mapped edges, and its length is kept at least 1.
    const double fa = f(m.a), fb = f(m.b);
    if (m.elastic) {
        outStart = static_cast<int>(std::lround(fa));
        outLen = std::max(1, static_cast<int>(std::lround(fb)) - outStart);
        return;
    }
    // A fixed-size control keeps its opened length and sits in the mapped room by its rule. Far
    // aligns its end with the mapped end, Centre centres it, and anything else keeps the mapped
    // start. Example: opened 20-40 mapped to 30-60 with Far gives start 40, length 20.
    const int len = static_cast<int>(std::lround(m.b - m.a));
    int rule = m.rule;
    if (rule == PositionStrategy::Nearest) rule = m.a - parentStart <= parentEnd - m.b ? PositionStrategy::Lock : PositionStrategy::Far;
    double start = fa;
    if (rule == PositionStrategy::Far) start = fb - len;
    else if (rule == PositionStrategy::Centre) start = (fa + fb - len) / 2;
    outStart = static_cast<int>(std::lround(start));
    outLen = len;
}

}  // namespace

// Must run before SetStrategy, because it clears items_ and SetParentDefaults resets every
// per-control strategy.
void WindowResizeClass::Init(WindowManager& wm, int strategy, bool setMinimum, bool setMaximum) {
    wm_ = &wm;
    strategy_ = strategy;
    items_.clear();
    eng::Window& w = wm.Win();
    origW_ = w.width();
    origH_ = w.height();
    // Controls with no widget, non-positive numbers, toolbar controls, tabs, menus, items and menu
    // bars are never recorded, so Resize leaves them where they are.
    for (int feq : w.controls()) {
        const eng::Control* c = w.control(feq);
        if (!c || !c->widget || feq <= 0 || FocusHighlight::OnToolbar(w, feq)) continue;
        if (c->type == CType::Tab || c->type == CType::Menu || c->type == CType::Item || c->type == CType::MenuBar)
            continue;
        Item it;
        it.x = w.propInt(feq, Prop::X);
        it.y = w.propInt(feq, Prop::Y);
        it.w = w.propInt(feq, Prop::Width);
        it.h = w.propInt(feq, Prop::Height);
        it.picture = c->type == CType::Image;
        // An image counts as a container so that what lies on it gets it as parent.
        it.container = isContainer(c->type) || it.picture;
        items_[feq] = it;
    }
    if (QWidget* o = w.outer()) {
        if (setMinimum) o->setMinimumSize(o->size());
        if (setMaximum) o->setMaximumSize(o->size());
    }
    SetParentDefaults();
}

// After Kill, wm_ is null, so Resize and SetParentDefaults return without doing anything.
void WindowResizeClass::Kill() {
    items_.clear();
    if (wm_) wm_->RemoveItem(*this);
    wm_ = nullptr;
}

void WindowResizeClass::SetParentDefaults() {
    if (!wm_ || !wm_->WindowPtr()) return;
    eng::Window& w = wm_->Win();
    // Each control's parent: the smallest container or picture that holds it as opened (of two alike, the
    // one declared first).
    const auto area = [](const Item& i) { return static_cast<long>(i.w) * i.h; };
    // A candidate smaller than the control is skipped, and of two equal-area rectangles only the
    // lower number can parent the higher. So no two controls parent each other, and the recursion
    // in stretches ends. Among the rest the smallest area wins; items_ is walked in ascending
    // order, so a tie keeps the lower number.
    for (auto& [feq, it] : items_) {
        it.parent = 0;
        const Item* best = nullptr;
        for (const auto& [cf, c] : items_) {
            if (cf == feq || !c.container) continue;
            // Containment is inclusive: a control sharing an edge with the container still counts
            // as inside it.
            if (c.x > it.x || c.y > it.y || c.x + c.w < it.x + it.w || c.y + c.h < it.y + it.h) continue;
            if (area(c) < area(it) || (area(c) == area(it) && cf > feq)) continue;
            if (!best || area(c) < area(*best) || (area(c) == area(*best) && cf < it.parent)) {
                best = &c;
                it.parent = cf;
            }
        }
    }
    for (auto& [feq, it] : items_) {
        // Every per-control strategy is reset here, so SetStrategy calls made earlier are lost.
        it.positional = 0;
        it.resize = 0;
        // The type comes from the window's Type property as it reads at this point.
        const auto type = static_cast<CType>(w.propInt(feq, Prop::Type));
        switch (strategy_) {
        case AppStrategy::Resize:
            switch (type) {
            case CType::List: case CType::Text: case CType::Sheet: case CType::Group: case CType::Panel:
            case CType::Box: case CType::Region: case CType::Image:
                it.growW = it.growH = true;
                break;
            case CType::Entry: case CType::Combo: case CType::DropCombo: case CType::DropList: case CType::Spin:
                it.growW = true;
                it.growH = false;
                break;
            default: it.growW = it.growH = false; break;
            }
            break;
        case AppStrategy::Surface: it.growW = it.growH = true; break;
        // Spread and every other strategy value fall here: no control stretches by default.
        default: it.growW = it.growH = false; break;
        }
    }
}

// An unknown control is ignored; the values are stored unchecked, with positional holding two rule
// bytes.
void WindowResizeClass::SetStrategy(int feq, int positional, int resize) {
    auto it = items_.find(feq);
    if (it == items_.end()) return;
    it->second.positional = positional;
    it->second.resize = resize;
}

bool WindowResizeClass::stretches(int feq, bool horizontal) const {
    // items_.at throws for a control that was never recorded. The window strategy's flag for the
    // axis is the starting point, and the resize strategy overrides it.
    const Item& it = items_.at(feq);
    bool on = horizontal ? it.growW : it.growH;
    switch (it.resize) {
    case ResizeStrategy::Lock: on = false; break;
    case ResizeStrategy::LockWidth: if (horizontal) on = false; break;
    case ResizeStrategy::LockHeight: if (!horizontal) on = false; break;
    case ResizeStrategy::Grow: on = true; break;
    default: break;
    }
    // Pictures stretch on their own flag, whatever lies on them.
    if (!on || !it.container || it.picture) return on;
    // A container stretches only as far as something inside it can.
    bool any = false, holds = false;
    for (const auto& [cf, c] : items_) {
        if (c.parent != feq) continue;
        holds = true;
        if (stretches(cf, horizontal)) {
            any = true;
            break;
        }
    }
    // An empty container stretches; one with children stretches only if some child does on the
    // same axis, checked recursively down the parent tree.
    return !holds || any;
}

// Computes new boxes for every child of parent from the parent's opened box (was) and its new box
// (now), storing them in out by control number. It then recurses into child containers with their
// own opened and new boxes.
void WindowResizeClass::layChildren(int parent, const Box& was, const Box& now, std::map<int, Box>& out) const {
    std::vector<int> kids;
    for (const auto& [feq, it] : items_)
        if (it.parent == parent) kids.push_back(feq);
    if (kids.empty()) return;
    if (parent != 0 && items_.at(parent).picture) {
        // What lies on a picture keeps its place on it as the picture is drawn larger or smaller.
        const auto follow = [](int a, int len, int rule, bool elastic, int from, int fromLen, int to, int toLen, int& outA, int& outLen) {
            // Maps an opened coordinate linearly from the picture's old extent to its new one; a
            // zero old length pins everything at the new start.
            const auto at = [&](double v) { return to + (fromLen > 0 ? (v - from) * toLen / fromLen : 0.0); };
            if (elastic) {
                outA = static_cast<int>(std::lround(at(a)));
                outLen = std::max(1, static_cast<int>(std::lround(at(a + len))) - outA);
                return;
            }
            double start = at(a);
            // Nearest and Lock act like Default here: the start follows the picture.
            if (rule == PositionStrategy::Far) start = at(a + len) - len;
            else if (rule == PositionStrategy::Centre) start = at(a + len / 2.0) - len / 2.0;
            outA = static_cast<int>(std::lround(start));
            outLen = len;
        };
        for (int feq : kids) {
            const Item& it = items_.at(feq);
            Box b;
            // The high byte of positional is the horizontal rule and the low byte the vertical
            // one.
            follow(it.x, it.w, (it.positional >> 8) & 0xFF, stretches(feq, true), was.x, was.w, now.x, now.w, b.x, b.w);
            follow(it.y, it.h, it.positional & 0xFF, stretches(feq, false), was.y, was.h, now.y, now.h, b.y, b.h);
            out[feq] = b;
            if (it.container) layChildren(feq, Box{it.x, it.y, it.w, it.h}, b, out);
        }
        return;
    }
    // Only sheets and groups reserve a leading band, and only on the vertical map.
    bool band = false;
    if (parent != 0 && wm_ && wm_->WindowPtr()) {
        const auto t = static_cast<CType>(wm_->Win().propInt(parent, Prop::Type));
        band = t == CType::Sheet || t == CType::Group;
    }
    std::vector<Member> across;
    for (int feq : kids) {
        const Item& it = items_.at(feq);
        across.push_back({double(it.x), double(it.x + it.w), stretches(feq, true), (it.positional >> 8) & 0xFF});
    }
    // A single map serves every child across the parent.
    const AxisMap fx(was.x, was.w, now.x, now.w, across, false);
    // Columns: controls that overlap across, directly or through others, share one cut downwards.
    std::vector<std::size_t> column(kids.size());
    for (std::size_t i = 0; i < kids.size(); ++i) column[i] = i;
    // Union-find root lookup with path halving.
    const auto root = [&](std::size_t i) {
        while (column[i] != i) i = column[i] = column[column[i]];
        return i;
    };
    // Two children join when their opened horizontal ranges overlap strictly; touching edges don't
    // count. Example: children at 0-100, 50-150 and 200-300 form two columns, the first two
    // sharing one.
    for (std::size_t i = 0; i < kids.size(); ++i)
        for (std::size_t j = i + 1; j < kids.size(); ++j)
            if (across[i].a < across[j].b && across[j].a < across[i].b) column[root(i)] = root(j);
    std::map<std::size_t, std::vector<std::size_t>> columns;
    for (std::size_t i = 0; i < kids.size(); ++i) columns[root(i)].push_back(i);
    for (const auto& [r, members] : columns) {
        std::vector<Member> down;
        for (std::size_t i : members) {
            const Item& it = items_.at(kids[i]);
            down.push_back({double(it.y), double(it.y + it.h), stretches(kids[i], false), it.positional & 0xFF});
        }
        // Each column gets its own vertical map, so the controls in one column don't hold back the
        // heights in another.
        const AxisMap fy(was.y, was.h, now.y, now.h, down, band);
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::size_t i = members[k];
            Box b;
            place(across[i], was.x, was.x + was.w, fx, b.x, b.w);
            place(down[k], was.y, was.y + was.h, fy, b.y, b.h);
            out[kids[i]] = b;
        }
    }
    for (int feq : kids) {
        const Item& it = items_.at(feq);
        // A container's children are laid inside the new box just computed for it, with its
        // recorded box as their opened parent.
        if (it.container) layChildren(feq, Box{it.x, it.y, it.w, it.h}, out[feq], out);
    }
}

int WindowResizeClass::Resize() {
    // Returns Benign in every case, doing nothing when there is no window.
    if (!wm_ || !wm_->WindowPtr()) return Level::Benign;
    eng::Window& w = wm_->Win();
    const int nowW = w.width(), nowH = w.height();
    std::map<int, Box> laid;
    if (strategy_ == AppStrategy::Resize || strategy_ == AppStrategy::Spread) {
        // The window is the root parent, opened at 0,0 with the recorded client size.
        layChildren(0, Box{0, 0, origW_, origH_}, Box{0, 0, nowW, nowH}, laid);
    } else {
        // Surface: everything follows the window proportionally; any other strategy: nothing moves.
        const bool moves = strategy_ == AppStrategy::Surface;
        // Example for Surface: window opened 400 wide, now 600. A control at x 100, width 50 moves
        // to 150, and if it stretches its width becomes 225 - 150 = 75. Other strategies write
        // back the opened boxes unchanged.
        for (const auto& [feq, it] : items_) {
            Box b{it.x, it.y, it.w, it.h};
            if (moves) {
                b.x = scale(it.x, nowW, origW_);
                b.y = scale(it.y, nowH, origH_);
                if (stretches(feq, true)) b.w = std::max(1, scale(it.x + it.w, nowW, origW_) - b.x);
                if (stretches(feq, false)) b.h = std::max(1, scale(it.y + it.h, nowH, origH_) - b.y);
            }
            laid[feq] = b;
        }
    }
    // Controls gone from the window are skipped, and a property is set only when it differs, so an
    // unmoved control gets no set calls.
    for (const auto& [feq, b] : laid) {
        if (!w.control(feq)) continue;
        if (w.propInt(feq, Prop::X) != b.x) w.setProp(feq, Prop::X, b.x);
        if (w.propInt(feq, Prop::Y) != b.y) w.setProp(feq, Prop::Y, b.y);
        if (w.propInt(feq, Prop::Width) != b.w) w.setProp(feq, Prop::Width, b.w);
        if (w.propInt(feq, Prop::Height) != b.h) w.setProp(feq, Prop::Height, b.h);
    }
    if (Highlight) Highlight->Reapply(w);
    return Level::Benign;
}

int WindowResizeClass::TakeEvent(WindowManager& wm) {
    // Returns Benign whether or not it resized, so the event still reaches the components after
    // this one.
    if (wm.WindowPtr() && wm.Win().event() == kResizeEvent) {
        Resize();
        return Level::Benign;
    }
    return Level::Benign;
}

}  // namespace vx

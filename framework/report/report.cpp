/*
 * Builds printed pages from a numbered list of bands and controls that share one 1-based numbering
 * in `entries_`; each control carries the number of its band and always comes after it. A run goes
 * open() → print(band)… → close() or takePages(). print() opens a page on demand, and startPage()
 * lays the forms and page headers. print() then stacks flowing bands from `cursor_` down to
 * flowBottom(), and finishPage() lays the page footers before the next page starts. Text controls
 * get their text from textOf(), their font from effectiveFont() and their width limits from
 * clipValue(). The column room that clipValue() uses is cached in `rooms_`, and any non-const
 * entry() access clears that cache.
 */
#include "framework/report/report.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHash>
#include <QImage>

#include "framework/platform/fonts.h"
#include "framework/types/codepage.h"
#include "framework/types/picture.h"

namespace vx::rpt {
namespace {

// Tolerance for comparing millimetre positions, so that rounding noise neither forces a page break
// nor makes two touching controls count as overlapping.
constexpr double kEpsilonMm = 1e-6;
// Space left between the end of a clipped value and the start of the next column.
constexpr double kColumnGapMm = 1.0;
// What a printer cannot reach at the paper's right edge; values stop there.
constexpr double kPrintableMarginMm = 5.0;

// Colours are 0x00BBGGRR, so 0x0000FF gives red 255, green 0, blue 0. Any negative value, such as
// kDefaultColour, takes the fallback.
QColor colourOf(int bgr, QColor fallback = Qt::black) {
    if (bgr < 0) return fallback;
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// A zero total prints as nothing rather than "0".
QString plainTotal(const vx::Decimal& v) {
    if (v.isZero()) return {};
    return QString::fromStdString(v.toString());
}

// A blank picture means no picture. Otherwise the result is whatever vx::pic::parse gives for the
// text converted to a std::string.
std::optional<vx::pic::Picture> pictureOf(const QString& picture) {
    if (picture.isEmpty()) return std::nullopt;
    return vx::pic::parse(picture.toStdString());
}

// A font's metrics at printer resolution, and how many millimetres one of their units is.
QFontMetricsF printerMetrics(const TextFont& f, double* mmPerUnit) {
    // Both statics are shared by every report. Metrics are cached per family, size, weight and
    // italic. They are measured on a 1×1 image set to 1200 dots per inch, so one unit is about
    // 25.4 / 1200 ≈ 0.021 mm.
    static QHash<QString, QFontMetricsF> cache;
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(int(1200 / 0.0254));
        img.setDotsPerMeterY(int(1200 / 0.0254));
        return img;
    }();
    *mmPerUnit = 25.4 / device.logicalDpiX();
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(f.family).arg(f.points).arg(f.weight).arg(f.italic);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QFont font(f.family);
    font.setPointSizeF(f.points);
    // QFont weights run 1..1000, so out-of-range style weights are pinned to that range before the
    // cast.
    font.setWeight(QFont::Weight(std::clamp(f.weight, 1, 1000)));
    font.setItalic(f.italic);
    // Without hinting, advances are not snapped to the device's pixel grid and scale linearly with
    // size.
    font.setHintingPreference(QFont::PreferNoHinting);
    return *cache.insert(key, QFontMetricsF(font, &device));
}

// Average character width of a font in millimetres, measured at printer resolution.
double averageCharMm(const TextFont& f) {
    // printerMetrics() fills `unit` before the width is multiplied by it.
    double unit = 0;
    return printerMetrics(f, &unit).averageCharWidth() * unit;
}

// The advance of a text in millimetres, measured at printer resolution.
double textWidthMm(const TextFont& f, const QString& text) {
    double unit = 0;
    return printerMetrics(f, &unit).horizontalAdvance(text) * unit;
}

}  // namespace

Report::Report() = default;

// The new band's number is the list's size after the push, so the first band is 1.
int Report::addBand(const Band& band) {
    Entry e;
    e.isBand = true;
    e.b = band;
    entries_.push_back(std::move(e));
    return int(entries_.size());
}

int Report::addControl(const Control& control) {
    // Searches from the last entry backwards, so the control joins the band declared last, even
    // when controls of that band have been added since.
    for (int no = int(entries_.size()); no >= 1; --no)
        if (entries_[no - 1].isBand) return addControl(no, control);
    return 0;
}

int Report::addControl(int band, const Control& control) {
    // Only a band can own controls; a control number or an unknown number yields 0 and adds
    // nothing.
    const Entry* owner = entry(band);
    if (!owner || !owner->isBand) return 0;
    Entry e;
    e.band = band;
    e.c = control;
    entries_.push_back(std::move(e));
    return int(entries_.size());
}

void Report::setArea(double x, double y, double width, double height) { area_ = QRectF(x, y, width, height); }

void Report::setPosition(double x, double y) { area_.moveTo(x, y); }

// Every mutable access, including the setters, band(), control() and print(), clears the
// column-room cache. This is because any change may move a column, so cached rooms live at most
// through the layout of one band.
Report::Entry* Report::entry(int no) {
    if (no < 1 || no > int(entries_.size())) return nullptr;
    rooms_.clear();  // whatever changes may move a column
    return &entries_[no - 1];
}

const Report::Entry* Report::entry(int no) const {
    if (no < 1 || no > int(entries_.size())) return nullptr;
    return &entries_[no - 1];
}

const Control* Report::control(int no) const {
    const Entry* e = entry(no);
    return e && !e->isBand ? &e->c : nullptr;
}
Control* Report::control(int no) {
    Entry* e = entry(no);
    return e && !e->isBand ? &e->c : nullptr;
}
const Band* Report::band(int no) const {
    const Entry* e = entry(no);
    return e && e->isBand ? &e->b : nullptr;
}
Band* Report::band(int no) {
    Entry* e = entry(no);
    return e && e->isBand ? &e->b : nullptr;
}
int Report::bandOf(int no) const {
    const Entry* e = entry(no);
    return e && !e->isBand ? e->band : 0;
}

// Returns the lowest-numbered match. Entries without a name never match, even when `name` is
// blank.
int Report::find(const QString& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const QString& n = entries_[i].isBand ? entries_[i].b.name : entries_[i].c.name;
        if (!n.isEmpty() && n.compare(name, Qt::CaseInsensitive) == 0) return int(i + 1);
    }
    return 0;
}

// Shared body of the property setters: writes `value` into the band's or the control's member of
// that name and reports whether the number exists.
#define VX_SET(member)                          \
    Entry* e = entry(no);                       \
    if (!e) return false;                       \
    if (e->isBand) e->b.member = value;         \
    else e->c.member = value;                   \
    return true

bool Report::setX(int no, double value) {
    // Setting X or Y on a band marks it as placed, so a page header or footer then stands at its
    // own (x, y) instead of in the flow.
    if (Band* b = band(no)) b->hasPosition = true;
    VX_SET(x);
}
bool Report::setY(int no, double value) {
    if (Band* b = band(no)) b->hasPosition = true;
    VX_SET(y);
}
bool Report::setWidth(int no, double value) { VX_SET(width); }
bool Report::setHeight(int no, double value) { VX_SET(height); }
bool Report::setTypeface(int no, const QString& value) { VX_SET(font.typeface); }
bool Report::setFontSize(int no, double value) { VX_SET(font.size); }
bool Report::setFontStyle(int no, int value) { VX_SET(font.style); }
bool Report::setFontColour(int no, int value) { VX_SET(font.colour); }
bool Report::setFont(int no, const Font& value) { VX_SET(font); }
#undef VX_SET

// Clearing `value` lets the fixed text show, but textOf() still puts a total or a bound variable
// before it.
bool Report::setText(int no, const QString& text) {
    Control* c = control(no);
    if (!c) return false;
    c->text = text;
    c->value = nullptr;
    return true;
}

// Typeface, size and weight are each inherited on their own, so a control may take its face from
// the band and its size from the report.
TextFont Report::effectiveFont(int no) const {
    const Entry* e = entry(no);
    const Font* own = e ? (e->isBand ? &e->b.font : &e->c.font) : nullptr;
    const Font* bandFont = nullptr;
    if (e && !e->isBand) {
        if (const Band* b = band(e->band)) bandFont = &b->font;
    }
    // Each attribute comes from the first level that sets it: control, band, report, built-in.
    auto pickFace = [&]() -> QString {
        for (const Font* f : {own, bandFont, &font_})
            if (f && !f->typeface.trimmed().isEmpty()) return f->typeface;
        return QStringLiteral("Arial");
    };
    auto pickSize = [&]() -> double {
        for (const Font* f : {own, bandFont, &font_})
            if (f && f->size > 0) return f->size;
        return 10;
    };
    auto pickWeight = [&]() -> int {
        for (const Font* f : {own, bandFont, &font_})
            if (f && (f->style & StyleWeightMask) > 0) return std::min(f->style & StyleWeightMask, 1000);
        return 400;
    };
    TextFont t;
    const QString face = pickFace();
    // The layout's typeface is mapped to a family that can be printed. If the mapping finds none,
    // the mapping of Arial is used.
    t.family = vx::platform::printFamily(face);
    if (t.family.isEmpty()) t.family = vx::platform::printFamily(QStringLiteral("Arial"));
    t.points = pickSize();
    t.weight = pickWeight();
    // Italic, underline and strike-out come only from the entry's own style and are not inherited.
    const int style = own ? own->style : 0;
    t.italic = style & StyleItalic;
    t.underline = style & StyleUnderline;
    t.strikeOut = style & StyleStrikeOut;
    return t;
}

// Totals of every control go back to 0, so a new run does not carry sums over from the last one.
void Report::open() {
    pages_.clear();
    pageOpen_ = false;
    open_ = true;
    for (Entry& e : entries_) {
        e.tally = vx::Decimal();
        e.tallyCount = 0;
    }
}

void Report::close() {
    if (pageOpen_) finishPage();
    open_ = false;
}

// Finishes an open page first so its footers are included; `pages_` is left empty.
std::vector<Page> Report::takePages() {
    if (pageOpen_) finishPage();
    std::vector<Page> out;
    out.swap(pages_);
    return out;
}

// The flow ends above the page footers that have no position of its own. For example, with an area
// bottom of 287 mm and such footers 10 and 5 mm high, it ends at 272 mm.
double Report::flowBottom() const {
    double bottom = area_.bottom();
    for (const Entry& e : entries_)
        if (e.isBand && e.b.kind == BandKind::PageFooter && !e.b.hidden && !e.b.hasPosition)
            bottom -= e.b.height;
    return bottom;
}

// Forms are laid first, so headers and the flow draw over them. Unplaced page headers stack down
// from the area's top in number order, and each one pushes the flow's start further down.
void Report::startPage() {
    Page page;
    page.sizeMm = pageSize_;
    pages_.push_back(std::move(page));
    pageOpen_ = true;
    flowOnPage_ = false;
    cursor_ = area_.top();
    for (int no = 1; no <= int(entries_.size()); ++no) {
        const Entry& e = entries_[no - 1];
        if (!e.isBand || e.b.hidden) continue;
        if (e.b.kind == BandKind::Form) layBand(no, e.b.x, e.b.y);
    }
    for (int no = 1; no <= int(entries_.size()); ++no) {
        const Entry& e = entries_[no - 1];
        if (!e.isBand || e.b.hidden || e.b.kind != BandKind::PageHeader) continue;
        if (e.b.hasPosition) {
            layBand(no, e.b.x, e.b.y);
        } else {
            layBand(no, area_.left(), cursor_);
            cursor_ += e.b.height;
        }
    }
}

void Report::finishPage() {
    // Same sum as flowBottom(). With the footers from that example, the first is laid at 272 mm
    // and the second at 282 mm, so they fill the area's bottom exactly.
    double footerTop = area_.bottom();
    for (const Entry& e : entries_)
        if (e.isBand && e.b.kind == BandKind::PageFooter && !e.b.hidden && !e.b.hasPosition)
            footerTop -= e.b.height;
    for (int no = 1; no <= int(entries_.size()); ++no) {
        const Entry& e = entries_[no - 1];
        if (!e.isBand || e.b.hidden || e.b.kind != BandKind::PageFooter) continue;
        if (e.b.hasPosition) {
            layBand(no, e.b.x, e.b.y);
        } else {
            layBand(no, area_.left(), footerTop);
            footerTop += e.b.height;
        }
    }
    pageOpen_ = false;
}

// A number that is not a band returns false. A band printed before open() starts a run implicitly.
bool Report::print(int no) {
    Entry* e = entry(no);
    if (!e || !e->isBand) return false;
    if (!open_) open();
    if (e->b.hidden) return true;
    switch (e->b.kind) {
        case BandKind::PageHeader:
        case BandKind::PageFooter:
        case BandKind::Form:
            // These print by themselves at every page; an explicit PRINT of them does nothing more.
            return true;
        default:
            break;
    }
    // Totals are added before the band is laid, so a total shown in the detail band itself already
    // includes this row.
    if (e->b.kind == BandKind::Detail) tallyDetail();
    const double h = std::max(e->b.height, 0.0);
    if (!pageOpen_) startPage();
    // A band taller than a whole page still prints, alone on a fresh page, rather than break forever.
    if (cursor_ + h > flowBottom() + kEpsilonMm && flowOnPage_) {
        finishPage();
        startPage();
    }
    layBand(no, area_.left(), cursor_);
    cursor_ += h;
    flowOnPage_ = true;
    // Totals are reset after the group footer is laid, so the footer shows the group's values and
    // the next group starts from 0.
    if (e->b.kind == BandKind::GroupFooter) resetTotals(no);
    return true;
}

// Every total control counts a row. Sums add number() when it is set, else the bound variable's
// number.
void Report::tallyDetail() {
    for (Entry& e : entries_) {
        if (e.isBand || e.c.total == TotalKind::None) continue;
        ++e.tallyCount;
        if (e.c.total != TotalKind::Sum) continue;
        if (e.c.number) e.tally += e.c.number();
        else if (e.c.var.valid()) e.tally += e.c.var.number();
    }
}

void Report::resetTotals(int band) {
    for (Entry& e : entries_) {
        if (e.isBand || e.c.total == TotalKind::None || e.c.resetBand != band) continue;
        e.tally = vx::Decimal();
        e.tallyCount = 0;
    }
}

QString Report::totalText(const Entry& e) const {
    // A Count total shows how many detail bands were printed. A Sum total shows the running sum.
    const vx::Decimal v = e.c.total == TotalKind::Count ? vx::Decimal(e.tallyCount) : e.tally;
    if (e.c.formatTotal) return e.c.formatTotal(v);
    // Only number and pattern pictures apply to totals. Their output is code page 1251 text that
    // is converted here.
    if (auto p = pictureOf(e.c.picture); p && (p->kind == vx::pic::Kind::Number || p->kind == vx::pic::Kind::Pattern))
        return vx::cp::fromCp1251(vx::pic::formatNumber(*p, v));
    return plainTotal(v);
}

QString Report::textOf(const Entry& e) const {
    const Control& c = e.c;
    if (c.total != TotalKind::None) return totalText(e);
    if (c.value) return c.value();
    if (c.var.valid()) {
        if (auto p = pictureOf(c.picture)) return vx::cp::fromCp1251(vx::pic::format(*p, c.var));
        return vx::cp::fromCp1251(c.var.text());
    }
    return c.text;
}

// The colour is taken from the first level that sets one (-1 falls through): control, then band,
// then the report's default.
int Report::textColour(const Entry& e) const {
    if (e.c.font.colour >= 0) return e.c.font.colour;
    const Band* b = band(e.band);
    return b && b->font.colour >= 0 ? b->font.colour : font_.colour;
}

// The height of a control's line in millimetres: its own, else its font's size.
double Report::lineHeightMm(int no) const {
    const Control* c = control(no);
    if (!c) return 0;
    if (c->height > 0) return c->height;
    // Points converted to millimetres: 10 pt gives 10 × 25.4 / 72 ≈ 3.53 mm.
    return effectiveFont(no).points * 25.4 / 72.0;
}

// The room a control of natural width has up to its column's end: the nearest vertical rule of
// its band that crosses its line to its right, or the next text control of its band that begins
// to its right on the same line (their line heights overlap); 0 when there is neither.
double Report::roomRight(int bandNo, int no) const {
    // The cache is sized lazily to the number of entries, and -1 marks a control not yet measured.
    if (rooms_.size() != entries_.size()) rooms_.assign(entries_.size(), -1);
    double& cached = rooms_[no - 1];
    if (cached < 0) cached = measureRoomRight(bandNo, no);
    return cached;
}

double Report::measureRoomRight(int bandNo, int no) const {
    const Control* c = control(no);
    if (!c) return 0;
    const double top = c->y, bottom = c->y + lineHeightMm(no);
    double limit = 0;
    // A band's controls always follow it, so the scan starts just past the band. Stopping at a
    // different band is not needed because of the `e.band` check.
    for (int other = bandNo + 1; other <= int(entries_.size()); ++other) {
        const Entry& e = entries_[other - 1];
        if (e.isBand || e.band != bandNo || other == no || e.c.hidden) continue;
        double from = 0, to = 0;  // the other control's vertical extent
        if (e.c.kind == ControlKind::Text) {
            from = e.c.y;
            to = e.c.y + lineHeightMm(other);
        } else if (e.c.kind == ControlKind::Line && std::abs(e.c.width) <= kEpsilonMm && e.c.height != 0) {
            // A vertical rule: the column's own edge.
            from = std::min(e.c.y, e.c.y + e.c.height);
            to = std::max(e.c.y, e.c.y + e.c.height);
        } else {
            continue;
        }
        // Only controls and rules that begin right of this control's x count. Their vertical
        // extent must overlap this control's line, and edges that merely touch do not count.
        if (e.c.x <= c->x + kEpsilonMm) continue;
        if (from >= bottom - kEpsilonMm || to <= top + kEpsilonMm) continue;
        // The nearest qualifying x wins. For example, for a control at x 20 with text at 45 and a
        // rule at 60, the limit is 45 and the room is 45 − 20 − 1 = 24 mm.
        if (limit == 0 || e.c.x < limit) limit = e.c.x;
    }
    // A column's value ends a blank's width before the next column begins.
    return limit > 0 ? std::max(limit - c->x - kColumnGapMm, kEpsilonMm) : 0;
}

namespace {

// A picture printed at its natural size: its own resolution, 96 dpi when it names none.
QSizeF naturalSizeMm(const QImage& image) {
    // Dots per metre convert pixels to millimetres. For example, 192 pixels at 96 dpi give 192 ×
    // 1000 / 3779.5 ≈ 50.8 mm.
    const double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 96 / 0.0254;
    return QSizeF(image.width() * 1000.0 / dpmX, image.height() * 1000.0 / dpmY);
}

}  // namespace

// Items go onto the last page, so a page must already be open. Each control's rectangle is its
// band's origin plus its own (x, y).
void Report::layBand(int bandNo, double ox, double oy) {
    Page& page = pages_.back();
    for (int no = bandNo + 1; no <= int(entries_.size()); ++no) {
        const Entry& e = entries_[no - 1];
        if (e.isBand) continue;
        if (e.band != bandNo) continue;
        const Control& c = e.c;
        if (c.hidden) continue;
        PageItem it;
        it.rect = QRectF(ox + c.x, oy + c.y, c.width, c.height);
        switch (c.kind) {
            case ControlKind::Text:
                if (!layText(e, bandNo, no, it)) continue;
                break;
            case ControlKind::Line:
                it.kind = PageItem::Kind::Line;
                it.penMm = c.penMm;
                it.colour = colourOf(c.font.colour);
                break;
            case ControlKind::Box:
                it.kind = PageItem::Kind::Box;
                it.penMm = c.penMm;
                it.colour = colourOf(c.font.colour);
                if (c.fillColour >= 0) it.fill = colourOf(c.fillColour);
                break;
            case ControlKind::Image:
                // An empty image adds no item.
                if (c.image.isNull()) continue;
                it.kind = PageItem::Kind::Image;
                // An image with no width or height of its own takes its natural size, replacing
                // both dimensions.
                if (it.rect.width() <= 0 || it.rect.height() <= 0) it.rect.setSize(naturalSizeMm(c.image));
                it.image = c.image;
                break;
        }
        page.items.push_back(std::move(it));
    }
}

bool Report::layText(const Entry& e, int bandNo, int no, PageItem& it) const {
    const Control& c = e.c;
    it.kind = PageItem::Kind::Text;
    QString text = textOf(e);
    // Trailing blanks of right-aligned, centred or decimal text are dropped so its visible end
    // lands on the alignment edge. Left-aligned text keeps them.
    if (c.align != Align::Left) {
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    }
    // Text left empty after trimming adds no item, so layBand skips it.
    if (text.isEmpty()) return false;
    it.text = std::move(text);
    it.font = effectiveFont(no);
    it.align = c.align;
    // The width comes from the picture's character count. For example, a 10-character picture at
    // an average character width of 1.9 mm gives 19 mm.
    if (c.width <= 0 && c.align != Align::Left) {
        if (auto p = pictureOf(c.picture); p && p->width > 0)
            it.rect.setWidth(p->width * averageCharMm(it.font));
    }
    // A caption is the layout's own text, made to fit; values are what runs long.
    const bool isValue = c.var.valid() || c.value || c.total != TotalKind::None;
    // Fixed captions are never clipped. Only values are, and only while clipping is on.
    if (clipText_ && isValue) clipValue(c, bandNo, no, it);
    it.colour = colourOf(textColour(e));
    return true;
}

// `edge` is the room from the item's left to 5 mm before the paper's right edge. For example, on
// A4 an item starting at 150 mm has 210 − 5 − 150 = 55 mm.
void Report::clipValue(const Control& c, int bandNo, int no, PageItem& it) const {
    // Nothing of a value runs past what the printer can reach at the paper's edge.
    const double edge = std::max(pageSize_.width() - kPrintableMarginMm - it.rect.left(), kEpsilonMm);
    // A control with its own width always clips to it, and that width is cut down to the printable
    // edge.
    if (c.width > 0) {
        it.clip = true;
        if (it.rect.width() > edge) it.rect.setWidth(edge);
    } else if (c.align == Align::Left && c.total == TotalKind::None) {
        // A value of natural width stops where its column ends: at the rule or the next text to
        // its right, else at the paper's edge.
        if (const double room = roomRight(bandNo, no); room > 0) {
            // The column's room is also limited by the printable edge.
            it.rect.setWidth(std::min(room, edge));
            it.clip = true;
        } else if (textWidthMm(it.font, it.text) > edge) {
            it.rect.setWidth(edge);
            it.clip = true;
        }
    }
}

}  // namespace vx::rpt

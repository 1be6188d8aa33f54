/*
 * Replays recorded pages onto a QPainter and writes them to PDF. renderPage scales every item from
 * millimetres by the caller's pixels per millimetre and rescales fonts so that their size follows
 * that scale rather than the device's dpi. drawText applies the item's font and alignment and cuts
 * clipped text with cutToWidth. writePdf sets up a 1200 dpi PDF writer, gives each page its own
 * margin-free layout from fullPageLayout and hands it to renderPage.
 */
#include "framework/report/page.h"

#include <QPageLayout>
#include <QPageSize>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <QPdfWriter>

namespace vx::rpt {
namespace {

int horizontalFlag(Align a) {
    switch (a) {
        case Align::Center: return Qt::AlignHCenter;
        case Align::Right:
        // Decimal alignment is drawn as right alignment; nothing here lines up decimal points.
        case Align::Decimal: return Qt::AlignRight;
        case Align::Left: break;
    }
    return Qt::AlignLeft;
}

// The longest start of `text` (without its trailing blanks) whose advance fits `width`.
QString cutToWidth(QString text, const QFontMetricsF& fm, double width) {
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    if (fm.horizontalAdvance(text) <= width) return text;
    // Binary search on the prefix length. Example: "Hello" where only "Hel" fits: lo=0, hi=5;
    // mid=2 fits, so lo=2; mid=3 fits, so lo=3; mid=4 does not, so hi=4; the loop stops and "Hel"
    // is returned.
    qsizetype lo = 0, hi = text.size();  // lo fits, hi does not
    while (hi - lo > 1) {
        const qsizetype mid = (lo + hi) / 2;
        if (fm.horizontalAdvance(text.left(mid)) <= width) lo = mid;
        else hi = mid;
    }
    // A surrogate pair is one character.
    if (lo > 0 && text.at(lo - 1).isHighSurrogate()) --lo;
    return text.left(lo);
}

void drawText(QPainter& p, const PageItem& it, double px, double fontScale) {
    QFont f(it.font.family);
    // fontScale turns the item's points into the device's points for the current
    // pixels-per-millimetre scale.
    f.setPointSizeF(it.font.points * fontScale);
    // QFont weights run from 1 to 1000, so an out-of-range weight is clamped there.
    f.setWeight(QFont::Weight(std::clamp(it.font.weight, 1, 1000)));
    f.setItalic(it.font.italic);
    f.setUnderline(it.font.underline);
    f.setStrikeOut(it.font.strikeOut);
    // Unhinted outlines scale linearly, so the screen shows the same line breaks and widths as paper.
    f.setHintingPreference(QFont::PreferNoHinting);
    p.setFont(f);
    p.setPen(it.colour);
    const bool natural = it.rect.width() <= 0;
    // A zero-width item gets a wide box and left alignment, so it is drawn at its natural width
    // from x.
    const double w = natural ? 1e6 : it.rect.width() * px;
    const double h = std::max(it.rect.height() * px, 1.0);
    // TextDontClip lets glyphs extend past the box's height, which is at least one pixel.
    const int flags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip |
                      (natural ? int(Qt::AlignLeft) : horizontalFlag(it.align));
    QString text = it.text;
    // Measured with the painter's device metrics, so the cut matches what that device draws.
    if (it.clip && !natural) text = cutToWidth(text, QFontMetricsF(f, p.device()), w);
    p.drawText(QRectF(it.rect.x() * px, it.rect.y() * px, w, h), flags, text);
}

}  // namespace

void renderPage(QPainter& p, const Page& page, double px) {
    // save/restore keep the render hints, pens and brushes from leaking into the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int dpi = p.device() ? p.device()->logicalDpiY() : 72;
    // Example: a 96 dpi screen at 100 % zoom has px = 96/25.4 ≈ 3.78, so fontScale = 3.78 × 25.4 /
    // 96 = 1; at 200 % it is 2. The PDF writer, at 1200 px/mm·25.4 over 1200 dpi, also gets 1.
    const double fontScale = dpi > 0 ? px * 25.4 / dpi : 1.0;
    for (const PageItem& it : page.items) {
        switch (it.kind) {
            case PageItem::Kind::Text:
                if (!it.text.isEmpty()) drawText(p, it, px, fontScale);
                break;
            case PageItem::Kind::Line: {
                // The pen is at least half a device pixel wide, so hairlines stay visible at small
                // zoom.
                QPen pen(it.colour, std::max(it.penMm * px, 0.5));
                // Flat caps end the stroke exactly at the endpoints instead of extending it by
                // half the pen width.
                pen.setCapStyle(Qt::FlatCap);
                p.setPen(pen);
                p.drawLine(QPointF(it.rect.left() * px, it.rect.top() * px),
                           QPointF(it.rect.right() * px, it.rect.bottom() * px));
                break;
            }
            case PageItem::Kind::Box: {
                QPen pen(it.colour, std::max(it.penMm * px, 0.5));
                pen.setJoinStyle(Qt::MiterJoin);
                p.setPen(pen);
                p.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
                p.drawRect(QRectF(it.rect.x() * px, it.rect.y() * px, it.rect.width() * px,
                                  it.rect.height() * px));
                p.setBrush(Qt::NoBrush);
                break;
            }
            case PageItem::Kind::Image:
                if (!it.image.isNull())
                    p.drawImage(QRectF(it.rect.x() * px, it.rect.y() * px, it.rect.width() * px,
                                       it.rect.height() * px),
                                it.image);
                break;
        }
    }
    p.restore();
}

QPageLayout fullPageLayout(QSizeF mm) {
    // QPageSize takes portrait dimensions, with the orientation given separately. Example: 297 by
    // 210 becomes a 210 by 297 size in landscape. FuzzyMatch may snap a near-standard size to that
    // standard size.
    const bool landscape = mm.width() > mm.height();
    const QSizeF portrait = landscape ? mm.transposed() : mm;
    QPageLayout layout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

bool writePdf(const std::vector<Page>& pages, const QString& path, QString* error) {
    if (pages.empty()) {
        if (error) *error = QStringLiteral("Нет страниц для сохранения");
        return false;
    }
    QPdfWriter writer(path);
    // 1200 dpi makes px = 1200/25.4 ≈ 47.2 device pixels per millimetre.
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("vexlo"));
    // The first page's layout must be set before begin(); each later page's layout is set before
    // newPage() so the new page takes it.
    writer.setPageLayout(fullPageLayout(pages.front().sizeMm));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error) *error = QStringLiteral("Не удаётся записать файл %1").arg(path);
        return false;
    }
    const double px = writer.resolution() / 25.4;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(fullPageLayout(pages[i].sizeMm));
            writer.newPage();
        }
        renderPage(painter, pages[i], px);
    }
    painter.end();
    return true;
}

}  // namespace vx::rpt

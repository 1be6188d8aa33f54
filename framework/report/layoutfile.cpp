/*
 * Parses the line-based report layout text into a Report: a list of bands, each holding controls.
 * build() joins backslash-continued lines, tokenize() splits each logical line into a keyword and
 * attributes, and take() runs a small state machine that requires a leading 'report' line, keeps
 * bands from nesting and accepts controls only inside a band. A control's 'reset' attribute may
 * name a band declared later, so the band names are collected and resolved once the whole text has
 * been read. Any error throws ReportLayoutError carrying "source:line: message". loadReport caches
 * each file's text by path and parses it again on every call.
 */
#include "framework/report/layoutfile.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace vx::rpt {
namespace {

// One attribute of a line. key is lower-cased. A bare word without '=' has flag set and no values;
// "key=" gives one empty value.
struct Attr {
    QString key;
    QStringList values;  // comma-separated parts; a quoted part keeps its commas
    bool flag = false;
};

struct Line {
    int number = 0;
    QString keyword;
    std::vector<Attr> attrs;
    // Linear, case-insensitive search that returns the first attribute with that key, so a
    // repeated key after the first is never seen.
    const Attr* find(const char* key) const {
        for (const Attr& a : attrs)
            if (a.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) return &a;
        return nullptr;
    }
};

[[noreturn]] void fail(const QString& source, int line, const QString& why) {
    // Every parse error leaves through here, so callers get either a complete Report or an
    // exception and never a partly built one.
    throw ReportLayoutError(QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(why).toStdString());
}

// Appends to part the quoted text whose opening quote is at text[i] ("" stands for one quote)
// and leaves i after the closing quote; false when the closing quote is missing.
bool readQuoted(const QString& text, int& i, QString& part) {
    const int n = int(text.size());
    ++i;
    while (i < n) {
        if (text[i] == QLatin1Char('"')) {
            if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                part += QLatin1Char('"');
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        part += text[i++];
    }
    return false;
}

// Splits one logical line into its keyword and attributes.
Line tokenize(const QString& text, int number, const QString& source) {
    // Example: `string at=1,2,30,5 text="a, b" hide` gives keyword "string", at =
    // ["1","2","30","5"], text = ["a, b"] and hide as a flag.
    Line out;
    out.number = number;
    int i = 0;
    const int n = int(text.size());
    auto skipBlanks = [&] {
        while (i < n && text[i].isSpace()) ++i;
    };
    skipBlanks();
    while (i < n && !text[i].isSpace()) out.keyword += text[i++];
    // The keyword is lower-cased here, so take() compares it with exact, lower-case literals.
    out.keyword = out.keyword.toLower();
    while (true) {
        skipBlanks();
        if (i >= n) break;
        Attr a;
        while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('=')) a.key += text[i++];
        a.key = a.key.toLower();
        // A key followed by a blank or by the end of the line is a flag.
        if (i >= n || text[i] != QLatin1Char('=')) {
            a.flag = true;
            out.attrs.push_back(std::move(a));
            continue;
        }
        ++i;  // '='
        QString part;
        // A value ends at the first blank outside quotes, so values containing spaces must be
        // quoted. A quote may also open mid-part: x"y z"w gives one part, "xy zw".
        while (i < n && !text[i].isSpace()) {
            const QChar c = text[i];
            if (c == QLatin1Char('"')) {
                if (!readQuoted(text, i, part)) fail(source, number, QStringLiteral("unterminated string"));
            } else if (c == QLatin1Char(',')) {
                a.values << part;
                part.clear();
                ++i;
            } else {
                part += c;
                ++i;
            }
        }
        // The last part is always pushed, even when empty, so "a," gives ["a", ""].
        a.values << part;
        out.attrs.push_back(std::move(a));
    }
    return out;
}

std::optional<double> number(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    double v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) v = double(t.mid(2).toLongLong(&ok, 16));
    else v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

class Builder {
public:
    Builder(const QString& source, const VarResolver& resolve) : source_(source), resolve_(resolve) {}

    Report build(const QString& text) {
        const QStringList raw = text.split(QLatin1Char('\n'));
        QString pending;
        int pendingLine = 0;
        for (int no = 0; no < raw.size(); ++no) {
            QString s = raw[no];
            if (s.endsWith(QLatin1Char('\r'))) s.chop(1);
            const QString trimmed = s.trimmed();
            // Blank and '#' lines are skipped only between logical lines. While a continuation is
            // pending, such a line is taken as text, and a blank one ends the continuation.
            if (pending.isEmpty() && (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))) continue;
            if (pending.isEmpty()) pendingLine = no + 1;
            if (trimmed.endsWith(QLatin1Char('\\'))) {
                pending += trimmed.left(trimmed.size() - 1) + QLatin1Char(' ');
                continue;
            }
            pending += trimmed;
            take(tokenize(pending, pendingLine, source_));
            pending.clear();
        }
        // A file that ends just after a trailing backslash still has its pending line parsed.
        if (!pending.isEmpty()) take(tokenize(pending, pendingLine, source_));
        if (!seenReport_) fail(source_, 1, QStringLiteral("no report line"));
        // Resets are resolved only after every line has been read, because a control may name a
        // band that is declared after it. The line number is 0 because the control's line is not
        // kept.
        for (const auto& [control, bandName] : resets_) {
            const int band = report_.find(bandName);
            if (!band || !report_.band(band)) fail(source_, 0, QStringLiteral("reset names no band: ") + bandName);
            report_.control(control)->resetBand = band;
        }
        return std::move(report_);
    }

private:
    void take(const Line& l) {
        // State: seenReport_ flips on the first line, inBand_ is true between a band line and its
        // 'end', and ended_ is set by an 'end' met while no band is open. After that, every line
        // but a further 'end' fails, and a further 'end' fails too.
        if (!seenReport_) {
            if (l.keyword != QLatin1String("report")) fail(source_, l.number, QStringLiteral("the first line must be 'report'"));
            seenReport_ = true;
            reportLine(l);
            return;
        }
        if (l.keyword == QLatin1String("end")) {
            if (inBand_) inBand_ = false;
            else if (!ended_) ended_ = true;
            else fail(source_, l.number, QStringLiteral("'end' without an open band"));
            return;
        }
        if (ended_) fail(source_, l.number, QStringLiteral("text after the report's end"));
        // Band keywords and their kinds. A band line opens a band; it must first be closed with
        // 'end', or the next band line fails as nested.
        static const std::map<QString, BandKind> bands{
            {QStringLiteral("detail"), BandKind::Detail},          {QStringLiteral("header"), BandKind::PageHeader},
            {QStringLiteral("footer"), BandKind::PageFooter},      {QStringLiteral("form"), BandKind::Form},
            {QStringLiteral("groupheader"), BandKind::GroupHeader}, {QStringLiteral("groupfooter"), BandKind::GroupFooter},
        };
        if (auto it = bands.find(l.keyword); it != bands.end()) {
            if (inBand_) fail(source_, l.number, QStringLiteral("a band inside a band"));
            bandLine(l, it->second);
            inBand_ = true;
            return;
        }
        if (l.keyword == QLatin1String("string") || l.keyword == QLatin1String("line") || l.keyword == QLatin1String("box")) {
            if (!inBand_) fail(source_, l.number, QStringLiteral("a control outside a band"));
            controlLine(l);
            return;
        }
        fail(source_, l.number, QStringLiteral("unknown keyword '%1'").arg(l.keyword));
    }

    // A blank value gives fallback rather than an error, so "font=Arial,,1" keeps the size at 0.
    double num(const Line& l, const QString& s, double fallback = 0) const {
        if (s.trimmed().isEmpty()) return fallback;
        auto v = number(s);
        if (!v) fail(source_, l.number, QStringLiteral("not a number: '%1'").arg(s));
        return *v;
    }

    // Parts are typeface, size, style, colour. Missing parts keep Font's defaults; a blank colour
    // part gives kDefaultColour.
    Font font(const Line& l, const Attr* a) const {
        Font f;
        if (!a) return f;
        const QStringList& v = a->values;
        if (v.size() > 0) f.typeface = v[0].trimmed();
        if (v.size() > 1) f.size = num(l, v[1]);
        if (v.size() > 2) f.style = int(num(l, v[2]));
        if (v.size() > 3) f.colour = int(num(l, v[3], kDefaultColour));
        return f;
    }

    // at=x,y,w,h: missing parts stay as they are.
    void at(const Line& l, double& x, double& y, double& w, double& h, bool* hasXY = nullptr) const {
        const Attr* a = l.find("at");
        if (!a) return;
        const QStringList& v = a->values;
        // A blank x or y part leaves that value as it was and does not count as a position. A
        // width or height part that is present but blank becomes 0 through num's fallback.
        // Example: at=,5,,10 keeps x, sets y=5, w=0, h=10 and hasXY.
        if (v.size() > 0 && !v[0].trimmed().isEmpty()) {
            x = num(l, v[0]);
            if (hasXY) *hasXY = true;
        }
        if (v.size() > 1 && !v[1].trimmed().isEmpty()) {
            y = num(l, v[1]);
            if (hasXY) *hasXY = true;
        }
        if (v.size() > 2) w = num(l, v[2]);
        if (v.size() > 3) h = num(l, v[3]);
    }

    QString text(const Line& l, const char* key) const {
        const Attr* a = l.find(key);
        // Joining with commas rebuilds a text that tokenize split on unquoted commas: text=a,b
        // gives "a,b". A flag or a missing key gives an empty string.
        return a && !a->flag ? a->values.join(QLatin1Char(',')) : QString();
    }

    void reportLine(const Line& l) {
        report_.setTitle(text(l, "text"));
        // Without an 'at', the report's area is 0,0 with size 210 by 297.
        double x = 0, y = 0, w = 210, h = 297;
        at(l, x, y, w, h);
        report_.setArea(x, y, w, h);
        // The page size is set only when the attribute has exactly two parts; any other count is
        // ignored without an error.
        if (const Attr* p = l.find("page"); p && p->values.size() == 2)
            report_.setPageSize(QSizeF(num(l, p->values[0]), num(l, p->values[1])));
        // The given font is merged into the report's default: only a non-empty typeface, a
        // positive size or style, and a non-negative colour replace the default's values.
        if (const Attr* f = l.find("font")) {
            Font def = report_.defaultFont();
            const Font given = font(l, f);
            if (!given.typeface.isEmpty()) def.typeface = given.typeface;
            if (given.size > 0) def.size = given.size;
            if (given.style > 0) def.style = given.style;
            if (given.colour >= 0) def.colour = given.colour;
            report_.setDefaultFont(def);
        }
    }

    void bandLine(const Line& l, BandKind kind) {
        Band b;
        b.kind = kind;
        b.name = text(l, "name");
        bool hasXY = false;
        at(l, b.x, b.y, b.width, b.height, &hasXY);
        // hasPosition is true only when the line gives a non-blank x or y.
        b.hasPosition = hasXY;
        b.font = font(l, l.find("font"));
        // 'hide' counts whether it is a flag or has a value.
        b.hidden = l.find("hide") != nullptr;
        report_.addBand(b);
    }

    void controlLine(const Line& l) {
        Control c;
        if (l.keyword == QLatin1String("line")) c.kind = ControlKind::Line;
        else if (l.keyword == QLatin1String("box")) c.kind = ControlKind::Box;
        const QString use = text(l, "use");
        c.name = text(l, "name");
        // An unnamed control bound to a variable takes '?' followed by the variable's name.
        if (c.name.isEmpty() && !use.isEmpty()) c.name = QLatin1Char('?') + use;
        at(l, c.x, c.y, c.width, c.height);
        c.font = font(l, l.find("font"));
        // Both spellings are read in order, so when a line carries both, "color" wins.
        for (const char* key : {"colour", "color"})
            if (const Attr* a = l.find(key); a && !a->flag) c.font.colour = int(num(l, a->values.value(0), kDefaultColour));
        if (const Attr* a = l.find("fill"); a && !a->flag) c.fillColour = int(num(l, a->values.value(0), kDefaultColour));
        if (const Attr* a = l.find("pen"); a && !a->flag) c.penMm = num(l, a->values.value(0), c.penMm);
        c.text = text(l, "text");
        c.picture = text(l, "pic");
        // 'pic' takes precedence; 'picture' is read only when 'pic' is absent or empty.
        if (c.picture.isEmpty()) c.picture = text(l, "picture");
        if (const Attr* a = l.find("align"); a && !a->flag) {
            const QString v = a->values.value(0).toLower();
            if (v == QLatin1String("right")) c.align = Align::Right;
            else if (v == QLatin1String("center") || v == QLatin1String("centre")) c.align = Align::Center;
            else if (v == QLatin1String("decimal")) c.align = Align::Decimal;
            else if (v != QLatin1String("left")) fail(source_, l.number, QStringLiteral("unknown alignment '%1'").arg(v));
        }
        if (const Attr* a = l.find("total"); a && !a->flag) {
            const QString v = a->values.value(0).toLower();
            if (v == QLatin1String("count")) c.total = TotalKind::Count;
            else if (v == QLatin1String("sum")) c.total = TotalKind::Sum;
            else fail(source_, l.number, QStringLiteral("unknown total '%1'").arg(v));
        }
        c.hidden = l.find("hide") != nullptr;
        if (!use.isEmpty()) {
            // Without a resolver, a default VarRef is checked instead, so the valid() test decides
            // whether the line fails.
            c.var = resolve_ ? resolve_(use.toStdString()) : vx::VarRef{};
            if (!c.var.valid()) fail(source_, l.number, QStringLiteral("unknown variable '%1'").arg(use));
        }
        const int no = report_.addControl(c);
        // The index returned by addControl is kept so build() can set the control's resetBand once
        // every band is known.
        if (const QString reset = text(l, "reset"); !reset.isEmpty()) resets_.emplace_back(no, reset);
    }

    QString source_;
    // A reference, so the resolver must outlive the Builder; parseReport keeps both within one
    // call.
    const VarResolver& resolve_;
    Report report_;
    bool seenReport_ = false, inBand_ = false, ended_ = false;
    // Pairs of a control index and the band name from its 'reset' attribute, waiting for build()'s
    // final pass.
    std::vector<std::pair<int, QString>> resets_;
};

}  // namespace

Report parseReport(const QString& text, const QString& source, const VarResolver& resolve) {
    return Builder(source, resolve).build(text);
}

Report loadReport(const QString& path, const VarResolver& resolve) {
    // Keyed by path and filled once per process, so a file changed on disk after its first load is
    // not read again. A failed read throws before anything is inserted, so the next call retries
    // the read.
    static QHash<QString, QString> texts;
    auto it = texts.constFind(path);
    if (it == texts.constEnd()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw ReportLayoutError(QStringLiteral("cannot read %1").arg(path).toStdString());
        it = texts.insert(path, QString::fromUtf8(f.readAll()));
    }
    // The cached text is parsed on every call, so each call gets a fresh Report resolved with the
    // resolver it was given.
    return parseReport(*it, path, resolve);
}

}  // namespace vx::rpt

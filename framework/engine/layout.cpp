/*
 * Turns a line-based layout text into a shared WinDesc. tokenize joins lines that end in a
 * backslash and drops blank and '#' lines between logical lines. It splits each logical line into
 * a lowercased keyword and attributes written as key or key=v1,v2. parseLayout requires the first
 * line to be "window" and reads its attributes into the window, then hands each later line to
 * ControlList, which tracks containers closed by 'end', numbers the controls and rejects
 * duplicates. Every error throws LayoutError in the form "source:line: what", and loadLayout keeps
 * each parsed path in a function-static cache.
 */
#include "layout.h"

#include <QFile>
#include <QHash>

#include <algorithm>

namespace vx::eng {

// byFeq maps a control number to an index into controls, set by ControlList::addControl; the
// result is nullptr when no control has that number.
const CtlDesc* WinDesc::control(int feq) const {
    auto it = byFeq.find(feq);
    return it == byFeq.end() ? nullptr : &controls[it->second];
}

namespace {

struct Val {
    bool quoted = false;
    QString text;
};

struct Attr {
    QString key;
    std::vector<Val> vals;  // empty for a bare flag
};

struct Line {
    int number = 0;
    QString keyword;
    std::vector<Attr> attrs;
};

class Parser {
public:
    Parser(const QString& source) : source_(source) {}

    [[noreturn]] void fail(int line, const QString& what) const {
        throw LayoutError(QStringLiteral("%1:%2: %3").arg(source_).arg(line).arg(what).toStdString());
    }

    std::vector<Line> tokenize(const QString& text) {
        std::vector<Line> out;
        const QStringList raw = text.split(QLatin1Char('\n'));
        QString pending;
        int startLine = 0;
        for (int i = 0; i < raw.size(); ++i) {
            QString l = raw[i];
            if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
            // startLine is only reset between logical lines, so continuations keep the first
            // line's number.
            if (pending.isEmpty()) startLine = i + 1;
            QString t = l.trimmed();
            // Blank and '#' lines are skipped only outside a continuation; a blank line after a
            // trailing backslash ends the logical line there.
            if (pending.isEmpty() && (t.isEmpty() || t.startsWith(QLatin1Char('#')))) continue;
            if (t.endsWith(QLatin1Char('\\'))) {  // continued on the next line
                t.chop(1);
                pending += t + QLatin1Char(' ');
                continue;
            }
            pending += t;
            out.push_back(splitLine(pending, startLine));
            pending.clear();
        }
        // A backslash on the last line still yields its pending logical line.
        if (!pending.isEmpty()) out.push_back(splitLine(pending, startLine));
        return out;
    }

private:
    // A position in one logical line.
    struct Cursor {
        // Holds a reference to the line text, so a Cursor must not outlive the string it reads.
        const QString& s;
        int i = 0;
        int n = 0;
        bool at(char c) const { return i < n && s[i] == QLatin1Char(c); }
        void skipWs() {
            while (i < n && s[i].isSpace()) ++i;
        }
        // Stops at whitespace, '=' or ','; returns an empty string when the cursor already sits on
        // one of those.
        QString word() {
            const int st = i;
            while (i < n && !s[i].isSpace() && s[i] != QLatin1Char('=') && s[i] != QLatin1Char(',')) ++i;
            return s.mid(st, i - st);
        }
    };

    // An attribute name is a letter followed by letters, digits or '_'.
    static bool isName(const QString& k) {
        // Keys are lowercased before this check, so uppercase keys pass; non-ASCII letters fail.
        if (k.isEmpty() || k[0] < QLatin1Char('a') || k[0] > QLatin1Char('z')) return false;
        for (QChar ch : k)
            if (!((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ||
                  ch == QLatin1Char('_')))
                return false;
        return true;
    }

    // The keyword is the first word, lowercased and not checked here. It may even be empty when
    // the line starts with '=' or ','.
    Line splitLine(const QString& s, int number) {
        Line line;
        line.number = number;
        Cursor cur{s, 0, static_cast<int>(s.size())};
        cur.skipWs();
        line.keyword = cur.word().toLower();
        while (true) {
            cur.skipWs();
            if (cur.i >= cur.n) break;
            Attr a;
            a.key = cur.word().toLower();
            // An empty key means the cursor is on '=' or ','. For example, "text = Ok" reads
            // "text" as a flag, then fails here on "=".
            if (a.key.isEmpty()) fail(number, QStringLiteral("unexpected '%1'").arg(s[cur.i]));
            if (!isName(a.key)) fail(number, QStringLiteral("garbled attribute '%1'").arg(a.key));
            // A bare key followed directly by a comma is rejected, since only key=values may list
            // several values.
            if (cur.at(',')) fail(number, QStringLiteral("'%1' is a flag and takes no values").arg(a.key));
            if (cur.at('=')) {
                ++cur.i;
                readValues(cur, number, a);
            }
            line.attrs.push_back(std::move(a));
        }
        return line;
    }

    // The comma-separated values after "key=".
    void readValues(Cursor& cur, int number, Attr& a) {
        while (true) {
            Val v;
            // Blanks after a comma belong to the list (a continued line leaves some).
            if (!a.vals.empty()) cur.skipWs();
            if (cur.at('"')) {
                v.quoted = true;
                v.text = readQuoted(cur, number);
            } else {
                // An unquoted value may be empty: "at=,,30,20" gives two empty texts, which
                // readWindowAttr treats as x and y left unset.
                v.text = cur.word();
            }
            a.vals.push_back(v);
            if (cur.at(',')) {
                ++cur.i;
                continue;
            }
            // After a value, only a comma, whitespace or the end of the line may follow; e.g.
            // text="a"b fails on 'b'.
            if (cur.i < cur.n && !cur.s[cur.i].isSpace())
                fail(number, QStringLiteral("unexpected '%1' after the value of '%2'").arg(cur.s[cur.i]).arg(a.key));
            break;
        }
    }

    // A string in double quotes, the cursor on its opening quote; "" stands for one quote.
    QString readQuoted(Cursor& cur, int number) {
        // Quoted text is not split at spaces, '=' or commas. For example, "say ""hi"", ok" reads
        // as: say "hi", ok.
        QString text;
        ++cur.i;
        while (true) {
            // Reaching the end of the logical line before the closing quote fails.
            if (cur.i >= cur.n) fail(number, QStringLiteral("unterminated string"));
            if (cur.at('"')) {
                if (cur.i + 1 < cur.n && cur.s[cur.i + 1] == QLatin1Char('"')) {
                    text += QLatin1Char('"');
                    cur.i += 2;
                    continue;
                }
                ++cur.i;
                return text;
            }
            text += cur.s[cur.i++];
        }
    }

    QString source_;
};

// Unknown keywords map to CType::None, which addControl rejects; "end" and "separator" never reach
// here because ControlList::add handles them first.
CType typeOf(const QString& kw) {
    static const QHash<QString, CType> map = {
        {QStringLiteral("prompt"), CType::Prompt}, {QStringLiteral("string"), CType::String},
        {QStringLiteral("entry"), CType::Entry},   {QStringLiteral("text"), CType::Text},
        {QStringLiteral("button"), CType::Button}, {QStringLiteral("check"), CType::Check},
        {QStringLiteral("option"), CType::Option}, {QStringLiteral("radio"), CType::Radio},
        {QStringLiteral("spin"), CType::Spin},     {QStringLiteral("list"), CType::List},
        {QStringLiteral("combo"), CType::Combo},   {QStringLiteral("sheet"), CType::Sheet},
        {QStringLiteral("tab"), CType::Tab},       {QStringLiteral("group"), CType::Group},
        {QStringLiteral("region"), CType::Region}, {QStringLiteral("panel"), CType::Panel},
        {QStringLiteral("line"), CType::Line},     {QStringLiteral("box"), CType::Box},
        {QStringLiteral("image"), CType::Image},   {QStringLiteral("menubar"), CType::MenuBar},
        {QStringLiteral("menu"), CType::Menu},     {QStringLiteral("item"), CType::Item},
        {QStringLiteral("toolbar"), CType::Toolbar},
    };
    return map.value(kw, CType::None);
}

// Only these types are pushed onto ControlList's open stack, so only they need a closing 'end'.
bool isContainer(CType t) {
    switch (t) {
    case CType::MenuBar: case CType::Menu: case CType::Toolbar: case CType::Sheet: case CType::Tab:
    case CType::Group: case CType::Option:
        return true;
    default:
        return false;
    }
}

// Base 0 accepts decimal, "0x" hex and leading-zero octal ("010" is 8). A negative hex such as
// "-0x10" is read as "10" in base 16 and negated, giving -16. Empty or out-of-range text fails.
int toInt(const Parser& p, int line, const Val& v) {
    bool ok = false;
    QString t = v.text.trimmed();
    int r = 0;
    if (t.startsWith(QLatin1String("-0x")) || t.startsWith(QLatin1String("-0X")))
        r = -t.mid(3).toInt(&ok, 16);
    else
        r = t.toInt(&ok, 0);
    if (!ok) p.fail(line, QStringLiteral("not a number: '%1'").arg(v.text));
    return r;
}

// Attributes the engine does not interpret itself but keeps in CtlDesc::extra for the layers
// above (and for its own special cases); any other unknown attribute is an error.
bool keptInExtra(const QString& key) {
    return key == QLatin1String("alrt") || key == QLatin1String("up") || key == QLatin1String("caption");
}

// Several values become lines of one text: text="Line one","Line two" gives "Line one\nLine two".
// A comma inside one string therefore needs quotes.
QString joined(const std::vector<Val>& vals) {
    QStringList l;
    for (const Val& v : vals) l << v.text;
    return l.join(QLatin1Char('\n'));
}

// Positional face,size,style,colour; an empty or missing position keeps the current field, so
// font=,10 changes only the size.
void fontOf(const Parser& p, int line, const std::vector<Val>& v, FontDesc& f) {
    if (v.size() > 0 && !v[0].text.isEmpty()) f.face = v[0].text;
    if (v.size() > 1 && !v[1].text.isEmpty()) f.size = toInt(p, line, v[1]);
    if (v.size() > 2 && !v[2].text.isEmpty()) f.style = toInt(p, line, v[2]);
    if (v.size() > 3 && !v[3].text.isEmpty()) f.color = toInt(p, line, v[3]);
}

// Each code must be positive, and repeats are dropped in first-seen order: alrt=13,27,13 gives
// {13,27}.
std::vector<int> alertsOf(const Parser& p, int line, const std::vector<Val>& vals) {
    std::vector<int> r;
    for (const Val& v : vals) {
        const int k = toInt(p, line, v);
        if (k <= 0) p.fail(line, QStringLiteral("not a key code: '%1'").arg(v.text));
        if (std::find(r.begin(), r.end(), k) == r.end()) r.push_back(k);
    }
    if (r.empty()) p.fail(line, QStringLiteral("'alrt' needs key codes"));
    return r;
}

// Checks only a minimum count; any extra values are ignored by the callers.
void need(const Parser& p, int line, const Attr& a, std::size_t k) {
    if (a.vals.size() < k) p.fail(line, QStringLiteral("'%1' needs %2 values").arg(a.key).arg(k));
}

// ---- The window line ----

WinKind windowKindOf(const Parser& p, int line, const QString& text) {
    const QString k = text.toLower();
    if (k == QLatin1String("mdi")) return WinKind::MdiChild;
    if (k == QLatin1String("frame")) return WinKind::Frame;
    if (k == QLatin1String("dialog")) return WinKind::Dialog;
    p.fail(line, QStringLiteral("unknown window kind '%1'").arg(k));
}

void readWindowAttr(const Parser& p, int ln, const Attr& a, WinDesc& win) {
    const auto& v = a.vals;
    const QString& k = a.key;
    if (k == QLatin1String("kind")) { need(p, ln, a, 1); win.kind = windowKindOf(p, ln, v[0].text); }
    else if (k == QLatin1String("name")) { need(p, ln, a, 1); win.name = v[0].text.toStdString(); }
    else if (k == QLatin1String("text")) { need(p, ln, a, 1); win.text = v[0].text; }
    else if (k == QLatin1String("at")) {
        // x and y may be left empty to keep their defaults, but w and h are always required.
        need(p, ln, a, 4);
        if (!v[0].text.isEmpty()) win.x = toInt(p, ln, v[0]);
        if (!v[1].text.isEmpty()) win.y = toInt(p, ln, v[1]);
        win.w = toInt(p, ln, v[2]);
        win.h = toInt(p, ln, v[3]);
    } else if (k == QLatin1String("font")) fontOf(p, ln, v, win.font);
    else if (k == QLatin1String("bg")) { need(p, ln, a, 1); win.bg = toInt(p, ln, v[0]); }
    else if (k == QLatin1String("icon")) { need(p, ln, a, 1); win.icon = v[0].text; }
    else if (k == QLatin1String("msg")) { need(p, ln, a, 1); win.msg = v[0].text; }
    else if (k == QLatin1String("status")) {
        // Each status attribute appends its zones, so repeated status attributes accumulate.
        for (const Val& z : v) win.statusZones.push_back(toInt(p, ln, z));
    } else if (k == QLatin1String("min")) {
        need(p, ln, a, 2); win.minW = toInt(p, ln, v[0]); win.minH = toInt(p, ln, v[1]);
    } else if (k == QLatin1String("max")) {
        need(p, ln, a, 2); win.maxW = toInt(p, ln, v[0]); win.maxH = toInt(p, ln, v[1]);
    } else if (k == QLatin1String("resize")) win.resize = true;
    else if (k == QLatin1String("maximize")) win.maximize = true;
    else if (k == QLatin1String("iconize")) win.iconize = true;
    else if (k == QLatin1String("center")) win.center = true;
    else if (k == QLatin1String("alrt")) win.alerts = alertsOf(p, ln, v);
    else p.fail(ln, QStringLiteral("unknown window attribute '%1'").arg(k));
}

// ---- Control lines ----

// Attributes that only switch something on; values written after them are ignored.
bool readControlFlag(const QString& k, CtlDesc& c) {
    // Each flag name is paired with the bool member it sets through c.*member; a new flag needs a
    // bool in CtlDesc and an entry here.
    static const std::pair<const char*, bool CtlDesc::*> flags[] = {
        {"req", &CtlDesc::req},   {"readonly", &CtlDesc::readOnly}, {"skip", &CtlDesc::skip},
        {"hide", &CtlDesc::hide}, {"disable", &CtlDesc::disable},   {"imm", &CtlDesc::imm},
        {"trn", &CtlDesc::trn},   {"flat", &CtlDesc::flat},         {"vertical", &CtlDesc::vertical},
        {"hscroll", &CtlDesc::hscroll}, {"vscroll", &CtlDesc::vscroll},
    };
    for (const auto& [name, member] : flags) {
        if (k == QLatin1String(name)) {
            c.*member = true;
            return true;
        }
    }
    return false;
}

// x and y are required; w and h stay at their defaults when absent or empty. hasAt records that a
// position was given.
void readControlAt(const Parser& p, int ln, const Attr& a, CtlDesc& c) {
    const auto& v = a.vals;
    need(p, ln, a, 2);
    c.hasAt = true;
    c.x = toInt(p, ln, v[0]);
    c.y = toInt(p, ln, v[1]);
    if (v.size() > 2 && !v[2].text.isEmpty()) c.w = toInt(p, ln, v[2]);
    if (v.size() > 3 && !v[3].text.isEmpty()) c.h = toInt(p, ln, v[3]);
}

void readControlAlign(const Parser& p, int ln, const Attr& a, CtlDesc& c) {
    const auto& v = a.vals;
    need(p, ln, a, 1);
    const QString al = v[0].text.toLower();
    if (al == QLatin1String("left")) c.align = Align::Left;
    else if (al == QLatin1String("right")) c.align = Align::Right;
    else if (al == QLatin1String("center")) c.align = Align::Center;
    else if (al == QLatin1String("decimal")) c.align = Align::Decimal;
    else p.fail(ln, QStringLiteral("unknown alignment '%1'").arg(al));
    // An optional second value sets the offset, e.g. align=right,4.
    if (v.size() > 1) c.alignOffset = toInt(p, ln, v[1]);
}

// Reads one attribute of a control line; sets explicitFeq when the line numbers the control itself.
void readControlAttr(const Parser& p, const Line& line, const Attr& a, CtlDesc& c, bool& explicitFeq) {
    const int ln = line.number;
    const auto& v = a.vals;
    const QString& k = a.key;
    // Flags are tried first, so a flag name can never be handled by the branches below.
    if (readControlFlag(k, c)) return;
    if (k == QLatin1String("name")) { need(p, ln, a, 1); c.name = v[0].text.toStdString(); }
    else if (k == QLatin1String("use")) { need(p, ln, a, 1); c.use = v[0].text.toStdString(); }
    else if (k == QLatin1String("feq")) { need(p, ln, a, 1); c.feq = toInt(p, ln, v[0]); explicitFeq = true; }
    else if (k == QLatin1String("at")) readControlAt(p, ln, a, c);
    else if (k == QLatin1String("text")) c.text = joined(v);
    else if (k == QLatin1String("pic") || k == QLatin1String("picture")) { need(p, ln, a, 1); c.picture = v[0].text.toStdString(); }
    else if (k == QLatin1String("font")) fontOf(p, ln, v, c.font);
    else if (k == QLatin1String("fg")) { need(p, ln, a, 1); c.font.color = toInt(p, ln, v[0]); }
    else if (k == QLatin1String("bg")) { need(p, ln, a, 1); c.bg = toInt(p, ln, v[0]); }
    else if (k == QLatin1String("selfg")) { need(p, ln, a, 1); c.selFg = toInt(p, ln, v[0]); }
    else if (k == QLatin1String("selbg")) { need(p, ln, a, 1); c.selBg = toInt(p, ln, v[0]); }
    else if (k == QLatin1String("tip")) c.tip = joined(v);
    else if (k == QLatin1String("msg")) { need(p, ln, a, 1); c.msg = v[0].text; }
    else if (k == QLatin1String("icon")) { need(p, ln, a, 1); c.icon = v[0].text; }
    else if (k == QLatin1String("file")) { need(p, ln, a, 1); c.file = v[0].text; }
    else if (k == QLatin1String("default")) {
        // The type is set from the keyword before attributes are read, so this check sees the real
        // control type.
        if (c.type != CType::Button) p.fail(ln, QStringLiteral("only a button can be the default button"));
        c.isDefault = true;
    } else if (k == QLatin1String("align")) readControlAlign(p, ln, a, c);
    else if (k == QLatin1String("std")) { need(p, ln, a, 1); c.stdAction = v[0].text.toLower().toStdString(); }
    else if (k == QLatin1String("range")) {
        need(p, ln, a, 2);
        c.rangeLow = v[0].text.toStdString();
        c.rangeHigh = v[1].text.toStdString();
    } else if (k == QLatin1String("step")) { need(p, ln, a, 1); c.step = v[0].text.toStdString(); }
    else if (k == QLatin1String("drop")) { need(p, ln, a, 1); c.drop = toInt(p, ln, v[0]); }
    else if (k == QLatin1String("from")) { need(p, ln, a, 1); c.from = v[0].text; }
    else if (k == QLatin1String("format")) { need(p, ln, a, 1); c.format = v[0].text; }
    else if (k == QLatin1String("values")) { need(p, ln, a, 2); c.valueOn = v[0].text; c.valueOff = v[1].text; }
    else if (k == QLatin1String("value")) { need(p, ln, a, 1); c.value = v[0].text; c.hasValue = true; }
    else if (k == QLatin1String("alrt")) {
        // alrt is both parsed into alerts and kept as text in extra.
        c.alerts = alertsOf(p, ln, v);
        c.extra[k.toStdString()] = joined(v);
    } else if (keptInExtra(k)) c.extra[k.toStdString()] = joined(v);
    else p.fail(ln, QStringLiteral("unknown attribute '%1' of '%2'").arg(k, line.keyword));
}

// The window's controls, added line by line in declaration order: keeps the containers still
// open, numbers the controls (menus, toolbars and what they hold count down from -1, the rest
// up from 1) and keeps names and numbers unique.
class ControlList {
public:
    ControlList(const Parser& p, WinDesc& win) : p_(p), win_(win) {}

    void add(const Line& line) {
        // Once the window's own 'end' has been read, any further line fails.
        if (closed_) p_.fail(line.number, QStringLiteral("text after the window's 'end'"));
        if (line.keyword == QLatin1String("end")) {
            // An 'end' with no open container closes the window itself.
            if (open_.empty()) closed_ = true;
            else open_.pop_back();
        } else if (line.keyword == QLatin1String("separator")) {
            addSeparator();
        } else {
            addControl(line);
        }
    }

    // The error names the last line, since the unclosed container's own line is not tracked.
    void finish(int lastLine) const {
        if (!open_.empty()) p_.fail(lastLine, QStringLiteral("a container is not closed with 'end'"));
    }

private:
    // -1 marks a control at the window's top level.
    int parent() const { return open_.empty() ? -1 : open_.back(); }

    void addSeparator() {
        CtlDesc c;
        c.type = CType::Item;
        c.keyword = "separator";
        c.parent = parent();
        // Separators skip byFeq and checkUnique, so any number of them can share number 0.
        c.feq = 0;  // separators take no number
        win_.controls.push_back(c);
    }

    // The order matters: parent is set before countsDown walks the parent chain. Attributes are
    // read before the drop conversion and numbering. Numbering comes before checkUnique and the
    // byFeq entry.
    void addControl(const Line& line) {
        const int ln = line.number;
        CtlDesc c;
        c.type = typeOf(line.keyword);
        if (c.type == CType::None) p_.fail(ln, QStringLiteral("unknown control '%1'").arg(line.keyword));
        c.keyword = line.keyword.toStdString();
        c.parent = parent();
        const bool negative = countsDown(c);
        bool explicitFeq = false;
        for (const Attr& a : line.attrs) readControlAttr(p_, line, a, c, explicitFeq);
        // A list or combo with drop > 0 becomes its dropdown variant, e.g. "list drop=5" becomes
        // DropList.
        if (c.type == CType::List && c.drop > 0) c.type = CType::DropList;
        if (c.type == CType::Combo && c.drop > 0) c.type = CType::DropCombo;
        number(c, explicitFeq, negative, ln);
        // An unnamed control with use=X is named "?X", and that name takes part in the uniqueness
        // check.
        if (c.name.empty() && !c.use.empty()) c.name = "?" + c.use;
        checkUnique(c, ln);
        // The index stored is the position the control gets from the push_back below.
        win_.byFeq[c.feq] = static_cast<int>(win_.controls.size());
        win_.controls.push_back(std::move(c));
        // A container's index is pushed after it is stored, so its children get it as their
        // parent.
        if (isContainer(win_.controls.back().type)) open_.push_back(static_cast<int>(win_.controls.size()) - 1);
    }

    // Menus, toolbars and everything inside them take negative numbers.
    bool countsDown(const CtlDesc& c) const {
        if (c.type == CType::MenuBar || c.type == CType::Menu || c.type == CType::Item || c.type == CType::Toolbar)
            return true;
        // Walks the parent chain up to -1, so a control nested anywhere under a menu or toolbar
        // counts down.
        for (int a = c.parent; a >= 0; a = win_.controls[a].parent) {
            const CType pt = win_.controls[a].type;
            if (pt == CType::Toolbar || pt == CType::MenuBar || pt == CType::Menu) return true;
        }
        return false;
    }

    // Automatic numbers come from the two counters. An explicit positive number outside menus must
    // not be below the next automatic one. Below 3000 it moves the counter on; 3000 and above
    // leaves it. For example, A, feq=10, B gives 1, 10, 11; a later feq=5 fails; feq=3000 keeps
    // the next automatic number at 12.
    void number(CtlDesc& c, bool explicitFeq, bool negative, int ln) {
        if (!explicitFeq) {
            c.feq = negative ? nextNeg_-- : nextPos_++;
        } else if (!negative && c.feq > 0) {
            if (c.feq < nextPos_) p_.fail(ln, QStringLiteral("control number %1 is out of order").arg(c.feq));
            if (c.feq < 3000) nextPos_ = c.feq + 1;
        }
    }

    void checkUnique(const CtlDesc& c, int ln) {
        if (!c.name.empty()) {
            std::string key = c.name;
            // Names compare case-insensitively through ASCII upper-casing, so "Ok" and "OK" clash.
            for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (names_.count(key)) p_.fail(ln, QStringLiteral("duplicate control name %1").arg(QString::fromStdString(c.name)));
            names_[key] = c.feq;
        }
        // This runs before addControl inserts the number into byFeq, so only earlier controls are
        // compared.
        if (win_.byFeq.count(c.feq)) p_.fail(ln, QStringLiteral("duplicate control number %1").arg(c.feq));
        if (c.isDefault && std::any_of(win_.controls.begin(), win_.controls.end(), [](const CtlDesc& o) { return o.isDefault; }))
            p_.fail(ln, QStringLiteral("a second default button"));
    }

    const Parser& p_;
    WinDesc& win_;
    std::vector<int> open_;  // indices of the open containers
    int nextPos_ = 1, nextNeg_ = -1;
    std::map<std::string, int> names_;  // upper-cased control names
    bool closed_ = false;               // the window's own 'end' has been read
};

}  // namespace

std::shared_ptr<const WinDesc> parseLayout(const QString& text, const QString& source) {
    // An empty source name is replaced by "<layout>" in error messages.
    Parser p(source.isEmpty() ? QStringLiteral("<layout>") : source);
    std::vector<Line> lines = p.tokenize(text);
    auto win = std::make_shared<WinDesc>();
    if (lines.empty() || lines[0].keyword != QLatin1String("window"))
        p.fail(lines.empty() ? 1 : lines[0].number, QStringLiteral("a layout starts with 'window'"));
    for (const Attr& a : lines[0].attrs) readWindowAttr(p, lines[0].number, a, *win);
    ControlList controls(p, *win);
    for (std::size_t li = 1; li < lines.size(); ++li) controls.add(lines[li]);
    // lines is known to be non-empty here, so back() is valid.
    controls.finish(lines.back().number);
    return win;
}

std::shared_ptr<const WinDesc> loadLayout(const QString& path) {
    // Keyed by the path string as given and never cleared; callers share one immutable descriptor
    // per path.
    static std::map<QString, std::shared_ptr<const WinDesc>> cache;
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw LayoutError("cannot read layout " + path.toStdString());
    auto d = parseLayout(QString::fromUtf8(f.readAll()), path);
    // Reached only after a successful parse, so a failing layout is never cached and is read again
    // next time.
    cache[path] = d;
    return d;
}

}  // namespace vx::eng

/*
 * Renders a parsed window layout as text and checks that text against a stored file. The `dump`
 * function writes one header line for the window and one line per control. Each line is built
 * through `Line`, which appends a ` key=value` pair or a bare flag only when its condition holds,
 * so values left at their defaults never appear. The small formatters (`quoted`, `hex`, `fontOf`,
 * `alignOf`, `numbers`) make each value print the same way on every run. `expectGolden` either
 * writes the dump to the golden file or splits both texts into lines and reports the first line
 * that differs.
 */
#pragma once
// The golden dump of a parsed window layout: the window line, then one line per control in
// declaration order with its number, kind, variable and every attribute the parser gave a value
// other than its default (position, picture, font, colours, flags, tip, message, lists, extra
// attributes). The dumps are checked in under tests/register/golden/ and reviewed like code.
//
// When a layout is changed on purpose, write its dump anew and review the difference:
//     export VEXLO_UPDATE_GOLDEN=1 QT_QPA_PLATFORM=offscreen
//     build/release/tests/register/register_tests --gtest_filter='EntryLayout.*:FormsLayout.*'
//     git diff tests/register/golden/
// The test passes while it writes; without the variable it fails on the first line that differs.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/engine/layout.h"

namespace layout_dump {

using namespace vx::eng;

// Works on the UTF-8 bytes of the string and escapes only newline, double quote and backslash, so
// `a"b` prints as `"a\"b"`. Every other byte, including multi-byte characters, is copied
// unchanged.
inline std::string quoted(const QString& s) {
    std::string r = "\"";
    for (const char c : s.toStdString()) {
        if (c == '\n') r += "\\n";
        else if (c == '"' || c == '\\') r += std::string("\\") + c;
        else r += c;
    }
    return r + "\"";
}

// Prints uppercase hex with a `0x` prefix, so 255 becomes `0xFF`. The callers never pass -1, which
// means "no colour"; they skip it or print it themselves.
inline std::string hex(int v) {
    std::ostringstream o;
    o << "0x" << std::uppercase << std::hex << v;
    return o.str();
}

// Returns an empty string when all four fields hold their defaults (empty face, size 0, style -1,
// colour -1), and callers use that empty result to leave the key out. Otherwise all four fields
// are printed: face X, size 10, style 700, colour 255 gives `"X",10,700,0xFF`.
inline std::string fontOf(const FontDesc& f) {
    if (f.face.isEmpty() && f.size == 0 && f.style == -1 && f.color == -1) return {};
    return quoted(f.face) + "," + std::to_string(f.size) + "," + std::to_string(f.style) + "," +
           (f.color == -1 ? std::string("-1") : hex(f.color));
}

// The enum value indexes `names`, so the order of `names` must match the order of `Align`'s
// enumerators. The offset is appended only when it is nonzero: right with offset 4 gives
// `right,4`.
inline std::string alignOf(Align a, int offset) {
    const char* const names[] = {"default", "left", "right", "center", "decimal"};
    std::string s = names[static_cast<int>(a)];
    if (offset) s += "," + std::to_string(offset);
    return s;
}

// Joins the numbers with commas and no spaces, and an empty vector gives an empty string. The
// first number gets no separator because `s` is still empty at that point.
inline std::string numbers(const std::vector<int>& v) {
    std::string s;
    for (int n : v) s += (s.empty() ? "" : ",") + std::to_string(n);
    return s;
}

// Appends " key=value" when `on`.
struct Line {
    std::string text;
    // The value is built by the caller even when `on` is false. Nothing is escaped here, so free
    // text has to reach this method already passed through `quoted`.
    void add(bool on, const char* key, const std::string& value) {
        if (on) text += std::string(" ") + key + "=" + value;
    }
    void flag(bool on, const char* key) {
        if (on) text += std::string(" ") + key;
    }
};

// `kinds` is indexed by the window kind's enum value. The `at` key is written unconditionally,
// because a window always has a position.
inline std::string dump(const WinDesc& d) {
    static const char* const kinds[] = {"dialog", "mdi", "frame"};
    Line w;
    w.text = std::string("window kind=") + kinds[static_cast<int>(d.kind)];
    w.add(!d.name.empty(), "name", d.name);
    w.add(!d.text.isEmpty(), "text", quoted(d.text));
    w.add(true, "at", std::to_string(d.x) + "," + std::to_string(d.y) + "," + std::to_string(d.w) + "," + std::to_string(d.h));
    w.add(!fontOf(d.font).empty(), "font", fontOf(d.font));
    w.add(d.bg != -1, "bg", hex(d.bg));
    w.add(!d.icon.isEmpty(), "icon", quoted(d.icon));
    w.add(!d.msg.isEmpty(), "msg", quoted(d.msg));
    w.add(!d.statusZones.empty(), "status", numbers(d.statusZones));
    // All four limits print as soon as any one of them is nonzero, so a minimum width of 200 alone
    // gives `minmax=200,0,0,0`.
    w.add(d.minW || d.minH || d.maxW || d.maxH, "minmax", numbers({d.minW, d.minH, d.maxW, d.maxH}));
    w.flag(d.resize, "resize");
    w.flag(d.maximize, "maximize");
    w.flag(d.iconize, "iconize");
    w.flag(d.center, "center");
    w.add(!d.alerts.empty(), "alrt", numbers(d.alerts));
    std::string out = w.text + "\n";
    // A default-constructed control supplies the on and off values compared on the `values` line,
    // so that key appears only when either value differs from its default.
    const CtlDesc defaults;
    for (const CtlDesc& c : d.controls) {
        Line l;
        // The line starts with the control's number, its name, its keyword and its numeric type.
        // An empty name leaves two spaces in a row.
        l.text = std::to_string(c.feq) + " " + c.name + " " + c.keyword + "/" + std::to_string(static_cast<int>(c.type));
        // `parent` is an index into `controls`, but the dump prints that control's number instead.
        // A parent at index 0 with number 11 prints `in=11`.
        l.add(c.parent >= 0, "in", c.parent >= 0 ? std::to_string(d.controls[c.parent].feq) : "");
        l.add(!c.use.empty(), "use", c.use);
        l.add(!c.text.isEmpty(), "text", quoted(c.text));
        // The position is printed whenever `hasAt` is set, so an explicit position of all zeros
        // still appears.
        l.add(c.hasAt, "at", numbers({c.x, c.y, c.w, c.h}));
        l.add(!c.picture.empty(), "pic", c.picture);
        l.add(!fontOf(c.font).empty(), "font", fontOf(c.font));
        l.add(c.bg != -1, "bg", hex(c.bg));
        l.add(c.selFg != -1, "selfg", hex(c.selFg));
        l.add(c.selBg != -1, "selbg", hex(c.selBg));
        l.flag(c.req, "req");
        l.flag(c.readOnly, "readonly");
        l.flag(c.skip, "skip");
        l.flag(c.hide, "hide");
        l.flag(c.disable, "disable");
        l.flag(c.imm, "imm");
        l.flag(c.trn, "trn");
        l.flag(c.flat, "flat");
        l.flag(c.vertical, "vertical");
        l.flag(c.hscroll, "hscroll");
        l.flag(c.vscroll, "vscroll");
        l.flag(c.isDefault, "default");
        l.add(c.align != Align::Default || c.alignOffset, "align", alignOf(c.align, c.alignOffset));
        l.add(!c.stdAction.empty(), "std", c.stdAction);
        // The range is printed when either bound is set; a low bound of 5 with no high bound
        // prints `range=5,`.
        l.add(!c.rangeLow.empty() || !c.rangeHigh.empty(), "range", c.rangeLow + "," + c.rangeHigh);
        l.add(!c.step.empty(), "step", c.step);
        l.add(c.drop != 0, "drop", std::to_string(c.drop));
        l.add(!c.from.isEmpty(), "from", quoted(c.from));
        l.add(!c.format.isEmpty(), "format", quoted(c.format));
        l.add(c.valueOn != defaults.valueOn || c.valueOff != defaults.valueOff, "values", quoted(c.valueOn) + "," + quoted(c.valueOff));
        // `hasValue` lets an empty value still print, as `value=""`.
        l.add(c.hasValue, "value", quoted(c.value));
        l.add(!c.alerts.empty(), "alrt", numbers(c.alerts));
        l.add(!c.icon.isEmpty(), "icon", quoted(c.icon));
        l.add(!c.file.isEmpty(), "file", quoted(c.file));
        l.add(!c.tip.isEmpty(), "tip", quoted(c.tip));
        l.add(!c.msg.isEmpty(), "msg", quoted(c.msg));
        // Extra attributes follow in the order the container yields them, each with its key
        // prefixed by `extra:`.
        for (const auto& [k, v] : c.extra) l.add(true, ("extra:" + k).c_str(), quoted(v));
        out += l.text + "\n";
    }
    return out;
}

// A trailing newline produces no empty last line, so a golden file with or without a final newline
// compares the same.
inline std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> r;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

// The layout's dump equals tests/register/golden/<name>.txt (or, with VEXLO_UPDATE_GOLDEN set,
// is written there). Also: every control is found by its number.
inline void expectGolden(const WinDesc& d, const char* name) {
    // The lookup by number must return this exact element. If two controls shared a number, at
    // least one of them would fail this check.
    for (const CtlDesc& c : d.controls) EXPECT_EQ(d.control(c.feq), &c) << c.name;
    // `VEXLO_GOLDEN_DIR` must expand to a string literal, because it is joined to `"/"` at compile
    // time.
    const QString path = QStringLiteral(VEXLO_GOLDEN_DIR "/") + QString::fromLatin1(name) + QStringLiteral(".txt");
    const std::string now = dump(d);
    QFile f(path);
    // In update mode the dump is written and the function returns without comparing, so the test
    // passes.
    if (std::getenv("VEXLO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(now.data(), static_cast<qint64>(now.size()));
        return;
    }
    // A missing golden file stops the test at this point.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString() << " is missing; see tests/register/layout_dump.h";
    const std::vector<std::string> want = lines(f.readAll().toStdString()), got = lines(now);
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string a = i < want.size() ? want[i] : "(none)", b = i < got.size() ? got[i] : "(none)";
        if (a != b) {
            ADD_FAILURE() << path.toStdString() << " line " << i + 1 << " differs from the layout.\n  golden: " << a
                          << "\n  layout: " << b
                          << "\nIf the layout changed on purpose, write the dump anew (tests/register/layout_dump.h).";
            return;
        }
    }
}

}  // namespace layout_dump

/*
 * Supplies the helpers behind the certificate entry window, all working on the thread's FRM and
 * LAS record buffers and the ACCESS_LAST file. The form buffer copies certificate fields to and
 * from the globals of the same names. Lookup tables give each printed line its font-size group and
 * its character capacity at each font size. Further helpers fill the date parts of the issue date
 * and read the first print layout. foldOperativeOffset adds the pending AX/AY offset to every
 * print layout in two passes: it reads and checks every layout first, then writes them.
 */
#include "register/updateforma_1_parts.h"

#include <QString>

#include <map>

#include "framework/classlib/errors.h"
#include "framework/classlib/filemanager.h"
#include "framework/types/codepage.h"
#include "framework/types/date.h"
#include "shell/dictionary.h"
#include "shell/globals.h"
#include "shell/records.h"

namespace vexlo::entry {

namespace {

// Untyped pointers to the record buffers, as VarRef::of needs them to bind a field description to
// a record.
void* frm() { return static_cast<FRM_RECORD*>(&*FRM); }
void* las() { return static_cast<LAS_RECORD*>(&*LAS); }

struct BufferPair {
    std::string name;
    vx::VarRef global;
    const vx::FieldDesc* field = nullptr;
    bool datePart = false;
};

// Z1..Z4, then every global from DAY on (DAY, GOD, MES, F1 ... F50), each with its field.
const std::vector<BufferPair>& pairs() {
    // Built once, on first use, in the declaration order of globals(). It takes Z1..Z4 wherever
    // they stand, plus every global from DAY onward that has a field FRM:<name>. Globals without
    // such a field are skipped.
    static const std::vector<BufferPair> p = [] {
        std::vector<BufferPair> r;
        bool inBuffer = false;
        for (const GlobalVar& g : globals()) {
            const std::string name = g.name;
            if (name == "DAY") inBuffer = true;
            const bool header = name == "Z1" || name == "Z2" || name == "Z3" || name == "Z4";
            if (!inBuffer && !header) continue;
            const vx::FieldDesc* f = FORMA1_DESC.find("FRM:" + name);
            if (!f) continue;
            r.push_back({name, g.ref, f, name == "DAY" || name == "MES" || name == "GOD"});
        }
        return r;
    }();
    return p;
}

// A text target takes the source's text; any other target takes the source's numeric value.
void copy(vx::VarRef from, vx::VarRef to) {
    if (to.isText()) to.setText(from.text());
    else to.setNumber(from.number());
}

// Text and number values keep their own representation: a text copies as text (leading blanks
// kept, trailing blanks dropped, then cut or padded to the target).
void copyRaw(vx::VarRef from, vx::VarRef to) {
    if (from.isText() && to.isText()) {
        std::string_view s(reinterpret_cast<const char*>(from.data), from.size);
        to.setText(vx::clip(s));
    } else {
        copy(from, to);
    }
}

const std::map<std::string, std::array<int, 6>, std::less<>>& capacities() {
    // Each row lists characters per line for font sizes 6 to 11, at index size-6, and -1 marks a
    // size with no known capacity. Example: F4 at size 8 is index 2, so 27.
    static const std::map<std::string, std::array<int, 6>, std::less<>> t = [] {
        std::map<std::string, std::array<int, 6>, std::less<>> m;
        auto row = [&m](std::initializer_list<const char*> names, std::array<int, 6> caps) {
            for (const char* n : names) m[n] = caps;
        };
        row({"F2", "F3", "F8", "F9", "F11", "F12", "F15", "F33", "F38", "F40", "F41", "F42", "F43", "F44", "F45", "F46"},
            {120, 120, 85, 85, 84, -1});
        row({"F1"}, {27, 27, 19, 19, 17, -1});
        row({"F4"}, {40, 40, 27, 27, 27, -1});
        row({"F5"}, {39, 39, 26, 26, 26, -1});
        row({"F6"}, {37, 37, 27, 27, 25, -1});
        row({"F7"}, {89, 89, 66, 66, 61, -1});
        row({"F10"}, {52, 52, 36, 36, 35, -1});
        row({"F13"}, {42, 42, 31, 31, 30, -1});
        row({"F14"}, {57, 57, 44, 44, 40, -1});
        row({"F16"}, {104, 104, 77, 77, 72, -1});
        row({"F17", "F18", "F19", "F20", "F21", "F22"}, {30, 30, 22, 22, 20, -1});
        row({"F172", "F182", "F192", "F202", "F212", "F222"}, {30, 30, 21, 21, 19, -1});
        row({"F173", "F183", "F193", "F203", "F213", "F223"}, {33, 33, 23, 23, 22, -1});
        row({"F23", "F24", "F25", "F26", "F27", "F28", "F29", "F30", "F31"}, {65, 65, 47, 47, 46, 46});
        row({"F32"}, {87, 87, 63, 63, 61, 61});
        row({"F34"}, {47, 47, 34, 34, 33, -1});
        row({"F36"}, {115, 115, 83, 83, 80, -1});
        row({"F37"}, {107, 107, 77, 77, 75, -1});
        row({"F39"}, {102, 102, 74, 74, 72, -1});
        return m;
    }();
    return t;
}

// Group 0 holds the lines sized by the general size; groups 1 to 15 follow SPIN1..SPIN15. quad
// adds Fk, Fk1, Fk2, Fk3 for each k, so quad(r[9], 29, 31) yields F29, F291, F292, F293 up to
// F313.
const std::array<std::vector<std::string>, 16>& groups() {
    static const std::array<std::vector<std::string>, 16> g = [] {
        std::array<std::vector<std::string>, 16> r;
        auto quad = [](std::vector<std::string>& v, int from, int to) {
            for (int k = from; k <= to; ++k) {
                const std::string s = "F" + std::to_string(k);
                v.insert(v.end(), {s, s + "1", s + "2", s + "3"});
            }
        };
        r[0] = {"Z1", "Z3", "Z4", "DATAVV", "F47", "F48", "F49", "F50"};
        r[1] = {"DAY", "MES", "GOD", "F1", "F2", "F3"};
        r[2] = {"F4", "F5", "F6"};
        r[3] = {"F7", "F8", "F9"};
        r[4] = {"F10", "F11", "F12"};
        r[5] = {"F13", "F14", "F15"};
        r[6] = {"F16"};
        quad(r[7], 17, 22);
        quad(r[8], 23, 28);
        quad(r[9], 29, 31);
        r[10] = {"F32", "F33"};
        r[11] = {"F34", "F35", "F351", "F352"};
        r[12] = {"F36"};
        r[13] = {"F37", "F38"};
        r[14] = {"F39", "F40"};
        r[15] = {"F41", "F42", "F43", "F44", "F45", "F46"};
        return r;
    }();
    return g;
}

}  // namespace

// Copies FRM fields into the globals. The date parts DAY, MES and GOD, and DATAV, are copied only
// when dateParts is set; closing the window passes false.
void copyIntoFormBuffer(bool dateParts) {
    for (const BufferPair& p : pairs()) {
        if (p.datePart && !dateParts) continue;
        copyRaw(vx::VarRef::of(*p.field, frm()), p.global);
    }
    if (dateParts) DATAV = static_cast<std::int32_t>(FRM->DATAVV);
}

// Copies the globals back into FRM for every pair except F2, date parts included.
void copyFromFormBuffer() {
    for (const BufferPair& p : pairs()) {
        if (p.name == "F2") continue;
        copyRaw(p.global, vx::VarRef::of(*p.field, frm()));
    }
}

// Linear search over the groups in order; -1 means the field is in no group, so it is not treated
// as a printed line.
int fontGroup(std::string_view field) {
    const auto& g = groups();
    for (int i = 0; i < 16; ++i)
        for (const std::string& n : g[i])
            if (n == field) return i;
    return -1;
}

const std::vector<std::string>& groupFields(int g) {
    static const std::vector<std::string> none;
    return g >= 0 && g < 16 ? groups()[g] : none;
}

// Returns -1 for a field without a row, for a size outside 6..11, or where the row holds -1.
// Example: F32 at size 11 reads index 5, giving 61; F2 at size 11 gives -1.
int lineCapacity(std::string_view field, int size) {
    const auto& t = capacities();
    auto it = t.find(field);
    if (it == t.end() || size < 6 || size > 11) return -1;
    return it->second[size - 6];
}

// F49, F50 and the six test-date cells F171..F221 get a fixed rule that does not depend on font
// size. Every other field gets an empty rule whose base is 0.
FixedRule fixedRule(std::string_view field) {
    if (field == "F49" || field == "F50") return {39, 39};
    for (int k = 17; k <= 22; ++k)
        if (field == "F" + std::to_string(k) + "1") return {17, 27};
    return {};
}

// A line is counted when it has a capacity row or a fixed rule.
bool isCountedLine(std::string_view field) {
    return capacities().count(field) != 0 || fixedRule(field).base != 0;
}

std::string monthName(int month) {
    static const char* const names[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                        "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // An out-of-range month gives an empty name. The names are converted to CP1251 to match the
    // record's text.
    if (month < 1 || month > 12) return {};
    return vx::cp::toCp1251(QString::fromUtf8(names[month - 1]));
}

void fillDateParts() {
    const auto ymd = vx::date::toYmd(FRM->DATAVV);
    // When the date has no valid day, month and year, DAY and GOD are zeroed and MES keeps its old
    // text.
    if (!ymd) {
        FRM->DAY = 0;
        FRM->GOD = 0;
        return;
    }
    FRM->DAY = ymd->day;
    FRM->GOD = ymd->year;  // the three-digit field keeps the low digits: 2015 -> 15
    FRM->MES = monthName(ymd->month);
}

// Positions the LAS buffer on the first record in LAS_K1 order. It returns false when the file is
// absent, when positioning fails, or when the read fails, as on an empty file.
bool readFirstLayout() {
    if (!ACCESS_LAST) return false;
    if (ACCESS_LAST->SetStart(LAS_K1) != vx::Level::Benign) return false;
    return ACCESS_LAST->TryNext() == 0;
}

bool foldOperativeOffset() {
    if (!ACCESS_LAST) return false;
    vx::FileManager& file = *ACCESS_LAST;
    // The offset is read once, so both passes add the same amounts. shift sets every position pair
    // even when one does not fit, and only reports that as false.
    const vx::Decimal ax = AX, ay = AY;
    auto shift = [&ax, &ay] {
        bool fits = true;
        for (int i = 0; i < kLastPairs; ++i) {
            const LastPair p = lastPair(i);
            vx::VarRef x = vx::VarRef::of(*p.x, las()), y = vx::VarRef::of(*p.y, las());
            const vx::Decimal nx = x.number() + ax, ny = y.number() + ay;
            fits = fits && x.canHold(nx) && y.canHold(ny);
            x.setNumber(nx);
            y.setNumber(ny);
        }
        return fits;
    };
    auto report = [&file](int code, const QString& text) {
        GLOBALERRORS.SetErrors(code, text);
        GLOBALERRORS.ThrowFile(vx::FileMsg::WriteFailed, file.FileName);
        return false;
    };
    auto driverError = [&file, &report] {
        return report(file.LastError(), vx::cp::fromCp1251(file.LastErrorMessage()));
    };
    // The caller's buffer is kept so that every failure path can restore it.
    const std::string before = file.SaveBuffer();

    // First every record is read and shifted in memory: a position the record cannot hold stops
    // the fold before anything is written.
    struct Layout {
        vx::store::Position pos;
        std::string old;
    };
    std::vector<Layout> layouts;
    if (file.SetStart(LAS_K1) != vx::Level::Benign) return driverError();
    for (;;) {
        const int err = file.TryNext();
        // An empty file ends here at once: nothing is written, the offset is zeroed and the call
        // returns true.
        if (err == vx::store::NoMoreRecords) break;
        if (err != 0) {
            file.RestoreBuffer(before);
            return driverError();
        }
        // The snapshot is taken before shift, so old holds the unshifted record for a rollback.
        layouts.push_back({file.Position(), file.SaveBuffer()});
        if (!shift()) {
            file.RestoreBuffer(before);
            return report(0, QString::fromUtf8("позиция поля выходит за пределы записи"));
        }
    }
    // Then each record is written; when a write fails, the records already written get their
    // old positions back, so that the pending offset still applies to every layout.
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        // Each record is re-read by position and shifted again, because pass one kept only the
        // unshifted copy.
        bool ok = file.TryReget(layouts[i].pos) == 0;
        if (ok) {
            shift();
            ok = file.TryUpdate() == 0;
        }
        if (!ok) {
            const int code = file.LastError();
            const QString text = vx::cp::fromCp1251(file.LastErrorMessage());
            // The rollback is best effort: a failed re-read skips that record, and a failed update
            // is ignored.
            for (std::size_t j = 0; j < i; ++j)
                if (file.TryReget(layouts[j].pos) == 0) {
                    file.RestoreBuffer(layouts[j].old);
                    file.TryUpdate();
                }
            file.RestoreBuffer(before);
            return report(code, text);
        }
    }
    // The offset is cleared only after every layout is written, so it is never applied twice.
    AX = 0;
    AY = 0;
    return true;
}

}  // namespace vexlo::entry

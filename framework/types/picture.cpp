/*
 * Turns picture strings such as @s, @n, @d6 and @P...P into Picture descriptions and uses them
 * both ways: format renders a VarRef's value as display text, and deformat reads typed text back
 * into a VarRef. parse dispatches on the case-insensitive second character to one builder per
 * kind, each filling width, alignment and flags from the rest of the string. format and deformat
 * branch on the picture kind and on whether the field is text or number; text that does not read
 * as a number, date or digit string is shown as it stands. The wrappers parseNumber and deformat
 * turn std::overflow_error into a refusal, and the overloads taking picture text parse first,
 * falling back to the field's text or to false when the picture is unreadable.
 */
#include "picture.h"

#include <limits>
#include <stdexcept>

#include "date.h"
#include "values.h"

namespace vx::pic {

// Declared ahead because the catching wrappers parseNumber and deformat are defined before these
// bodies.
std::optional<Decimal> parseNumberChecked(const Picture& p, std::string_view input);
bool deformatChecked(const Picture& p, std::string_view input, VarRef target);

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

// Reads an unsigned number of at most 4 digits at s[i]; -1 when there is none.
int readSmall(std::string_view s, std::size_t& i) {
    int v = 0, n = 0;
    // Stops after four digits, so "12345" yields 1234 with i left on the fifth digit; callers
    // detect the leftover by checking i.
    while (i < s.size() && isDigit(s[i]) && n < 4) { v = v * 10 + (s[i] - '0'); ++i; ++n; }
    return n == 0 ? -1 : v;
}

// The overflow marker, one '#' per column of the picture; a width of 0 or less still gives "#".
std::string hashes(int width) { return std::string(static_cast<std::size_t>(width > 0 ? width : 1), '#'); }

bool isDateSeparator(char c) { return c == '.' || c == '/' || c == '-' || c == ',' || c == ' '; }

bool isMaskDigit(char c) { return c == '#' || c == '<'; }

int maskDigits(const std::string& mask) {
    int n = 0;
    for (char c : mask)
        if (isMaskDigit(c)) ++n;
    return n;
}

std::string_view fieldText(const VarRef& v) {
    return clip({reinterpret_cast<const char*>(v.data), v.size});
}

// The whole number a text field holds for a date or pattern picture; nullopt when the text is
// not made of digits alone (blank text is 0).
std::optional<long long> textDigits(std::string_view t) {
    t = trim(t);
    if (t.empty()) return 0;
    // The 18-digit cap keeps the value below the long long maximum of about 9.2e18, so the loop
    // below cannot overflow.
    if (!allDigits(t) || t.size() > 18) return std::nullopt;
    long long v = 0;
    for (char c : t) v = v * 10 + (c - '0');
    return v;
}

// Rounds to a whole number, zero-pads it to the mask's digit count and walks the mask; for mask
// "<<-##" and value 5 the digits are "0005" and the result is "  -05", because '<' shows a space
// while still in leading zeros, literals are always copied, and '#' prints zeros.
std::string formatPattern(const Picture& p, const Decimal& value) {
    Decimal r = value.rounded(0);
    if (r.isZero() && p.blankZero) return {};
    int n = maskDigits(p.mask);
    // Negative values and values with more digits than the mask has positions cannot be shown, so
    // the whole field becomes '#'.
    if (r.isNegative() || r.integerDigits() > n) return hashes(p.width);
    std::string digits = r.toString();
    if (static_cast<int>(digits.size()) < n) digits.insert(0, static_cast<std::size_t>(n) - digits.size(), '0');
    std::string out;
    std::size_t k = 0;
    bool leading = true;
    for (char c : p.mask) {
        if (!isMaskDigit(c)) { out.push_back(c); continue; }
        char d = digits[k++];
        // k has already advanced, so k == digits.size() marks the last digit; it always prints, so
        // zero shows as "0" under an all-'<' mask.
        if (d != '0' || k == digits.size()) leading = false;
        out.push_back(c == '<' && leading ? ' ' : d);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Stores a number into the target when it can hold it exactly.
bool storeNumber(const Decimal& d, VarRef& target) {
    if (!target.canHold(d)) return false;
    target.setNumber(d);
    return true;
}

// Text longer than the field is refused, not cut.
bool storeText(std::string_view s, VarRef& target) {
    if (s.size() > target.size) return false;
    target.setText(s);
    return true;
}

// @sN: text N characters wide.
std::optional<Picture> stringPicture(Picture p, std::string_view rest) {
    std::size_t i = 0;
    p.kind = Kind::String;
    p.align = Align::Left;
    // Accepts 1 to 5 digits here so that a fifth digit is caught by the position check below
    // rather than being silently left unread.
    if (!allDigits(rest) || rest.size() > 5) return std::nullopt;
    p.width = readSmall(rest, i);
    if (i != rest.size()) return std::nullopt;  // more than 4 digits
    if (p.width < 1) return std::nullopt;
    return p;
}

// @n[-][_|0]W[.P][b]: a number.
std::optional<Picture> numberPicture(Picture p, std::string_view rest) {
    std::size_t i = 0;
    p.kind = Kind::Number;
    p.align = Align::Right;
    // For "@n-_9.2b": '-' allows negatives, '_' gives space fill (and '0' zero fill), 9 is the
    // width, .2 the places, b blanks zero.
    if (i < rest.size() && rest[i] == '-') { p.allowNegative = true; ++i; }
    if (i < rest.size() && (rest[i] == '_' || rest[i] == '0')) { p.fill = rest[i] == '0' ? '0' : ' '; ++i; }
    p.width = readSmall(rest, i);
    if (p.width < 1 || p.width > 40) return std::nullopt;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        p.places = readSmall(rest, i);
        // places + 2 must fit the width, leaving room for the point and one integer digit: @n4.2
        // ("0.00") passes, @n3.2 is refused.
        if (p.places < 0 || p.places > Decimal::kMaxScale || p.places + 2 > p.width) return std::nullopt;
    }
    if (i < rest.size() && lowerAscii(rest[i]) == 'b') { p.blankZero = true; ++i; }
    if (i != rest.size()) return std::nullopt;
    return p;
}

// @d6[sep][b]: a date, dd.mm.yyyy.
std::optional<Picture> datePicture(Picture p, std::string_view rest) {
    std::size_t i = 0;
    p.kind = Kind::Date;
    p.align = Align::Right;
    p.dateStyle = readSmall(rest, i);
    // Only style 6 is accepted, always shown as a fixed 10 columns.
    if (p.dateStyle != 6) return std::nullopt;
    p.width = 10;
    if (i < rest.size() && (rest[i] == '.' || rest[i] == '/' || rest[i] == '-' || rest[i] == ',' || rest[i] == '_')) {
        // '_' stands for a space separator, since a literal space would be ambiguous in a picture
        // string.
        p.separator = rest[i] == '_' ? ' ' : rest[i];
        ++i;
    }
    if (i < rest.size() && lowerAscii(rest[i]) == 'b') { p.blankZero = true; ++i; }
    if (i != rest.size()) return std::nullopt;
    return p;
}

// @P<mask>P[b]: digits shown through a mask.
std::optional<Picture> patternPicture(Picture p, std::string_view rest) {
    p.kind = Kind::Pattern;
    p.align = Align::Right;
    // A trailing b counts as the blank-zero flag only right after the closing P, so "@P###Pb"
    // gives mask "###" with blankZero.
    if (rest.size() >= 2 && lowerAscii(rest.back()) == 'b' && lowerAscii(rest[rest.size() - 2]) == 'p') {
        p.blankZero = true;
        rest.remove_suffix(1);
    }
    if (rest.empty() || lowerAscii(rest.back()) != 'p') return std::nullopt;
    rest.remove_suffix(1);
    p.mask = std::string(rest);
    int n = maskDigits(p.mask);
    // 1 to 18 digit positions, matching the 18-digit limit of textDigits so every accepted value
    // fits in a long long.
    if (n < 1 || n > 18) return std::nullopt;
    p.width = static_cast<int>(p.mask.size());
    return p;
}

}  // namespace

std::optional<Picture> parse(std::string_view pic) {
    Picture p;
    // The original text is kept on the Picture before any check.
    p.text = std::string(pic);
    if (pic.size() < 2 || pic[0] != '@') return std::nullopt;
    const std::string_view rest = pic.substr(2);
    switch (lowerAscii(pic[1])) {
    case 's': return stringPicture(std::move(p), rest);
    case 'n': return numberPicture(std::move(p), rest);
    case 'd': return datePicture(std::move(p), rest);
    case 'p': return patternPicture(std::move(p), rest);
    default: return std::nullopt;
    }
}

// Rounds to the picture's places and pads with zeros after any sign when fill is '0': width 6,
// places 0, value -3 gives "-00003"; with space fill no padding is added, and anything still wider
// than the width becomes '#'.
std::string formatNumber(const Picture& p, const Decimal& v) {
    Decimal r = v.rounded(p.places);
    if (r.isZero() && p.blankZero) return {};
    std::string s = r.toString(p.places);
    if (p.fill == '0') {
        std::size_t signs = s[0] == '-' ? 1 : 0;
        if (static_cast<int>(s.size()) < p.width) s.insert(signs, static_cast<std::size_t>(p.width) - s.size(), '0');
    }
    if (static_cast<int>(s.size()) > p.width) return hashes(p.width);
    return s;
}

std::string formatDate(const Picture& p, std::int32_t day) {
    // Day 0 is the empty date and always prints blank, whatever blankZero says.
    if (day == 0) return {};
    auto d = date::toYmd(day);
    if (!d) return hashes(p.width);
    char buf[16];
    auto two = [](char* o, int v) { o[0] = static_cast<char>('0' + v / 10); o[1] = static_cast<char>('0' + v % 10); };
    two(buf, d->day);
    buf[2] = p.separator;
    two(buf + 3, d->month);
    buf[5] = p.separator;
    // The year is written as two pairs, so the output is exactly 10 characters: dd, separator, mm,
    // separator, yyyy.
    two(buf + 6, d->year / 100);
    two(buf + 8, d->year % 100);
    return std::string(buf, 10);
}

std::string format(const Picture& p, const VarRef& v) {
    if (!v.valid()) return {};
    switch (p.kind) {
    case Kind::String: {
        std::string s = v.text();
        if (static_cast<int>(s.size()) > p.width) s.resize(static_cast<std::size_t>(p.width));
        return std::string(clip(s));
    }
    case Kind::Number:
        // A text field whose non-blank content holdsNumber does not accept is shown unchanged
        // rather than as zero.
        if (v.isText() && !trim(fieldText(v)).empty() && !v.holdsNumber()) return std::string(fieldText(v));
        return formatNumber(p, v.number());
    case Kind::Date: {
        long long day;
        if (v.isText()) {
            auto d = textDigits(fieldText(v));
            if (!d) return std::string(fieldText(v));
            day = *d;
        } else {
            // A numeric field is rounded to a whole day count.
            day = v.number().rounded(0).toInt();
        }
        // The check on the long long value comes before narrowing, so an out-of-range day shows
        // '#' instead of wrapping.
        if (day < std::numeric_limits<std::int32_t>::min() || day > std::numeric_limits<std::int32_t>::max())
            return hashes(p.width);
        return formatDate(p, static_cast<std::int32_t>(day));
    }
    case Kind::Pattern:
        if (v.isText()) {
            auto d = textDigits(fieldText(v));
            // Non-digit text is shown unchanged; digit text is formatted as the number it spells.
            if (!d) return std::string(fieldText(v));
            return formatPattern(p, Decimal(*d));
        }
        return formatPattern(p, v.number());
    }
    return {};
}

std::optional<Decimal> parseNumber(const Picture& p, std::string_view input) {
    // A number too long for any arithmetic is refused like any other bad input.
    try {
        return parseNumberChecked(p, input);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

// Blank input is zero; otherwise the text must parse, be non-negative unless the picture allows
// '-', have no more decimals than places and fit the width when shown with places. For @n5.2,
// "12.345" is refused because rounding changes it, and "123.4" because "123.40" needs 6 columns.
std::optional<Decimal> parseNumberChecked(const Picture& p, std::string_view input) {
    std::string_view t = trim(input);
    if (t.empty()) return Decimal();
    auto d = Decimal::parse(t);
    if (!d) return std::nullopt;
    if (d->isNegative() && !p.allowNegative) return std::nullopt;
    if (d->rounded(p.places) != *d) return std::nullopt;
    if (static_cast<int>(d->toString(p.places).size()) > p.width) return std::nullopt;
    return d->normalized();
}

// Accepts blank (returning day 0), 8 digits as ddmmyyyy, 6 digits as ddmmyy, or day, month and
// year of 1-2, 1-2 and 2 or 4 digits split by runs of separators; two-digit years are widened
// around currentYear, and the year must end up in 1801-9999.
std::optional<std::int32_t> parseDate(std::string_view input, int currentYear) {
    std::string_view t = trim(input);
    if (t.empty()) return 0;
    int d = -1, m = -1, y = -1;
    bool twoDigitYear = false;
    if (allDigits(t)) {
        auto num = [&](std::size_t at, std::size_t n) {
            int v = 0;
            for (std::size_t k = 0; k < n; ++k) v = v * 10 + (t[at + k] - '0');
            return v;
        };
        if (t.size() == 8) { d = num(0, 2); m = num(2, 2); y = num(4, 4); }
        else if (t.size() == 6) { d = num(0, 2); m = num(2, 2); y = num(4, 2); twoDigitYear = true; }
        else return std::nullopt;
    } else {
        std::size_t i = 0, start;
        auto part = [&](std::size_t maxLen, std::size_t& len) {
            start = i;
            int v = readSmall(t, i);
            len = i - start;
            // readSmall takes at most 4 digits, so a part longer than maxLen, or a 3-digit year,
            // is refused by its length.
            return len == 0 || len > maxLen ? -1 : v;
        };
        auto separator = [&] {
            if (i >= t.size() || !isDateSeparator(t[i])) return false;
            while (i < t.size() && isDateSeparator(t[i])) ++i;
            return true;
        };
        std::size_t len;
        d = part(2, len);
        if (d < 0 || !separator()) return std::nullopt;
        m = part(2, len);
        if (m < 0 || !separator()) return std::nullopt;
        y = part(4, len);
        if (y < 0 || (len != 2 && len != 4) || i != t.size()) return std::nullopt;
        twoDigitYear = len == 2;
    }
    if (twoDigitYear) y = date::expandYear(y, currentYear);
    if (y < 1801 || y > 9999) return std::nullopt;
    std::int32_t day = date::fromYmd(y, m, d);
    // fromYmd gives 0 for a day or month that does not exist, which is refused here instead of
    // being taken as blank.
    if (day == 0) return std::nullopt;
    return day;
}

bool deformat(const Picture& p, std::string_view input, VarRef target) {
    // No typed text may end the program: what no value can hold is refused as invalid.
    try {
        return deformatChecked(p, input, target);
    } catch (const std::overflow_error&) {
        return false;
    }
}

bool deformatChecked(const Picture& p, std::string_view input, VarRef target) {
    if (!target.valid()) return false;
    switch (p.kind) {
    case Kind::String: {
        // Input is cut to the picture width first; a text target then takes it untrimmed, while a
        // numeric target takes the trimmed number, with blank as zero.
        std::string_view s = input;
        if (static_cast<int>(s.size()) > p.width) s = s.substr(0, static_cast<std::size_t>(p.width));
        if (target.isText()) { target.setText(s); return true; }
        s = trim(s);
        if (s.empty()) return storeNumber(Decimal(), target);
        auto d = Decimal::parse(s);
        return d && storeNumber(*d, target);
    }
    case Kind::Number: {
        auto d = parseNumber(p, input);
        if (!d) return false;
        // Blank input into a text field stores an empty string rather than "0", so the field reads
        // back as blank.
        if (target.isText()) return storeText(d->isZero() && trim(input).empty() ? std::string() : d->toString(), target);
        return storeNumber(*d, target);
    }
    case Kind::Date: {
        auto day = parseDate(input, date::currentYear());
        if (!day) return false;
        // A text field stores the day count as decimal digits, with day 0 as empty text.
        if (target.isText()) return storeText(*day == 0 ? std::string() : std::to_string(*day), target);
        return storeNumber(Decimal(static_cast<long long>(*day)), target);
    }
    case Kind::Pattern: {
        std::string digits;
        // Digits are collected in order and any character that is a literal of the mask is
        // skipped, wherever it stands; for mask "##-##", "1-23" gives "123".
        for (char c : trim(input)) {
            if (isDigit(c)) { digits.push_back(c); continue; }
            bool literal = false;
            for (char m : p.mask)
                if (!isMaskDigit(m) && m == c) literal = true;
            if (!literal) return false;
        }
        int n = maskDigits(p.mask);
        if (static_cast<int>(digits.size()) > n) return false;
        if (target.isText()) {
            if (digits.empty()) { target.setText({}); return true; }
            // Left-pads to the mask's digit count, so "123" under "##-##" is stored as "0123";
            // storeText still refuses if the field is shorter.
            digits.insert(0, static_cast<std::size_t>(n) - digits.size(), '0');
            return storeText(digits, target);
        }
        long long v = 0;
        for (char c : digits) v = v * 10 + (c - '0');
        return storeNumber(Decimal(v), target);
    }
    }
    return false;
}

std::string format(std::string_view picture, const VarRef& v) {
    auto p = parse(picture);
    // An unreadable picture shows the field's text unchanged.
    return p ? format(*p, v) : v.text();
}

bool deformat(std::string_view picture, std::string_view input, VarRef target) {
    auto p = parse(picture);
    // An unreadable picture refuses all input.
    return p && deformat(*p, input, target);
}

}  // namespace vx::pic

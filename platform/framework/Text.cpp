/*
 * Implements case-folding search and replacement, cutting by character or byte, field splitting,
 * number parsing and formatting, and code point conversion on UTF-8 text. Searches run on byte
 * offsets; the routines that count in characters translate positions at their edges with
 * byteOffsetOfChar and charIndexOfByte, which walk the text from its start. FindText is the shared
 * case-ignoring search, and findFolded wraps it for callers that must not match an empty text.
 * Number reading goes through parseNumber, whose result Val and ValInt32 turn into their own
 * types. The functions share no mutable state, and those returning text hand back a copy of their
 * own.
 */
#include "platform/framework/Text.h"

#include "platform/framework/AsciiCase.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/TextEncoding.h"

#include <QChar>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace fw {

namespace {

// Works on unsigned values so that bytes from 0x80 up sort after ASCII when CompareText orders
// them.
unsigned char foldByte(unsigned char c) {
    return static_cast<unsigned char>(AsciiLower(static_cast<char>(c)));
}

// Length of the UTF-8 character at s[i]; a byte that starts none counts as one character.
std::size_t charLength(std::string_view s, std::size_t i) {
    // The minimum of 1 makes the walking loops move on at a malformed byte, where the sequence
    // length is 0.
    return std::max<std::size_t>(1, UTF8SequenceLength(s, i));
}

// Byte offset of character index (0-based); s.size() when past the end.
std::size_t byteOffsetOfChar(std::string_view s, std::size_t charIndex) {
    // Each call walks from the start, so its cost grows with the index. An index past the end
    // simply stops the walk, which lets callers pass large counts unchecked.
    std::size_t i = 0;
    while (charIndex > 0 && i < s.size()) {
        i += charLength(s, i);
        --charIndex;
    }
    return i;
}

// Counts the characters that start before byteOffset. In "aéb" the "b" is at byte 3, and the walk
// 0, 1, 3 gives index 2; an offset inside a character counts that character too.
std::size_t charIndexOfByte(std::string_view s, std::size_t byteOffset) {
    std::size_t i = 0, n = 0;
    while (i < byteOffset && i < s.size()) {
        i += charLength(s, i);
        ++n;
    }
    return n;
}

// FindText, but an empty find is found nowhere (for searching and replacing).
std::size_t findFolded(std::string_view s, std::string_view find, std::size_t from) {
    return find.empty() ? std::string_view::npos : FindText(s, find, from);
}

// Copies the text between hits and puts rep in place of each hit; finder decides how bytes are
// matched. The search resumes in s behind the hit, so inserted text is not searched again and
// replacing "a" by "aa" comes to an end. Skipping find.size() bytes is right for folded matches
// too, because folding keeps the length.
template <typename Finder>
std::string replaceWith(std::string_view s, std::string_view find, std::string_view rep, bool all,
                        Finder finder) {
    // An empty find would be found at pos by findExact each time without moving on, and the loop
    // would not end.
    if (find.empty())
        return std::string(s);
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = finder(s, find, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(s.substr(pos, hit - pos));
        out.append(rep);
        pos = hit + find.size();
        if (!all)
            break;
    }
    out.append(s.substr(pos));
    return out;
}

// A plain function with the same signature as findFolded, so that either can be passed to
// replaceWith.
std::size_t findExact(std::string_view s, std::string_view find, std::size_t from) {
    return s.find(find, from);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Walks from separator to separator and stops at field n without splitting the rest. For "a;b;c"
// and n = 2 the first hit is 1, pos becomes 2, the next hit is 3, and one byte from 2 gives "b".
std::string splitFieldsImpl(std::string_view s, std::string_view sep, std::int64_t n) {
    if (n < 1)
        return {};
    std::size_t pos = 0;
    for (std::int64_t field = 1;; ++field) {
        // An empty separator counts as not found, so field 1 is the whole text and later fields
        // are empty.
        const std::size_t hit = sep.empty() ? std::string_view::npos : findFolded(s, sep, pos);
        if (field == n)
            return std::string(
                s.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos));
        if (hit == std::string_view::npos)
            return {};
        pos = hit + sep.size();
    }
}

} // namespace

// --- letter case -------------------------------------------------------------

std::string Uppercase(std::string_view s) {
    std::string out(s);
    for (auto &c : out)
        c = AsciiUpper(c);
    return out;
}

std::string Lowercase(std::string_view s) {
    std::string out(s);
    for (auto &c : out)
        c = AsciiLower(c);
    return out;
}

// Both sides fold to lower case, so "_" (0x5F) sorts before the letters, which count from 0x61.
// When the common part is equal, the shorter text comes first.
int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = foldByte(static_cast<unsigned char>(a[i]));
        const int y = foldByte(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool TextEquals(std::string_view a, std::string_view b) {
    return EqualsIgnoringCase(a, b);
}

int CompareTextB(std::string_view a, std::string_view b) {
    const int r = a.compare(b);
    // compare promises only a sign, so the result is brought to -1, 0 or 1 as in CompareText.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && TextEquals(s.substr(0, prefix.size()), prefix);
}

bool EndsWithText(std::string_view s, std::string_view suffix) {
    // The size test has to come first: with a longer suffix the unsigned subtraction would wrap
    // and substr would throw.
    return s.size() >= suffix.size() && TextEquals(s.substr(s.size() - suffix.size()), suffix);
}

bool ContainsText(std::string_view s, std::string_view part) {
    // Uses FindText directly, not findFolded, because an empty part has to count as contained.
    return FindText(s, part) != std::string_view::npos;
}

// --- searching ---------------------------------------------------------------

std::size_t InStr(std::string_view source, std::string_view find) {
    return InStr(1, source, find);
}

// Character start becomes a byte offset, the search runs on bytes, and the hit is turned back into
// a character position. In "aéb" a search for "b" hits byte 3, which is character index 2, so the
// result is 3.
std::size_t InStr(std::size_t start, std::string_view source, std::string_view find) {
    if (start < 1)
        start = 1;
    const std::size_t from = byteOffsetOfChar(source, start - 1);
    const std::size_t hit = findFolded(source, find, from);
    return hit == std::string_view::npos ? 0 : charIndexOfByte(source, hit) + 1;
}

std::size_t InStrB(std::string_view source, std::string_view find) {
    return InStrB(1, source, find);
}

std::size_t InStrB(std::size_t start, std::string_view source, std::string_view find) {
    if (find.empty())
        return 0;
    if (start < 1)
        start = 1;
    // A start one past the last byte is still let through; find then reports nothing, since find
    // is not empty here.
    if (start - 1 > source.size())
        return 0;
    const std::size_t hit = source.find(find, start - 1);
    return hit == std::string_view::npos ? 0 : hit + 1;
}

std::size_t FindText(std::string_view source, std::string_view find, std::size_t from) {
    // Testing from first keeps the subtraction from wrapping, and comparing with the remaining
    // length avoids a sum that could overflow.
    if (from > source.size() || find.size() > source.size() - from)
        return std::string_view::npos;
    // Tries each byte offset in turn, so the worst case costs the product of both lengths. With an
    // empty find, k equals its size at once and from is returned.
    for (std::size_t i = from; i + find.size() <= source.size(); ++i) {
        std::size_t k = 0;
        while (k < find.size() && foldByte(static_cast<unsigned char>(source[i + k])) ==
                                      foldByte(static_cast<unsigned char>(find[k])))
            ++k;
        if (k == find.size())
            return i;
    }
    return std::string_view::npos;
}

// --- replacing ---------------------------------------------------------------

std::string ReplaceAll(std::string_view source, std::string_view find, std::string_view replacement) {
    return replaceWith(source, find, replacement, true, findFolded);
}

std::string Replace(std::string_view source, std::string_view find, std::string_view replacement) {
    return replaceWith(source, find, replacement, false, findFolded);
}

std::string ReplaceAllB(std::string_view source, std::string_view find, std::string_view replacement) {
    return replaceWith(source, find, replacement, true, findExact);
}

std::string ReplaceB(std::string_view source, std::string_view find, std::string_view replacement) {
    return replaceWith(source, find, replacement, false, findExact);
}

// --- cutting -----------------------------------------------------------------

std::size_t Len(std::string_view s) {
    return charIndexOfByte(s, s.size());
}

std::string Left(std::string_view s, std::int64_t count) {
    if (count <= 0)
        return {};
    return std::string(s.substr(0, byteOffsetOfChar(s, static_cast<std::size_t>(count))));
}

std::string Right(std::string_view s, std::int64_t count) {
    if (count <= 0)
        return {};
    const std::size_t len = Len(s);
    // Count is positive here, so the cast keeps its value. The test also keeps len - count, the
    // number of characters to skip, from wrapping: "aéb" with count 2 skips 1 character and gives
    // "éb".
    if (static_cast<std::uint64_t>(count) >= len)
        return std::string(s);
    return std::string(s.substr(byteOffsetOfChar(s, len - static_cast<std::size_t>(count))));
}

std::string Mid(std::string_view s, std::int64_t start) {
    if (start < 1)
        start = 1;
    return std::string(s.substr(byteOffsetOfChar(s, static_cast<std::size_t>(start - 1))));
}

std::string Mid(std::string_view s, std::int64_t start, std::int64_t count) {
    if (start < 1)
        start = 1;
    if (count <= 0)
        return {};
    // The count is measured on the rest, not on s. For "aéb", start 2 and count 1, from is byte 1,
    // one character of "éb" is 2 bytes long, and the result is "é".
    const std::size_t from = byteOffsetOfChar(s, static_cast<std::size_t>(start - 1));
    const std::string_view rest = s.substr(from);
    return std::string(rest.substr(0, byteOffsetOfChar(rest, static_cast<std::size_t>(count))));
}

// The byte versions may cut through a multi-byte character and leave an incomplete sequence at the
// edge.
std::string LeftB(std::string_view s, std::int64_t count) {
    if (count <= 0)
        return {};
    return std::string(s.substr(0, static_cast<std::size_t>(count)));
}

std::string RightB(std::string_view s, std::int64_t count) {
    if (count <= 0)
        return {};
    if (static_cast<std::uint64_t>(count) >= s.size())
        return std::string(s);
    return std::string(s.substr(s.size() - static_cast<std::size_t>(count)));
}

std::string MidB(std::string_view s, std::int64_t start) {
    if (start < 1)
        start = 1;
    // substr throws for an offset beyond the end, so a start behind the text is answered here with
    // an empty result.
    if (static_cast<std::uint64_t>(start - 1) >= s.size())
        return {};
    return std::string(s.substr(static_cast<std::size_t>(start - 1)));
}

std::string MidB(std::string_view s, std::int64_t start, std::int64_t count) {
    if (count <= 0)
        return {};
    return LeftB(MidB(s, start), count);
}

std::string Trim(std::string_view s) {
    // The temporary from RTrim lives until the whole expression ends, and LTrim returns a copy, so
    // no view outlives its text.
    return LTrim(RTrim(s));
}

std::string LTrim(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return std::string(s.substr(i));
}

std::string RTrim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}

// --- fields ------------------------------------------------------------------

std::size_t CountFields(std::string_view s, std::string_view sep) {
    if (s.empty())
        return 0;
    if (sep.empty())
        return 1;
    std::size_t count = 1, pos = 0;
    while (true) {
        const std::size_t hit = findFolded(s, sep, pos);
        if (hit == std::string_view::npos)
            return count;
        ++count;
        pos = hit + sep.size();
    }
}

std::string NthField(std::string_view s, std::string_view sep, std::int64_t n) {
    return splitFieldsImpl(s, sep, n);
}

// Separators side by side or at the ends yield empty parts: ",a," split at "," gives "", "a" and
// "". Letter case matters here, unlike in CountFields and NthField, so the results can differ for
// separators with letters.
std::vector<std::string> Split(std::string_view s, std::string_view sep) {
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = s.find(sep, pos);
        if (hit == std::string_view::npos) {
            parts.emplace_back(s.substr(pos));
            return parts;
        }
        parts.emplace_back(s.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
}

SplitMBS::SplitMBS(std::string_view text, std::string_view separator) : parts_(Split(text, separator)) {}

// The reference points into parts_ and is valid only as long as the object lives and is not
// assigned to. A default-constructed object has no parts, so any index throws.
const std::string &SplitMBS::Item(std::size_t i) const {
    if (i < 1 || i > parts_.size())
        throw OutOfBoundsException("SplitMBS item " + std::to_string(i) + " of " +
                                   std::to_string(parts_.size()));
    return parts_[i - 1];
}

// --- numbers -----------------------------------------------------------------

namespace {

// The default values stand for a text that begins with no number.
struct Parsed {
    double value = 0;
    bool radix = false; // "&h", "&o" or "&b"
    // The whole integer of a radix number. A double holds only 53 significant bits exactly, so
    // ValInt32 takes its low bits from here and not from value.
    std::uint64_t bits = 0;
};

Parsed parseNumber(std::string_view s) {
    Parsed p;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    s = s.substr(i);
    if (s.size() >= 2 && s[0] == '&') {
        const char kind = static_cast<char>(foldByte(static_cast<unsigned char>(s[1])));
        // An unknown letter after "&" gives base 0 and falls through to the decimal part, where
        // "&" is no digit and the result stays 0.
        const int base = kind == 'h' ? 16 : kind == 'o' ? 8 : kind == 'b' ? 2 : 0;
        if (base != 0) {
            p.radix = true;
            std::uint64_t v = 0;
            for (std::size_t k = 2; k < s.size(); ++k) {
                const char c = static_cast<char>(foldByte(static_cast<unsigned char>(s[k])));
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                // Reading ends at the first character that is no digit of the base, so "&b102"
                // gives 2. With no digits at all the value is 0, but radix is still set.
                if (d < 0 || d >= base)
                    break;
                // Unsigned arithmetic wraps, so an overlong number keeps its low 64 bits.
                v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
            }
            p.bits = v;
            p.value = static_cast<double>(v);
            return p;
        }
    }
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // from_chars would also accept "inf", "nan" and a minus sign of its own. Requiring a digit, or
    // a point with a digit behind it, shuts these out: "+-5" gives 0. The plus sign had to be
    // removed above because from_chars does not take one.
    const bool digitFirst = !s.empty() && s[0] >= '0' && s[0] <= '9';
    const bool pointFirst = s.size() >= 2 && s[0] == '.' && s[1] >= '0' && s[1] <= '9';
    if (!digitFirst && !pointFirst)
        return p;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        v = std::numeric_limits<double>::infinity();
    else if (r.ec != std::errc())
        v = 0;
    p.value = negative ? -v : v;
    return p;
}

} // namespace

double Val(std::string_view s) {
    return parseNumber(s).value;
}

std::int32_t ValInt32(std::string_view s) {
    const Parsed p = parseNumber(s);
    if (p.radix)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p.bits & 0xFFFFFFFFu));
    // Cuts toward zero, so "-2.9" gives -2. The range tests must come before the cast, since
    // converting a double outside the target's range is undefined.
    const double t = std::trunc(p.value);
    if (std::isnan(t))
        return 0;
    if (t >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (t <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(t);
}

// Splits the pattern into prefix, body and suffix, rounds the magnitude to whole units of the last
// decimal, and then adjusts the digits to the places in the body. For 1234.5 with "#,##0.00" the
// scaled value is 123450, which splits into 1234 and 50 and ends as "1,234.50".
std::string Format(double value, std::string_view pattern) {
    // The numeric body runs from the first to the last of "#0.,"; what stands
    // before and after it is copied.
    const auto isPlace = [](char c) { return c == '#' || c == '0' || c == '.' || c == ','; };
    std::size_t first = 0;
    while (first < pattern.size() && !isPlace(pattern[first]))
        ++first;
    std::size_t last = pattern.size();
    while (last > first && !isPlace(pattern[last - 1]))
        --last;
    const std::string_view prefix = pattern.substr(0, first);
    const std::string_view body = pattern.substr(first, last - first);
    const std::string_view suffix = pattern.substr(last);
    // A percent sign outside the body scales the value: 0.25 with "0%" gives "25%". This comes
    // before the sign and the digits are worked out.
    if (prefix.find('%') != std::string_view::npos || suffix.find('%') != std::string_view::npos)
        value *= 100;
    if (std::isnan(value))
        value = 0;

    const std::size_t point = body.find('.');
    const std::string_view intPat = body.substr(0, point);
    const std::string_view fracPat =
        point == std::string_view::npos ? std::string_view{} : body.substr(point + 1);
    const bool grouping = intPat.find(',') != std::string_view::npos;
    const auto minInt = static_cast<std::size_t>(std::count(intPat.begin(), intPat.end(), '0'));
    std::string fracPlaces;
    for (char c : fracPat)
        if (c == '0' || c == '#')
            fracPlaces.push_back(c);
    // Beyond 17 decimals further places are ignored. This keeps scale at 10^17 or less, which a
    // double holds exactly and 64 bits can take.
    const int decimals = static_cast<int>(std::min<std::size_t>(fracPlaces.size(), 17));

    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    double scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    std::string intDigits, fracDigits;
    const double scaled = std::round(magnitude * scale); // half away from zero
    // The limit keeps the cast within 64 bits; the product can also have become infinite. Larger
    // values are written by snprintf instead.
    if (std::isfinite(scaled) && scaled < 9.0e18) {
        const auto n = static_cast<std::uint64_t>(scaled);
        const auto p = static_cast<std::uint64_t>(scale);
        intDigits = std::to_string(n / p);
        fracDigits = std::to_string(n % p);
        // The remainder loses its leading zeros as a number: 0.05 with two decimals gives n % p =
        // 5, which is padded to "05".
        fracDigits.insert(0,
                          static_cast<std::size_t>(decimals) -
                              std::min<std::size_t>(fracDigits.size(), static_cast<std::size_t>(decimals)),
                          '0');
        if (decimals == 0)
            fracDigits.clear();
    } else {
        // The largest double has 309 whole digits; with the point and at most 17 decimals it fits.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, magnitude);
        std::string all = buf;
        const std::size_t dot = all.find('.');
        intDigits = all.substr(0, dot);
        fracDigits = dot == std::string::npos ? std::string() : all.substr(dot + 1);
    }
    // "#" places at the end of the fraction drop their zeros.
    while (!fracDigits.empty() && fracDigits.back() == '0' && fracPlaces[fracDigits.size() - 1] == '#')
        fracDigits.pop_back();
    if (intDigits == "0" && minInt == 0)
        intDigits.clear();
    // Padding comes before grouping so that added zeros are grouped too: 5 with "0,000" becomes
    // "0005" and then "0,005".
    if (intDigits.size() < minInt)
        intDigits.insert(0, minInt - intDigits.size(), '0');
    if (grouping && intDigits.size() > 3) {
        std::string grouped;
        // lead is the length of the short first group, 0 when the digits divide evenly. "1234567"
        // has lead 1 and gets commas before k = 1 and 4; for "123456" the test k != 0 prevents a
        // comma in front.
        const std::size_t lead = intDigits.size() % 3;
        for (std::size_t k = 0; k < intDigits.size(); ++k) {
            if (k != 0 && k >= lead && (k - lead) % 3 == 0)
                grouped.push_back(',');
            grouped.push_back(intDigits[k]);
        }
        intDigits = grouped;
    }
    std::string number = intDigits;
    if (!fracDigits.empty())
        number += "." + fracDigits;
    if (number.empty())
        number = "0";
    // Judged on the finished digits, so -0.001 with "0.00" gives "0.00" without a sign. A sign
    // that is kept goes between the prefix and the digits.
    const bool allZero = number.find_first_not_of("0.,") == std::string::npos;
    std::string out(prefix);
    if (negative && !allZero)
        out.push_back('-');
    out += number;
    out += suffix;
    return out;
}

std::string Hex(std::int64_t value) {
    std::uint64_t v;
    // Narrowing to 32 bits first makes -1 "FFFFFFFF". A value below that range, such as
    // -2147483649, shows all 64 bits: "FFFFFFFF7FFFFFFF".
    if (value < 0 && value >= std::numeric_limits<std::int32_t>::min())
        v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    else
        v = static_cast<std::uint64_t>(value);
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    return Uppercase(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::string Str(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Catches negative zero as well, which to_chars would write as "-0".
    if (value == 0)
        return "0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, static_cast<std::size_t>(r.ptr - buf));
    // Plain to_chars picks the shorter notation, so 100000 comes out as "1e+05". From 1e-6 up to
    // below 1e15 it is written again in fixed notation as "100000"; outside that range the
    // exponent stays.
    if (s.find('e') != std::string::npos && std::fabs(value) < 1e15 && std::fabs(value) >= 1e-6) {
        const auto f = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        s.assign(buf, static_cast<std::size_t>(f.ptr - buf));
    }
    return s;
}

// --- characters --------------------------------------------------------------

std::string Chr(std::uint32_t cp) {
    // Surrogates and values above 0x10FFFF have no valid UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // The lead byte carries the top bits and each following byte the next six. U+20AC gives
        // 0xE2, 0x82 and 0xAC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

// The reverse of Chr: strips the marker bits and joins the rest, so 0xE2 0x82 0xAC gives 0x20AC. A
// malformed first byte has length 1 and is returned as its own value, 0 to 255.
std::uint32_t Asc(std::string_view s) {
    if (s.empty())
        return 0;
    const std::size_t n = charLength(s, 0);
    const auto b = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k]));
    };
    switch (n) {
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default:
        return b(0);
    }
}

// --- four-character codes ----------------------------------------------------

std::string StringFromOSType(std::uint32_t code) {
    std::string s(4, '\0');
    // The shift runs 24, 16, 8, 0, so the byte order of the machine plays no part.
    for (int k = 0; k < 4; ++k)
        s[static_cast<std::size_t>(k)] = static_cast<char>((code >> (24 - 8 * k)) & 0xFF);
    return s;
}

std::uint32_t OSTypeFromString(std::string_view s) {
    std::uint32_t code = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        // "AB" is filled up with two blanks and gives 0x41422020; bytes after the fourth are
        // ignored.
        const unsigned char c = k < s.size() ? static_cast<unsigned char>(s[k]) : ' ';
        code = (code << 8) | c;
    }
    return code;
}

std::string RemoveFormatCharacters(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = UTF8SequenceLength(utf8, i);
        // A length of 0 marks a malformed byte. It is copied alone and the scan resumes at the
        // next byte, so valid characters behind it are still recognised.
        if (length == 0) {
            out += utf8[i++];
            continue;
        }
        const std::string_view character = utf8.substr(i, length);
        if (QChar::category(static_cast<char32_t>(Asc(character))) != QChar::Other_Format)
            out += character;
        i += length;
    }
    return out;
}

namespace {
// Gives -1 for a character that is no hexadecimal digit, so callers must test the sign before
// calculating with it.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// Makes a single pass and does not scan its own output, so "%2541" becomes "%41" and not "A".
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes first, so neither digit is read past the end; an escape cut short
        // stays as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            const auto byte = static_cast<unsigned char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            if (byte < 0x20 || byte == 0x7f)
                return std::nullopt;
            // Escapes are decoded byte by byte, so a multi-byte character arrives through several
            // of them, and the result need not be valid UTF-8.
            out += static_cast<char>(byte);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace fw

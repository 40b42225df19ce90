#pragma once
// The framework's text routines over UTF-8 strings.
//
// Text comparisons, searches and replacements ignore letter case the way the
// program's texts need it: only the ASCII letters A-Z and a-z fold; every other
// character (full-width letters included) matches only itself. Routines ending
// in "B" work on bytes and match exactly.
//
// Character positions and counts are in characters (code points) and start at 1;
// a byte that is not part of a well-formed UTF-8 sequence counts as one character.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// --- letter case -------------------------------------------------------------
std::string Uppercase(std::string_view s); // ASCII letters only
std::string Lowercase(std::string_view s); // ASCII letters only
// <0, 0 or >0, ignoring ASCII letter case; other bytes compare by value.
int CompareText(std::string_view a, std::string_view b);
// Equal ignoring ASCII letter case (the framework's "=" on texts).
bool TextEquals(std::string_view a, std::string_view b);
// Byte-exact three-way comparison.
int CompareTextB(std::string_view a, std::string_view b);
bool StartsWithText(std::string_view s, std::string_view prefix); // case ignored
bool EndsWithText(std::string_view s, std::string_view suffix);   // case ignored
bool ContainsText(std::string_view s, std::string_view part);     // case ignored; "" is in every text

// --- searching ---------------------------------------------------------------
// Character position (from 1) of the first occurrence of find at or after
// character start; 0 when not found or find is empty.
std::size_t InStr(std::string_view source, std::string_view find);
std::size_t InStr(std::size_t start, std::string_view source, std::string_view find);
// Byte position (from 1), exact match; 0 when not found or find is empty.
std::size_t InStrB(std::string_view source, std::string_view find);
std::size_t InStrB(std::size_t start, std::string_view source, std::string_view find);
// Byte offset (from 0) of the first occurrence of find at or after byte from,
// case ignored; npos when there is none. Like std::string::find, an empty
// find is found at from.
std::size_t FindText(std::string_view source, std::string_view find, std::size_t from = 0);

// --- replacing ---------------------------------------------------------------
// Every occurrence of find (case ignored), left to right, without overlaps.
std::string ReplaceAll(std::string_view source, std::string_view find, std::string_view replacement);
// The first occurrence of find (case ignored).
std::string Replace(std::string_view source, std::string_view find, std::string_view replacement);
// Every occurrence of find, matched byte for byte.
std::string ReplaceAllB(std::string_view source, std::string_view find, std::string_view replacement);
// The first occurrence of find, matched byte for byte.
std::string ReplaceB(std::string_view source, std::string_view find, std::string_view replacement);

// --- cutting -----------------------------------------------------------------
std::size_t Len(std::string_view s); // characters
std::string Left(std::string_view s, std::int64_t count);
std::string Right(std::string_view s, std::int64_t count);
// From character start (1 = first; values below 1 count as 1) to the end.
std::string Mid(std::string_view s, std::int64_t start);
// count characters from character start; fewer when the text ends first.
std::string Mid(std::string_view s, std::int64_t start, std::int64_t count);
// The same on bytes.
std::string LeftB(std::string_view s, std::int64_t count);
std::string RightB(std::string_view s, std::int64_t count);
std::string MidB(std::string_view s, std::int64_t start);
std::string MidB(std::string_view s, std::int64_t start, std::int64_t count);

// Blanks, tabs, CR and LF removed from both ends / the start / the end.
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);

// --- fields ------------------------------------------------------------------
// Number of fields separated by sep (case ignored): occurrences + 1; 0 for an
// empty text. An empty separator gives 1 for a non-empty text.
std::size_t CountFields(std::string_view s, std::string_view sep);
// Field n (from 1); empty when n is out of range.
std::string NthField(std::string_view s, std::string_view sep, std::int64_t n);
// Split at every occurrence of sep (byte-exact); 0-based. An empty text gives one
// empty part; an empty separator gives the whole text as one part.
std::vector<std::string> Split(std::string_view s, std::string_view sep);

// The plug-in pack's splitter: parts numbered from 1, empty parts kept.
class SplitMBS {
public:
    SplitMBS() = default;
    SplitMBS(std::string_view text, std::string_view separator);
    // Number of parts: occurrences of the separator + 1.
    std::size_t Count() const { return parts_.size(); }
    // Part i, from 1 to Count(); OutOfBoundsException otherwise.
    const std::string &Item(std::size_t i) const;
    const std::vector<std::string> &Parts() const { return parts_; }

private:
    std::vector<std::string> parts_;
};

// --- numbers -----------------------------------------------------------------
// The number at the start of the text: leading blanks and tabs skipped, an
// optional sign, digits with an optional fraction and exponent; "&h" hexadecimal,
// "&o" octal, "&b" binary (case ignored). 0 when the text begins with no number.
double Val(std::string_view s);
// Val cut to a whole number and brought into 32 bits: values beyond the range
// are clamped to its ends; "&h" values take their low 32 bits (so &hFFFFFFFF
// gives -1).
std::int32_t ValInt32(std::string_view s);

// The number written with a pattern: "0" a digit always shown, "#" a digit shown
// when significant, "." the decimal point, "," grouping by thousands in the whole
// part; other characters are copied. Rounds half away from zero to the pattern's
// decimals; a negative number gets "-" in front. A whole part of zero with no "0"
// before the point shows no digit there, but a result that would be empty is "0".
std::string Format(double value, std::string_view pattern);
// Hexadecimal digits (upper case) of a value, no prefix, no leading zeros.
// Negative values within 32 bits are shown as their 32-bit two's complement.
std::string Hex(std::int64_t value);
// Decimal text of a number: whole values without a point, others with the
// shortest digits that read back to the same double.
std::string Str(double value);

// --- characters --------------------------------------------------------------
// The UTF-8 text of a code point (invalid code points give U+FFFD).
std::string Chr(std::uint32_t codePoint);
// The code point of the first character; 0 for an empty text.
std::uint32_t Asc(std::string_view s);
// The UTF-8 text without its invisible format characters (Unicode category Cf:
// direction marks and overrides such as U+202E, zero-width characters such as
// U+200B, the byte order mark...). Bytes that are not UTF-8 are kept.
std::string RemoveFormatCharacters(std::string_view utf8);
// The text with its percent escapes ("%41", "%e3") decoded; none when an
// escape decodes to a control character. A "%" without two hex digits stays.
std::optional<std::string> PercentDecoded(std::string_view text);
// The line end of the platform's text fields.
inline constexpr std::string_view EndOfLine = "\n";

// --- four-character codes ----------------------------------------------------
// The four bytes of a code, most significant first.
std::string StringFromOSType(std::uint32_t code);
// The code of the text's first four bytes, the first in the most significant
// byte; a shorter text is padded with blanks.
std::uint32_t OSTypeFromString(std::string_view s);

} // namespace fw

#pragma once
// Number, text and date routines in the style of a classic runtime library,
// used by the container tools. Texts are UTF-8 in memory; Copy counts
// characters, AnsiReplaceText matches bytes.
#include <cstdint>
#include <string>

#include "platform/framework/Date.h"
#include "platform/framework/Text.h"

namespace OrlanLapper {

// Decimal digits, "-" before a negative number, no grouping; 0 gives "0".
std::string IntToStr(std::int32_t n);
// Hexadecimal digits (upper case) padded with "0" in front to digits characters,
// then cut to the last digits characters (4096 with 2 digits gives "00").
// Negative values are shown as their 32-bit two's complement; digits below 1
// give the empty text.
std::string IntToHex(std::int32_t value, std::int32_t digits);
// count characters of text from character start (the first is 1); fewer when
// the text ends first, empty when start lies beyond it or count is below 1.
std::string Copy(const std::string &text, std::int32_t start, std::int32_t count);
// The number at the start of text (decimal, or hexadecimal after "&h") as a
// 32-bit integer, its fraction cut off; 0 when the text begins with no number.
// The second argument is not used: every caller passes 0 and relies on 0.
std::int32_t StrToIntDef(const std::string &text, std::int32_t defaultValue);
// format 1: value with a pattern of digits zeros and "." after the
// (digits - decimals)-th of them (7, 5 digits, 2 decimals gives "007.00");
// any other format: the plain decimal text of value.
std::string FloatToStrF(std::int32_t value, std::int32_t format, std::int32_t digits, std::int32_t decimals);
// Every occurrence of find replaced, matched byte for byte (letter case
// counts), left to right, without overlaps.
std::string AnsiReplaceText(const std::string &text, const std::string &find, const std::string &replacement);
// The text unchanged.
std::string WideString(const std::string &text);
// The text converted to UTF-8 from the Japanese encoding guessed for its bytes;
// unchanged when no encoding is guessed, no converter exists or the bytes do
// not convert.
std::string UTF8Encode(const std::string &text);
// A splitter holding the parts of text at every occurrence of separator
// (Count() = separators + 1, Item(i) for i from 1).
fw::SplitMBS NewSplitMBS(const std::string &text, const std::string &separator);

// A date whose total-seconds count (seconds since 1904, local clock) is seconds.
fw::Date FileDateToDateTime(double seconds);
// The date's total-seconds count - 2082844800.
double DateTimeToUnix(const fw::Date &date);
// A date whose total-seconds count is seconds + 2082844800.
fw::Date UnixToDateTime(double seconds);
std::int32_t YearOf(const fw::Date &date);
std::int32_t MonthOf(const fw::Date &date);
std::int32_t DayOf(const fw::Date &date);
std::int32_t HourOf(const fw::Date &date);
std::int32_t MinuteOf(const fw::Date &date);
std::int32_t SecondOf(const fw::Date &date);

} // namespace OrlanLapper

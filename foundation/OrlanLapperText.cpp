/*
 * Wraps the framework's text, encoding and date types in small routines that keep no state. Many
 * pass their arguments straight on; number formatting and the conversion to UTF-8 add steps of
 * their own. DateTimeToUnix and UnixToDateTime shift by the same constant in opposite directions,
 * between seconds counted from 1904 and from 1970.
 */
#include "foundation/OrlanLapperText.h"

#include "platform/framework/TextEncoding.h"

namespace OrlanLapper {

std::string IntToStr(std::int32_t n) {
    return std::to_string(n);
}

std::string IntToHex(std::int32_t value, std::int32_t digits) {
    if (digits < 1)
        return {};
    std::string s = fw::Hex(value);
    const auto want = static_cast<std::size_t>(digits);
    // Padding comes before the cut, so the cut has enough characters: 255 with 4 digits goes from
    // "FF" to "00FF", with 1 digit it is cut to "F".
    if (s.size() < want)
        s.insert(0, want - s.size(), '0');
    return s.substr(s.size() - want);
}

std::string Copy(const std::string &text, std::int32_t start, std::int32_t count) {
    return fw::Mid(text, start, count);
}

std::int32_t StrToIntDef(const std::string &text, std::int32_t /*defaultValue*/) {
    return fw::ValInt32(text);
}

std::string FloatToStrF(std::int32_t value, std::int32_t format, std::int32_t digits, std::int32_t decimals) {
    if (format != 1)
        return std::to_string(value);
    std::string pattern;
    for (std::int32_t i = 1; i <= digits; ++i) {
        pattern += '0';
        // With 5 digits and 2 decimals the point follows the third zero, giving "000.00"; if the
        // difference lies outside 1 to digits, no point is added.
        if (i == digits - decimals)
            pattern += '.';
    }
    return fw::Format(value, pattern);
}

std::string AnsiReplaceText(const std::string &text, const std::string &find,
                            const std::string &replacement) {
    return fw::ReplaceAllB(text, find, replacement);
}

std::string WideString(const std::string &text) {
    return text;
}

std::string UTF8Encode(const std::string &text) {
    const std::optional<fw::TextEncoding> guess = fw::GuessJapaneseEncoding(text);
    if (!guess)
        return text;
    const std::optional<fw::TextConverter> converter = fw::GetTextConverter(*guess, fw::Encodings::UTF8);
    if (!converter)
        return text;
    std::optional<std::string> converted = converter->TryConvert(text);
    // Each failure on the way returns the input bytes, so the result alone does not tell a caller
    // whether a conversion took place.
    return converted ? std::move(*converted) : text;
}

fw::SplitMBS NewSplitMBS(const std::string &text, const std::string &separator) {
    return fw::SplitMBS(text, separator);
}

fw::Date FileDateToDateTime(double seconds) {
    return fw::Date::FromTotalSeconds(seconds);
}

double DateTimeToUnix(const fw::Date &date) {
    return date.TotalSeconds() - fw::Date::kUnixEpochSeconds;
}

fw::Date UnixToDateTime(double seconds) {
    return fw::Date::FromTotalSeconds(seconds + fw::Date::kUnixEpochSeconds);
}

std::int32_t YearOf(const fw::Date &date) {
    return date.Year();
}
std::int32_t MonthOf(const fw::Date &date) {
    return date.Month();
}
std::int32_t DayOf(const fw::Date &date) {
    return date.Day();
}
std::int32_t HourOf(const fw::Date &date) {
    return date.Hour();
}
std::int32_t MinuteOf(const fw::Date &date) {
    return date.Minute();
}
std::int32_t SecondOf(const fw::Date &date) {
    return date.Second();
}

} // namespace OrlanLapper

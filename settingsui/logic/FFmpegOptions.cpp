/*
 * Reads nine option values out of one line of command text and writes changed ones back by plain
 * text replacement. The values ReadValues takes from a line are what Rewrite later searches for in
 * it, so both need the same line. Each value is found through LiteralIn, which settles the
 * spelling the line uses. Rewrite judges no value itself: a caller first asks EmptyValueWritten
 * and MalformedValueWritten, which follow the same conditions on where a value would land.
 */
#include "settingsui/logic/FFmpegOptions.h"

#include "platform/ffmpeg/OptionValues.h"
#include "platform/framework/Text.h"

namespace FFmpegOptions {

// The order is fixed: Rewrite, writes and HasPlace split the table at index 5/6, and WellFormed
// and ValueForm switch on the index. The blanks on both sides keep " -s " from matching " -ss "
// and " -b " from matching " -b:v ".
const std::array<Option, kCount> kOptions{{
    {" -b ", " -b:v ", "ビデオのデータレート"},
    {" -r ", nullptr, "フレームレート"},
    {" -s ", nullptr, "画像サイズ"},
    {" -ab ", " -b:a ", "オーディオのデータレート"},
    {" -ar ", nullptr, "サンプルレート"},
    {" -ac ", nullptr, "チャンネル"},
    {" -ss ", nullptr, "変換開始の時間"},
    {" -t ", nullptr, "変換する長さ"},
    {" -fs ", nullptr, "ファイル上限"},
}};

namespace {
bool has(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

// Whether the rewrite writes option i (ticked and with a place to go).
bool writes(std::string_view line, int i, const Values &old, const Ticks &ticked) {
    if (!ticked[static_cast<std::size_t>(i)])
        return false;
    const std::string lit = LiteralIn(line, i);
    // Options 0-5 are only ever replaced, so the old value must really stand behind the literal;
    // the other three can also be inserted at the input placeholder.
    if (i <= 5)
        return has(line, lit + old[static_cast<std::size_t>(i)]) && has(line, lit);
    return has(line, lit) || has(line, kInputLiteral);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads one or more digits at pos; false when there is none.
bool digits(std::string_view s, std::size_t &pos) {
    // On return pos stands at the first character that is no digit, where the caller goes on
    // reading.
    const std::size_t start = pos;
    while (pos < s.size() && isDigit(s[pos]))
        ++pos;
    return pos > start;
}

// A decimal number: digits, optionally "." and digits.
bool number(std::string_view s, std::size_t &pos) {
    if (!digits(s, pos))
        return false;
    // A point needs digits on both sides: "29.97" passes, "29." and ".5" do not.
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        return digits(s, pos);
    }
    return true;
}

bool wholeNumber(std::string_view s) {
    std::size_t pos = 0;
    // Reaching the end of the text is part of the test, so "128x" fails although it begins with
    // digits.
    return digits(s, pos) && pos == s.size();
}

bool decimal(std::string_view s) {
    std::size_t pos = 0;
    return number(s, pos) && pos == s.size();
}

// Some digit other than 0: the number is above 0.
bool aboveZero(std::string_view s) {
    // Works on the characters without converting them, so no length of number can overflow. "0.5"
    // is above 0 because of its 5; "0.0k" ends at the k without success.
    for (char c : s) {
        if (c >= '1' && c <= '9')
            return true;
        if (!isDigit(c) && c != '.')
            break; // the digits of the first number only
    }
    return false;
}

// A number followed by at most one of the unit letters.
bool withUnit(std::string_view s, std::string_view units, bool fraction) {
    // Takes off one letter at most, in the exact case given: "128k" leaves "128", while "128kk"
    // leaves "128k" and fails, as does "k" alone, which leaves nothing.
    if (!s.empty() && units.find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return fraction ? decimal(s) : wholeNumber(s);
}

// A value the line keeps as one plain word: printable ASCII without a blank,
// a quote or a character the command line would take for a shell operator.
bool oneWord(std::string_view s) {
    // Bytes of non-ASCII text are refused whether char is signed or not: they are either negative
    // or above '~'. An empty value passes here.
    for (char c : s)
        if (c <= ' ' || c > '~' || std::string_view("\"'\\`$;|&<>()").find(c) != std::string_view::npos)
            return false;
    return true;
}

// The option as the user knows it: "-s", or "-b" / "-b:v".
std::string shownOption(std::string_view line, int index) {
    const Option &o = kOptions[static_cast<std::size_t>(index)];
    std::string shown = fw::Trim(o.literal);
    // Makes the same choice as LiteralIn; a line with neither spelling is shown the old one.
    if (o.alias && !has(line, o.literal) && has(line, o.alias))
        shown = fw::Trim(o.alias);
    return shown;
}
} // namespace

std::string PickupTagData(std::string_view line, std::string_view option) {
    const std::size_t at = line.find(option);
    if (option.empty() || at == std::string_view::npos)
        return {};
    // The value starts right behind the literal, so in "ffmpeg -r 15 -s qvga" the literal " -r "
    // gives "15". With a second blank before the 15 the value would be empty.
    const std::string_view rest = line.substr(at + option.size());
    return std::string(rest.substr(0, rest.find(' ')));
}

std::optional<std::string> FindFFmpegLine(std::string_view text) {
    std::optional<std::string> found;
    // Later matches overwrite earlier ones, which is what makes the last marked line win.
    for (const std::string &line : fw::Split(text, fw::EndOfLine))
        if (!line.empty() && fw::InStr(line, kMarker) > 0)
            found = line;
    return found;
}

std::string LiteralIn(std::string_view line, int index) {
    const Option &o = kOptions[static_cast<std::size_t>(index)];
    // When a line holds both spellings, the old one is used for reading and writing alike.
    if (!has(line, o.literal) && o.alias && has(line, o.alias))
        return o.alias;
    return o.literal;
}

Values ReadValues(std::string_view line) {
    Values v;
    for (int i = 0; i < kCount; ++i)
        v[static_cast<std::size_t>(i)] = PickupTagData(line, LiteralIn(line, i));
    return v;
}

std::string Rewrite(std::string_view line, const Values &old, const Values &now, const Ticks &ticked) {
    std::string out(line);
    for (int i = 0; i <= 5; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!ticked[k])
            continue;
        // Looked up in out, which already carries the earlier replacements. As old came from the
        // first place the literal occurs, literal plus old value matches there: " -b 200k" becomes
        // " -b 400k".
        const std::string lit = LiteralIn(out, i);
        if (has(out, lit))
            out = fw::ReplaceB(out, lit + old[k], lit + now[k]);
    }
    // Runs backwards because each insertion lands directly behind the placeholder, ahead of those
    // made before. Inserting " -fs 5000", then " -t 5", then " -ss 10" leaves the line reading
    // -ss, -t, -fs.
    for (int i = 8; i >= 6; --i) {
        const auto k = static_cast<std::size_t>(i);
        if (!ticked[k])
            continue;
        const std::string lit = kOptions[k].literal;
        if (!has(out, lit))
            out = fw::ReplaceB(out, kInputLiteral, std::string(kInputLiteral) + lit + now[k]);
        else
            out = fw::ReplaceB(out, lit + old[k], lit + now[k]);
    }
    return out;
}

std::optional<int> EmptyValueWritten(std::string_view line, const Values &old, const Values &now,
                                     const Ticks &ticked) {
    // Goes by rising index, so with several empty values the lowest option is reported first.
    for (int i = 0; i < kCount; ++i)
        if (now[static_cast<std::size_t>(i)].empty() && writes(line, i, old, ticked))
            return i;
    return std::nullopt;
}

bool HasPlace(std::string_view line, int index) {
    if (line.empty())
        return false;
    if (has(line, LiteralIn(line, index)))
        return true;
    return index >= 6 && has(line, kInputLiteral);
}

std::string NoPlaceReason(std::string_view line, int index) {
    if (HasPlace(line, index))
        return {};
    if (line.empty())
        return "コマンドにffmpegの行がないため、書き替えられません...";
    const std::string option = "「" + shownOption(line, index) + "」";
    // Getting here with index 6 or above means the line lacks both the option and the placeholder;
    // for the lower ones the missing option alone is the reason.
    if (index >= 6)
        return "このffmpegの行には入力ファイル（\"<%InputFile%>\"）がないため、" + option +
               "を加えられません...";
    const Option &o = kOptions[static_cast<std::size_t>(index)];
    const std::string also = o.alias ? "（" + fw::Trim(o.alias) + "）" : std::string();
    return "このffmpegの行には" + option + also + "がないため、書き替えられません...";
}

bool WellFormed(int index, std::string_view value) {
    // Tested ahead of the switch so that it binds every option, including those whose form is left
    // to ffmpeg's parsers.
    if (!oneWord(value))
        return false;
    switch (index) {
    case 0:
    case 3:
        // "1.5M" passes; "0k" has the right form but fails the second test.
        return withUnit(value, "kM", true) && aboveZero(value);
    case 1:
        return ffmpegdialect::TakesVideoRate(value);
    case 2:
        return ffmpegdialect::TakesVideoSize(value);
    case 4:
        return wholeNumber(value) && aboveZero(value);
    case 5:
        return value == "1" || value == "2";
    case 6:
        return ffmpegdialect::TakesStartTime(value);
    case 7:
        return ffmpegdialect::TakesDuration(value);
    case 8:
        // Without fractions: "5000k" passes, "1.5M" does not, unlike for the data rates.
        return withUnit(value, "kMG", false) && aboveZero(value);
    default:
        return false;
    }
}

// These texts describe what WellFormed accepts, so a change to one calls for a change to the
// other. Index 8 is served by the default branch.
const char *ValueForm(int index) {
    switch (index) {
    case 0:
    case 3:
        return "128 や 128k のような数";
    case 1:
        return "15 や 29.97、30000/1001 のような数か、ntsc のような名前";
    case 2:
        return "320x240 のような「幅x高さ」か、qvga のような名前";
    case 4:
        return "44100 のような整数";
    case 5:
        return "1 か 2";
    case 6:
    case 7:
        return "10 や 1.5、90s のような秒数か、1:30 や 0:01:30 のような「時:分:秒」";
    default:
        return "5000 のような整数";
    }
}

std::optional<int> MalformedValueWritten(std::string_view line, const Values &old, const Values &now,
                                         const Ticks &ticked) {
    for (int i = 0; i < kCount; ++i) {
        const std::string &value = now[static_cast<std::size_t>(i)];
        // Empty values are passed over, so this check alone does not clear a line for Rewrite.
        if (!value.empty() && writes(line, i, old, ticked) && !WellFormed(i, value))
            return i;
    }
    return std::nullopt;
}

} // namespace FFmpegOptions

#include "foundation/MVidmori.h"

#include "foundation/OrlanLapperLog.h"
#include "foundation/OrlanLapperText.h"
#include "platform/framework/Text.h"

#include <cmath>
#include <filesystem>

namespace MVidmori {

void InstAppFile(const std::string &toolPath, const std::string &version) {
    APPName = OrlanLapper::ChangeFileExt(OrlanLapper::ExtractFileName(toolPath), "");
    OrlanLapper::writeLn(APPName + " for Clipmori Version " + version, "");
    OrlanLapper::writeLn("by Quorin Utilities...", "");
    OrlanLapper::writeLn(kMakerURL, "");
}

namespace {

// Decodes one character from the front of text: a plain byte, or "%" and up
// to two bytes read as a hexadecimal number.
char decodeOne(std::string_view &text) {
    const char c = text.front();
    text.remove_prefix(1);
    if (c != '%')
        return c;
    const std::string_view digits = text.substr(0, 2);
    text.remove_prefix(digits.size());
    return static_cast<char>(OrlanLapper::StrToIntDef("&h" + std::string(digits), 0) & 0xFF);
}

} // namespace

std::string URLDecode(const std::string &text) {
    std::string out;
    std::string_view rest = text;
    while (!rest.empty())
        out.push_back(decodeOne(rest));
    return out;
}

std::string URLDecodeLen(std::string &text, std::int32_t count) {
    std::string out;
    std::string_view rest = text;
    for (std::int32_t i = 0; i < count && !rest.empty(); ++i)
        out.push_back(decodeOne(rest));
    text = std::string(rest);
    return out;
}

void InitContainerAtoms() {
    ContainItem = {"moov", "trak", "edts", "mdia", "minf", "dinf", "stbl",
                   "mvex", "moof", "traf", "mfra", "skip", "udta", "drm "};
}

std::string InstInitFile(const std::string &ini, const std::string &toolPath) {
    if (ini.empty()) {
        // Only the file name's extension is replaced: a "." in a folder name
        // (an application folder such as "vidmori-1.0") must not cut the path.
        const std::size_t slash = toolPath.rfind('/');
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        return toolPath.substr(0, nameStart) + OrlanLapper::ChangeFileExt(toolPath.substr(nameStart), "ini");
    }
    // A drive letter, a leading backslash and (on this system) a leading "/"
    // make the path absolute.
    const bool absolute = (ini.size() >= 2 && ini[1] == ':') || ini.front() == '/' || ini.rfind(gYen, 0) == 0;
    if (absolute)
        return ini;
    std::string folder = OrlanLapper::ExtractFilePath(toolPath);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + ini;
}

double TimeStampToSecond(const std::string &text) {
    const std::string whole = fw::NthField(text, ".", 1);
    const std::string frac = fw::NthField(text, ".", 2);
    const double h = fw::Val(fw::NthField(whole, ":", 1));
    const double m = fw::Val(fw::NthField(whole, ":", 2));
    const double s = fw::Val(fw::NthField(whole, ":", 3));
    double seconds = std::trunc(h * 3600);
    seconds = std::trunc(seconds + m * 60);
    seconds = std::trunc(seconds + s);
    return seconds + fw::Val("0." + frac);
}

std::string SecondToTimeStamp(double x, bool keepFraction) {
    if (!std::isfinite(x))
        x = 0;
    double h = 0;
    if (x >= 3600) {
        h = std::floor(x / 3600);
        x -= h * 3600;
    }
    // From a whole minute on the minutes show (60 s is "1分00秒", not "60秒").
    double m = 0;
    if (x >= 60) {
        m = std::floor(x / 60);
        x -= m * 60;
    }
    if (!keepFraction)
        x = std::floor(x);
    if (h > 0)
        return fw::Format(h, "#") + "時間" + fw::Format(m, "00") + "分" + fw::Format(x, "00") + "秒";
    if (m > 0)
        return fw::Format(m, "#") + "分" + fw::Format(x, "00") + "秒";
    return fw::Str(x) + "秒";
}

bool EqualFile(const OrlanLapper::Item &a, const OrlanLapper::Item &b) {
    if (!a || !b || !a->Exists() || !b->Exists())
        return false;
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a->POSIXPath(), b->POSIXPath(), ec);
    return !ec && same;
}

std::string TextConvertTo(const std::string &text, fw::TextEncoding target) {
    const std::optional<fw::TextEncoding> guess = fw::GuessJapaneseEncoding(text);
    if (!guess || *guess == target)
        return text;
    if (*guess == fw::Encodings::ASCII && target.IsASCIICompatible())
        return text;
    const std::optional<fw::TextConverter> converter = fw::GetTextConverter(*guess, target);
    if (!converter)
        return text;
    std::optional<std::string> converted = converter->TryConvert(text);
    return converted ? std::move(*converted) : text;
}

std::string ToUTF8(const std::string &text) {
    return TextConvertTo(text, fw::Encodings::UTF8);
}

std::string ToSJIS(const std::string &text) {
    return TextConvertTo(text, fw::Encodings::ShiftJIS);
}

std::vector<std::string> ToUTF8All(std::vector<std::string> texts) {
    // A seven-bit text is plain ASCII unless it escapes to JIS X 0208.
    const auto settled = [](const std::string &t) {
        if (fw::IsASCII(t))
            return t.find("\x1B$B") == std::string::npos && t.find("\x1B$@") == std::string::npos;
        return fw::IsValidUTF8(t);
    };
    std::vector<std::size_t> rest;
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (settled(texts[i]))
            continue;
        if (!rest.empty())
            joined += '\n';
        joined += texts[i];
        rest.push_back(i);
    }
    if (rest.empty())
        return texts;
    // The guess reads the texts' first 256 KB, up to a text's end: plenty to
    // tell the encodings apart; a text the guess does not fit is read on its
    // own below.
    constexpr std::size_t kGuessBytes = 256 * 1024;
    std::string_view sample(joined);
    if (sample.size() > kGuessBytes)
        if (const std::size_t end = sample.rfind('\n', kGuessBytes); end != std::string_view::npos)
            sample = sample.substr(0, end);
    const std::optional<fw::TextEncoding> guess = fw::GuessJapaneseEncoding(sample);
    const std::optional<fw::TextConverter> converter =
        guess && *guess != fw::Encodings::UTF8 && *guess != fw::Encodings::ASCII
            ? fw::GetTextConverter(*guess, fw::Encodings::UTF8)
            : std::nullopt;
    // One pass over them all; the texts hold no line break, so the converted
    // text splits back at each one.
    if (converter)
        if (const std::optional<std::string> all = converter->TryConvert(joined)) {
            const std::vector<std::string> parts = fw::Split(*all, "\n");
            if (parts.size() == rest.size()) {
                for (std::size_t k = 0; k < rest.size(); ++k)
                    texts[rest[k]] = parts[k];
                return texts;
            }
        }
    // Some text does not read in the guessed encoding (or nothing could be
    // guessed): each with the same converter, and what that cannot read on
    // its own, as ToUTF8 does.
    for (std::size_t i : rest) {
        std::optional<std::string> one = converter ? converter->TryConvert(texts[i]) : std::nullopt;
        texts[i] = one ? std::move(*one) : ToUTF8(texts[i]);
    }
    return texts;
}

} // namespace MVidmori

#include "settingsui/logic/FFmpegOptions.h"

#include "platform/framework/Text.h"

namespace FFmpegOptions {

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
    if (i <= 5)
        return has(line, lit + old[static_cast<std::size_t>(i)]) && has(line, lit);
    return has(line, lit) || has(line, kInputLiteral);
}
} // namespace

std::string PickupTagData(std::string_view line, std::string_view option) {
    const std::size_t at = line.find(option);
    if (option.empty() || at == std::string_view::npos)
        return {};
    const std::string_view rest = line.substr(at + option.size());
    return std::string(rest.substr(0, rest.find(' ')));
}

std::optional<std::string> FindFFmpegLine(std::string_view text) {
    std::optional<std::string> found;
    for (const std::string &line : fw::Split(text, fw::EndOfLine))
        if (!line.empty() && fw::InStr(line, kMarker) > 0)
            found = line;
    return found;
}

std::string LiteralIn(std::string_view line, int index) {
    const Option &o = kOptions[static_cast<std::size_t>(index)];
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
        const std::string lit = LiteralIn(out, i);
        if (has(out, lit))
            out = fw::ReplaceB(out, lit + old[k], lit + now[k]);
    }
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
    for (int i = 0; i < kCount; ++i)
        if (now[static_cast<std::size_t>(i)].empty() && writes(line, i, old, ticked))
            return i;
    return std::nullopt;
}

} // namespace FFmpegOptions

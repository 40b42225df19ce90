#include "download/CurlCmdLine.h"

#include "platform/framework/Text.h"
#include "platform/framework/TextEncoding.h"

namespace download {

namespace {

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

} // namespace

std::string ShellWord(const std::string &text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\"'\"'";
        else
            out += c;
    }
    return out + "'";
}

std::string CleanAddress(const std::string &url) {
    std::string out;
    for (const char c : url)
        if (!isControl(c))
            out += c;
    return out;
}

CurlCmdLine MakeCurlCmdLine(const CurlLineInput &in) {
    CurlCmdLine result;
    // --globoff: "{a,b}" and "[1-9]" in an address are characters of the
    // address, never a pattern that makes curl fetch many files into one.
    std::string line = "\"curl --fail --globoff ";
    if (in.useProxy) {
        if (in.needPassword && !in.user.empty() && !in.password.empty()) {
            // One asterisk per character of the password, as the user sees it typed.
            std::size_t characters = 0;
            for (const char c : in.password)
                if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                    ++characters;
            const std::string shown = in.user + ":" + std::string(characters, '*');
            line += "-U " + ShellWord(shown) + " ";
            result.credentials[shown] = in.user + ":" + in.password;
        }
        line += "-x " + ShellWord(in.proxyServer + ":" + in.proxyPort) + " ";
    } else {
        // Nor any proxy the environment names.
        line += "--noproxy '*' ";
    }
    line += "-o \"<%InputFile%>\" --url " + ShellWord(CleanAddress(in.url)) + "\"";
    result.line = std::move(line);
    return result;
}

std::map<std::string, std::string> CredentialsStillShown(const std::string &line, const CurlCmdLine &built) {
    std::map<std::string, std::string> kept;
    for (const auto &[shown, real] : built.credentials)
        if (line.find("-U " + ShellWord(shown) + " ") != std::string::npos)
            kept[shown] = real;
    return kept;
}

namespace {

// The percent escapes of a name decoded; none when an escape decodes to
// something no plain name holds ("/", a control character) or the result is
// not UTF-8.
std::optional<std::string> percentDecodedName(const std::string &text) {
    auto out = fw::PercentDecoded(text);
    if (!out || out->find('/') != std::string::npos || !fw::IsValidUTF8(*out))
        return std::nullopt;
    return out;
}

} // namespace

std::string SaveNameOf(const std::string &url) {
    const auto slash = url.rfind('/');
    const std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
    // The path segment is shown with its escapes decoded ("%E3%82%A6" as
    // "ウ"); a query or fragment after it stays as written.
    const auto end = last.find_first_of("?#");
    const std::string segment = last.substr(0, end);
    const std::string rest = end == std::string::npos ? std::string() : last.substr(end);
    return percentDecodedName(segment).value_or(segment) + rest;
}

std::optional<std::string> SaveNameProblem(const std::string &name) {
    if (name.empty())
        return "保存名がありません。";
    // "." and "..", and a name that would make a hidden file: a link file
    // must not be able to write ~/.profile or ~/.bashrc.
    if (name.front() == '.')
        return "「.」で始まる名前（「.」「..」を含む）は保存名に使えません。";
    if (name.find('/') != std::string::npos)
        return "保存名に「/」は使えません。";
    for (const char c : name)
        if (isControl(c))
            return "保存名に制御文字は使えません。";
    if (name.size() > 255)
        return "保存名が長すぎます（255バイトまで）。";
    return std::nullopt;
}

} // namespace download

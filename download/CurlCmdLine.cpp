#include "download/CurlCmdLine.h"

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
    std::string line = "\"curl --fail ";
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

std::string SaveNameOf(const std::string &url) {
    const auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::optional<std::string> SaveNameProblem(const std::string &name) {
    if (name.empty())
        return "保存名がありません。";
    if (name == "." || name == "..")
        return "「.」と「..」は保存名に使えません。";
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

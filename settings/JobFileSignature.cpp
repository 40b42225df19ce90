/*
 * Signs job file content and checks signed files with one key, which both paths fetch through
 * signingKey. Without a key, signing gives no line and checking answers false.
 */
#include "settings/JobFileSignature.h"

#include "platform/framework/Signing.h"
#include "settings/SettingsFiles.h"

namespace settings {

namespace {

constexpr std::string_view kPrefix = "Signature=hmac-sha256:";
constexpr std::size_t kKeyBytes = 32;

std::optional<std::string> signingKey() {
    const OrlanLapper::Item folder = PreferencesFolder({"Vidmori"});
    if (!folder)
        return std::nullopt;
    return fw::PrivateKeyFile(folder->Child("JobFileKey").POSIXPath(), kKeyBytes);
}

} // namespace

std::optional<std::string> JobFileSignatureLine(std::string_view content) {
    const auto key = signingKey();
    if (!key)
        return std::nullopt;
    return std::string(kPrefix) + fw::HmacSha256Hex(*key, content);
}

bool IsSignedJobFile(std::string_view bytes) {
    if (bytes.empty() || bytes.back() != '\n')
        return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 1);
    // In "A=1\nSignature=...\n" the last LF of body is at 3, so lineStart is 4 and the HMAC covers
    // "A=1\n", its LF included, just as when signing. A file of one line starts at 0.
    const std::size_t lineStart = body.rfind('\n') == std::string_view::npos ? 0 : body.rfind('\n') + 1;
    const std::string_view last = body.substr(lineStart);
    if (!last.starts_with(kPrefix))
        return false;
    const auto key = signingKey();
    if (!key)
        return false;
    const std::string expected = fw::HmacSha256Hex(*key, bytes.substr(0, lineStart));
    return fw::ConstantTimeEquals(last.substr(kPrefix.size()), expected);
}

} // namespace settings

#include "platform/desktop/OpenURL.h"

#include <cstdlib>

#include <QFile>
#include <QProcess>
#include <QStringList>

#include "platform/desktop/Backend.h"
#include "platform/framework/Text.h"

namespace desktop {

namespace {

Backend<UrlOpener, SystemUrlOpener> gUrlOpenerBackend;

} // namespace

UrlOpener &urlOpener() {
    return gUrlOpenerBackend.Get();
}

void setUrlOpener(std::shared_ptr<UrlOpener> backend) {
    gUrlOpenerBackend.Set(std::move(backend));
}

std::string URLSetting(const char *variable, const std::string &builtIn) {
    const char *value = std::getenv(variable);
    if (value && IsOpenableURL(value))
        return value;
    return builtIn;
}

bool IsOpenableURL(const std::string &url) {
    std::size_t schemeLength = 0;
    for (const char *scheme : {"http://", "https://", "file://"}) {
        if (fw::StartsWithText(url, scheme)) {
            schemeLength = std::char_traits<char>::length(scheme);
            break;
        }
    }
    if (schemeLength == 0 || url.size() == schemeLength)
        return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

std::string FileURL(const std::string &path) {
    if (path.empty() || path.front() != '/')
        return {};
    static const char *const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0f];
        }
    }
    return url;
}

SystemUrlOpener::SystemUrlOpener(std::vector<std::string> opener) : opener_(std::move(opener)) {}

bool SystemUrlOpener::OpenURL(const std::string &url) {
    if (opener_.empty() || !IsOpenableURL(url))
        return false;
    QStringList arguments;
    for (std::size_t i = 1; i < opener_.size(); ++i)
        arguments << QFile::decodeName(QByteArray::fromStdString(opener_[i]));
    arguments << QString::fromStdString(url);
    return QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(opener_.front())), arguments);
}

} // namespace desktop

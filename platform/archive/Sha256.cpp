/*
 * Wraps Qt's SHA-256 behind a private Impl, so the header needs no Qt, and compares sums after
 * bringing both texts to one form.
 */
#include "platform/archive/Sha256.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cctype>

#include "platform/framework/Text.h"

namespace archive {

struct Sha256::Impl {
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
Sha256::~Sha256() = default;

void Sha256::Add(std::string_view data) {
    impl_->hash.addData(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())));
}

std::string Sha256::HexDigest() const {
    return impl_->hash.result().toHex().toStdString();
}

namespace {
std::string normalized(const std::string &text) {
    const auto begin =
        std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    // For text of blanks only, the search from the back ends at the start and the one from the
    // front at the end, so begin lies after end; the check below turns that into an empty string.
    const auto end =
        std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    std::string out = begin < end ? std::string(begin, end) : std::string();
    return fw::Lowercase(out);
}
} // namespace

bool Sha256::IsWellFormed(const std::string &text) {
    const std::string t = normalized(text);
    return t.size() == 64 &&
           std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isxdigit(c); });
}

bool Sha256::Matches(const std::string &pinned, const std::string &digest) {
    // The form check keeps an empty pinned sum from matching an empty digest.
    return IsWellFormed(pinned) && normalized(pinned) == normalized(digest);
}

} // namespace archive

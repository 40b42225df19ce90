#pragma once
// Message authentication for files the program writes and later trusts: an
// HMAC-SHA-256 with a secret key that only the user can read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// HMAC-SHA-256 of data under key, as 64 lower-case hexadecimal digits.
std::string HmacSha256Hex(std::string_view key, std::string_view data);

// Compares two texts in a time that does not depend on where they differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// The secret key kept in the file at path. A missing file is made first: size
// random bytes, created exclusively with mode 0600 (a link or another file put
// there in between is never followed or overwritten). An existing file is used
// only when it is a regular file (not a link) owned by the user, with no access
// for group or others, of exactly size bytes. None when the key cannot be made
// or the file fails a check; the file is then left as it is.
std::optional<std::string> PrivateKeyFile(const std::string &path, std::size_t size);

} // namespace fw

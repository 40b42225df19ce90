#pragma once
// The signature of the job files the program writes itself.
//
// A signed job file ends in one more line, "Signature=hmac-sha256:" and the
// HMAC-SHA-256 (hexadecimal) of every byte before that line, under the user's
// own key. Readers of the format ignore the key "Signature" as they ignore any
// key they do not know, so the keys before it keep their order and meaning. A
// file is signed only when that line is its last and matches all of the rest:
// any change to the file, or a line after the signature, unsigns it.
//
// The key is "JobFileKey" in <Preferences>/Quorin Utilities/Vidmori: 32 random
// bytes, made on first use, mode 0600, used only while it is the user's own
// file that nobody else can read.
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The signature line (without its line end) for content: the bytes of the lines
// before it, each with its LF. None when the key cannot be had.
std::optional<std::string> JobFileSignatureLine(std::string_view content);

// Whether bytes are a job file that the program signed with this user's key.
bool IsSignedJobFile(std::string_view bytes);

} // namespace settings

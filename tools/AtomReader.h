#pragma once
// Bounded reading of MP4/3GPP atoms from the tools' streams. Every header, size
// form and field is checked against the enclosing region and the bytes at hand
// before it is used; nothing is allocated for a size that has not been checked.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/atoms/AtomHeader.h"
#include "platform/framework/BinaryStream.h"

namespace tools {

// A failure a tool foresees; its message is the log line that reports it.
class ToolFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bounded header reader and the big-endian fields live below the tools, shared
// with the movie toolbox and the title tool.
using mp4::AppendU16;
using mp4::AppendU32;
using mp4::AppendU64;
using mp4::AtomHeader;
using mp4::HeaderStatus;
using mp4::PayloadView;
using mp4::StoreU32;
using mp4::StoreU64;

// Atom types and container paths compare without regard to ASCII letter case.
bool SameText(std::string_view a, std::string_view b);

// A whole atom: its 32-bit size in front of its type and payload.
std::string WithSize(const std::string &typeAndPayload);

// Reads the atom header at pos of the region that ends at end (see
// platform/atoms/AtomHeader.h). A short read inside the region (the file
// shrank) throws ToolFailure.
HeaderStatus ReadAtomHeader(fw::BinaryStream &in, std::int64_t pos, std::int64_t end, AtomHeader &header);

// Exactly count bytes at pos; a short read throws ToolFailure.
std::string ReadExactly(fw::BinaryStream &in, std::int64_t pos, std::uint64_t count);

// The log line for an input that ends before its atoms do.
extern const char *const kTruncatedInputMessage;

} // namespace tools

/*
 * Reads exact byte runs and atom headers from a tool's stream, and puts sizes in front of atoms
 * built in memory. ReadAtomHeader passes ReadExactly to the shared parser in mp4, so a header cut
 * short raises the same ToolFailure as a short payload.
 */
#include "tools/AtomReader.h"

#include "platform/framework/AsciiCase.h"

namespace tools {

const char *const kTruncatedInputMessage = "A>入力ファイルが途中で切れています。";

bool SameText(std::string_view a, std::string_view b) {
    return fw::EqualsIgnoringCase(a, b);
}

std::string WithSize(const std::string &typeAndPayload) {
    std::string atom;
    // The size counts its own four bytes: 24 bytes of type and payload give 28.
    AppendU32(atom, static_cast<std::uint32_t>(typeAndPayload.size() + 4));
    return atom + typeAndPayload;
}

std::string ReadExactly(fw::BinaryStream &in, std::int64_t pos, std::uint64_t count) {
    in.SetPosition(static_cast<std::uint64_t>(pos));
    std::string bytes = in.Read(static_cast<std::size_t>(count));
    if (bytes.size() != count)
        throw ToolFailure(kTruncatedInputMessage);
    return bytes;
}

HeaderStatus ReadAtomHeader(fw::BinaryStream &in, std::int64_t pos, std::int64_t end, AtomHeader &header) {
    const auto exactly = [&in](std::int64_t at, std::size_t count) { return ReadExactly(in, at, count); };
    return mp4::ReadAtomHeader(exactly, pos, end, header);
}

} // namespace tools

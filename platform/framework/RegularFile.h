#pragma once
// Reading a document that comes from outside: only a regular file (links
// followed) of at most a given size is read, and opening it never blocks (a
// FIFO or a device named like a document is refused at once).
#include <cstdint>
#include <optional>
#include <string>

namespace fw {

// Job, preset, tool and link files are a few kilobytes; anything bigger than
// this is not one of them.
inline constexpr std::uint64_t kMaxDocumentBytes = 16u << 20;

enum class FileRefusal {
    None,       // readable
    Missing,    // no such file, or it cannot be opened
    NotRegular, // a folder, FIFO, socket or device
    TooLarge,   // more than the limit
    ReadError,  // reading failed part-way
};

struct RegularFileBytes {
    std::optional<std::string> Bytes; // set when Refusal is None
    FileRefusal Refusal = FileRefusal::Missing;
};

// Why the file at path would not be read (None when it would), without reading it.
FileRefusal CheckRegularFile(const std::string &path, std::uint64_t maxBytes);
// The whole file when it is a regular file of at most maxBytes; a file that grows
// past the limit while it is read is refused too.
RegularFileBytes ReadRegularFile(const std::string &path, std::uint64_t maxBytes);
// A short Japanese phrase for the log: why a file was not read.
std::string FileRefusalText(FileRefusal refusal);

} // namespace fw

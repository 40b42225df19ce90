#pragma once
// Copying file data, the one way the program does it: shared extents where
// the file system clones files, else a copy inside the kernel, else reads and
// writes. The data never passes through the program where the system can
// spare it.
#include <cstdint>
#include <sys/types.h>

namespace fw {

// Copies the whole of in into out, a file just made and still empty, both
// open at their start: a clone (FICLONE) where the file system shares
// extents, else copy_file_range, and reads and writes for what the kernel
// cannot copy between the two (another file system, an old kernel) and for
// what the source grew by meanwhile. 0, or the errno value of what failed.
[[nodiscard]] int CopyFileData(int in, int out);

// Up to count bytes from in to out inside the kernel (copy_file_range): from
// *inPos to *outPos, both moved on, or from and to the files' own positions
// where they are null. Returns how many bytes were copied; fewer than count at
// the source's end (error 0) or where the copy failed or cannot be made
// between these files (error: its errno value).
std::uint64_t CopyInKernel(int in, off_t *inPos, int out, off_t *outPos, std::uint64_t count, int &error);

} // namespace fw

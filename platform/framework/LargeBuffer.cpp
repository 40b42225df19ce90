#include "platform/framework/LargeBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace fw {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

} // namespace

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    // Below a huge page the extra alignment would only waste address space.
    const std::size_t align = size >= kHugePage ? kHugePage : 1;
    if (size > SIZE_MAX / 2)
        throw std::bad_alloc();
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
    mappingSize_ = rounded + align - 1;
    mapping_ = ::mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
    data_ = reinterpret_cast<char *>((start + align - 1) / align * align);
    // Only advice: where the system has no huge pages the buffer works as any.
    if (align == kHugePage)
        ::madvise(data_, rounded, MADV_HUGEPAGE);
}

LargeBuffer::~LargeBuffer() {
    if (mapping_)
        ::munmap(mapping_, mappingSize_);
}

} // namespace fw

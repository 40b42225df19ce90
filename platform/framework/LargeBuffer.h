#pragma once
// Memory for one large read, such as a movie record of some megabytes. Taken
// from the system on its own, lined up on 2 MiB with huge pages asked for, so
// that filling it costs a handful of page faults rather than one for every
// 4 KiB (on a virtual machine each of those can cost tens of microseconds:
// some 50 ms for a 10 MB record). Its bytes start as zeros and it keeps its
// size.
#include <cstddef>
#include <span>
#include <string_view>

namespace fw {

class LargeBuffer {
public:
    // Throws std::bad_alloc when the system has no room.
    explicit LargeBuffer(std::size_t size);
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer &) = delete;
    LargeBuffer &operator=(const LargeBuffer &) = delete;

    char *data() { return data_; }
    const char *data() const { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }
    std::span<char> bytes() { return {data_, size_}; }

private:
    void *mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    char *data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace fw

/*
 * Lets the templated reader work on bytes in memory; it compares pos with the region's end before
 * reading, so substr never starts outside.
 */
#include "platform/atoms/AtomHeader.h"

namespace mp4 {

HeaderStatus ReadAtomHeader(std::string_view region, std::size_t pos, AtomHeader &header) {
    const auto inMemory = [region](std::int64_t offset, std::size_t count) {
        return std::string(region.substr(static_cast<std::size_t>(offset), count));
    };
    return ReadAtomHeader(inMemory, static_cast<std::int64_t>(pos), static_cast<std::int64_t>(region.size()),
                          header);
}

} // namespace mp4

#include "platform/quicktime/AtomBytes.h"

#include "platform/quicktime/ReadOnlyFile.h"

namespace qt::atoms {

std::optional<Header> parseHeader(std::string_view bytes, std::uint64_t left) {
    const auto inBytes = [bytes](std::int64_t offset, std::size_t count) {
        const auto at = static_cast<std::size_t>(offset);
        return at < bytes.size() ? std::string(bytes.substr(at, count)) : std::string();
    };
    return readHeader(inBytes, 0, left);
}

std::optional<std::string_view> findChild(std::string_view region, FourCharCode type) {
    std::optional<std::string_view> found;
    forEachChild(region, [&](FourCharCode t, std::string_view payload) {
        if (t == type)
            found = payload;
        return !found;
    });
    return found;
}

std::vector<FileAtom> topLevelAtoms(const ReadOnlyFile &file, bool &complete, std::size_t maxAtoms) {
    std::vector<FileAtom> list;
    const std::int64_t end = file.Size();
    const auto fromFile = [&file](std::int64_t offset, std::size_t count) {
        std::string bytes(count, '\0');
        if (!file.ReadFully(offset, bytes.data(), count))
            bytes.clear();
        return bytes;
    };
    std::int64_t pos = 0;
    complete = false;
    while (list.size() < maxAtoms) {
        mp4::AtomHeader h;
        const mp4::HeaderStatus status = mp4::ReadAtomHeader(fromFile, pos, end, h);
        if (status == mp4::HeaderStatus::RegionEnd) {
            complete = true;
            break;
        }
        if (status != mp4::HeaderStatus::Ok)
            break;
        // A size of 0 runs to the end of the file.
        list.push_back({mp4::TypeCode(h), static_cast<std::uint64_t>(pos), h.HeaderLength, h.Size});
        pos = h.End();
    }
    return list;
}

} // namespace qt::atoms

#include "platform/quicktime/AtomBytes.h"

#include "platform/quicktime/ReadOnlyFile.h"

namespace qt::atoms {

std::optional<Header> parseHeader(std::string_view bytes, std::uint64_t left) {
    if (left < 8 || bytes.size() < 8)
        return std::nullopt;
    Header h;
    h.size = be32(bytes, 0);
    h.type = be32(bytes, 4);
    if (h.size == 1) {
        if (left < 16 || bytes.size() < 16)
            return std::nullopt;
        h.size = be64(bytes, 8);
        h.headerSize = 16;
    }
    if (h.size < h.headerSize || h.size > left)
        return std::nullopt;
    return h;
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
    const std::uint64_t end = static_cast<std::uint64_t>(file.Size());
    std::uint64_t pos = 0;
    complete = false;
    while (list.size() < maxAtoms) {
        if (pos == end) {
            complete = true;
            break;
        }
        if (end - pos < 8)
            break;
        char head[16];
        const std::size_t want = end - pos >= 16 ? 16 : 8;
        if (!file.ReadFully(static_cast<std::int64_t>(pos), head, want))
            break;
        std::string_view bytes(head, want);
        FileAtom atom;
        atom.offset = pos;
        atom.type = be32(bytes, 4);
        std::uint64_t size = be32(bytes, 0);
        if (size == 0) {
            size = end - pos; // runs to the end of the file
        } else if (size == 1) {
            if (want < 16)
                break;
            size = be64(bytes, 8);
            atom.headerSize = 16;
        }
        if (size < atom.headerSize || size > end - pos)
            break;
        atom.size = size;
        list.push_back(atom);
        pos += size;
    }
    return list;
}

} // namespace qt::atoms

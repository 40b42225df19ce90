/*
 * Collects a movie's metadata records from a file or from bytes in memory, both read through the
 * same small Source interface. The walk goes over the top-level atoms to the first moov, then
 * loads its udta and meta children whole and parses them in memory. Inside them, item lists,
 * classic text and 3GPP asset atoms each have a parser, and all of these append to one Collector.
 * The Collector caps the count and size of records, and the walks stop once it is full. What is
 * malformed or too large is mostly skipped, so the records found before it are still returned.
 */
#include "platform/quicktime/UserDataAtoms.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "platform/quicktime/AtomBytes.h"
#include "platform/quicktime/ReadOnlyFile.h"

namespace qt {

namespace {

// Bounds the header reads spent looking for moov in a file made of very many tiny atoms.
constexpr std::size_t kMaxTopLevelAtoms = 1 << 16;

using atoms::be16;
using atoms::be32;
using atoms::forEachChild;
using atoms::Header;

// A packed ISO 639-2 code (three 5-bit letters); empty for "und" and non-letters.
std::string isoLanguage(std::uint32_t packed) {
    // The first letter is in the highest bits: 0x15C7 splits into 5, 14 and 7, and adding 0x60 to
    // each gives "eng". A value of 0 or above 26 is no letter and voids the whole code.
    std::string code;
    for (int shift = 10; shift >= 0; shift -= 5) {
        const std::uint32_t letter = ((packed >> shift) & 0x1F) + 0x60;
        if (letter < 'a' || letter > 'z')
            return {};
        code += static_cast<char>(letter);
    }
    return code == "und" ? std::string() : code;
}

// A Mac language code; only the two the program's users meet are named.
std::string macLanguage(std::uint32_t code) {
    switch (code) {
    case 0:
        return "eng";
    case 11:
        return "jpn";
    default:
        return {};
    }
}

// A packed ISO code has a first letter of at least 1 in bits 10 to 14, so it is never below 0x400.
// 0x7FFF would unpack to three values of 31, which are not letters, so it cannot clash with one
// either.
bool isMacLanguage(std::uint32_t code) {
    return code < 0x400 || code == 0x7FFF;
}

bool startsWithBom16(std::string_view text) {
    return text.size() >= 2 &&
           ((text[0] == '\xFE' && text[1] == '\xFF') || (text[0] == '\xFF' && text[1] == '\xFE'));
}

std::string_view stripTrailingNuls(std::string_view text) {
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    return text;
}

// Gathers the records in the order they are found. Callers test full() to end their walks early;
// add() tests it again, so a caller that does not check cannot exceed the cap. A value over
// kMaxValueBytes is dropped whole, never cut.
class Collector {
public:
    bool full() const { return records_.size() >= kMaxItems; }
    void add(FourCharCode keyFormat, std::string key, std::int32_t type, std::string_view value,
             std::string locale = {}) {
        if (full() || value.size() > kMaxValueBytes)
            return;
        records_.push_back({keyFormat, std::move(key), type, std::string(value), std::move(locale)});
    }
    std::vector<MetaDataRecord> &records() { return records_; }

private:
    std::vector<MetaDataRecord> records_;
};

// The "data" atoms of one list item: type indicator (the low 24 bits are the
// data type), locale, value.
void dataAtoms(FourCharCode keyFormat, const std::string &key, std::string_view item, Collector &out) {
    forEachChild(item, [&](FourCharCode type, std::string_view p) {
        // The value starts after 4 bytes of type and 4 of locale, so a payload of exactly 8 bytes
        // gives an empty value. An item with several data atoms gives one record for each, under
        // the same key.
        if (type == FourCC("data") && p.size() >= 8)
            out.add(keyFormat, key, static_cast<std::int32_t>(be32(p, 0) & 0xFFFFFF), p.substr(8));
        return !out.full();
    });
}

struct Key {
    FourCharCode nameSpace = 0;
    std::string name;
};

// Reads the key table that list items refer to by position. Each entry is a 32-bit size that
// counts its own 8-byte header, a namespace and a name: size 12 means a 4-byte name. A bad size
// ends the table, since the next entry cannot be found, but the keys before it keep their
// positions.
std::vector<Key> parseKeys(std::string_view p) {
    std::vector<Key> keys;
    if (p.size() < 8)
        return keys;
    const std::uint32_t count = be32(p, 4);
    std::size_t pos = 8;
    // pos never passes p.size(), so the unsigned subtraction cannot wrap, and a huge count ends
    // with the bytes.
    for (std::uint32_t i = 0; i < count && p.size() - pos >= 8; ++i) {
        const std::uint32_t size = be32(p, pos);
        if (size < 8 || size > p.size() - pos)
            break;
        keys.push_back({be32(p, pos + 4), std::string(p.substr(pos + 8, size - 8))});
        pos += size;
    }
    return keys;
}

void ilstAtom(std::string_view ilst, FourCharCode handler, const std::vector<Key> &keys, Collector &out) {
    // Decides how item types are read: as indexes into keys or as four-character codes. The
    // handler settles it when it is mdta or mdir; with any other handler, the presence of keys
    // does.
    const bool quickTimeKeys = handler == FourCC("mdta") || (handler != FourCC("mdir") && !keys.empty());
    forEachChild(ilst, [&](FourCharCode type, std::string_view item) {
        if (quickTimeKeys) {
            // Indexes count from 1, so type 1 is keys[0]; 0 or a number past the table has no key
            // and the item is skipped.
            if (type >= 1 && type <= keys.size()) {
                const Key &key = keys[type - 1];
                dataAtoms(key.nameSpace ? key.nameSpace : kKeyFormatQuickTime, key.name, item, out);
            }
        } else if (type == FourCC("----")) {
            // The name is looked for in a walk of its own, before the data atoms are read, so
            // their order within the item does not matter. Its text follows 4 bytes of version and
            // flags, and an item without a name is dropped.
            std::string name;
            forEachChild(item, [&](FourCharCode t, std::string_view p) {
                if (t == FourCC("name") && p.size() >= 4)
                    name = std::string(p.substr(4));
                return name.empty();
            });
            if (!name.empty())
                dataAtoms(kKeyFormatiTunesLong, name, item, out);
        } else {
            dataAtoms(kKeyFormatiTunesShort, FourCCBytes(type), item, out);
        }
        return !out.full();
    });
}

void metaAtom(std::string_view payload, Collector &out) {
    // A full atom (version and flags first), except in files that leave those out.
    const bool full = !(payload.size() >= 8 && payload.substr(4, 4) == "hdlr");
    if (full && payload.size() < 4)
        return;
    const std::string_view body = full ? payload.substr(4) : payload;
    FourCharCode handler = 0;
    std::vector<Key> keys;
    // The list is only remembered here and parsed after the walk, because hdlr and keys decide how
    // its items are read and may come after it. The first ilst is the one used.
    std::optional<std::string_view> ilst;
    forEachChild(body, [&](FourCharCode type, std::string_view p) {
        if (type == FourCC("hdlr") && p.size() >= 12)
            handler = be32(p, 8);
        else if (type == FourCC("keys"))
            keys = parseKeys(p);
        else if (type == FourCC("ilst") && !ilst)
            ilst = p;
        return true;
    });
    if (ilst)
        ilstAtom(*ilst, handler, keys, out);
}

// Classic user-data text: records of 16-bit length, 16-bit language, text.
void classicText(FourCharCode type, std::string_view payload, Collector &out) {
    const std::string key = FourCCBytes(type);
    // Some of these atoms hold a data atom, as list items do, instead of text records. Its type
    // then stands at byte 4, and 16 bytes are its header plus type and locale.
    if (payload.size() >= 16 && payload.substr(4, 4) == "data") {
        dataAtoms(kKeyFormatUserData, key, payload, out);
        return;
    }
    std::size_t pos = 0;
    // One atom may hold the same text in several languages, each becoming a record. The length
    // leaves out its 4-byte header, so a text of 5 bytes moves pos by 9; a length past the end
    // stops the loop.
    while (payload.size() - pos >= 4 && !out.full()) {
        const std::uint32_t length = be16(payload, pos);
        const std::uint32_t language = be16(payload, pos + 2);
        if (length > payload.size() - pos - 4)
            break;
        const std::string_view text = stripTrailingNuls(payload.substr(pos + 4, length));
        if (isMacLanguage(language))
            out.add(kKeyFormatUserData, key, kDataTypeMacEncodedText, text, macLanguage(language));
        else
            out.add(kKeyFormatUserData, key, startsWithBom16(text) ? kDataTypeUTF16BE : kDataTypeUTF8, text,
                    isoLanguage(language));
        pos += 4 + length;
    }
}

// The user-data key of a 3GPP asset atom ("\251" is the byte 0xA9, MacRoman's "©").
std::string userDataKey(FourCharCode assetType) {
    switch (assetType) {
    case FourCC("titl"):
        return "\251nam";
    case FourCC("perf"):
    case FourCC("auth"):
        return "\251ART";
    case FourCC("albm"):
        return "\251alb";
    case FourCC("gnre"):
        return "\251gen";
    case FourCC("yrrc"):
        return "\251day";
    case FourCC("dscp"):
        return "\251des";
    case FourCC("cprt"):
        return "\251cpy";
    default:
        return {};
    }
}

// A 3GPP asset atom: version and flags, then a language and a terminated string
// (UTF-8, or UTF-16 after a byte-order mark); yrrc holds a 16-bit year instead,
// and albm may end with a track number byte.
void assetAtom(FourCharCode type, std::string_view payload, Collector &out) {
    const std::string key = userDataKey(type);
    if (type == FourCC("yrrc")) {
        // The two year bytes are kept raw: 07 D8 is 2008. This atom has no language field, so no
        // locale is given.
        if (payload.size() >= 6)
            out.add(kKeyFormatUserData, key, kDataTypeUnsignedIntegerBE, payload.substr(4, 2));
        return;
    }
    if (payload.size() < 6)
        return;
    const std::string locale = isoLanguage(be16(payload, 4));
    const std::string_view rest = payload.substr(6);
    // end is where the text stops and after is where the byte following its terminator would be.
    // With no terminator both stay at the size, so the whole rest is text and no track number is
    // sought.
    std::size_t end = rest.size();
    std::size_t after = rest.size();
    std::int32_t dataType = kDataTypeUTF8;
    if (startsWithBom16(rest)) {
        dataType = kDataTypeUTF16BE;
        // Steps by whole 16-bit units past the mark, so that zero bytes from two neighbouring
        // characters are not taken for the terminator.
        for (std::size_t i = 2; i + 1 < rest.size(); i += 2) {
            if (rest[i] == '\0' && rest[i + 1] == '\0') {
                end = i;
                after = i + 2;
                break;
            }
        }
    } else if (const std::size_t nul = rest.find('\0'); nul != std::string_view::npos) {
        end = nul;
        after = nul + 1;
    }
    out.add(kKeyFormatUserData, key, dataType, rest.substr(0, end), locale);
    if (type == FourCC("albm") && after < rest.size() && rest[after] != '\0') {
        // The track number is put in the layout of a list's trkn value, with the number in the
        // fourth byte. For "Hits", a NUL and 7, end is 4, after is 5, and the value is 0 0 0 7 0 0
        // 0 0.
        const std::string trkn{'\0', '\0', '\0', rest[after], '\0', '\0', '\0', '\0'};
        out.add(kKeyFormatUserData, "trkn", kDataTypeBinary, trkn);
    }
}

bool isAssetAtom(FourCharCode type) {
    return !userDataKey(type).empty();
}

void udtaAtom(std::string_view payload, Collector &out) {
    const std::size_t first = out.records().size();
    // perf and auth both map to the artist key, and perf may come after auth, so the choice
    // between them waits until the walk is over.
    bool sawPerformer = false;
    std::vector<std::size_t> authors;
    forEachChild(payload, [&](FourCharCode type, std::string_view p) {
        if (type == FourCC("meta")) {
            metaAtom(p, out);
        } else if ((type >> 24) == 0xA9) {
            classicText(type, p, out);
        } else if (isAssetAtom(type)) {
            sawPerformer = sawPerformer || type == FourCC("perf");
            if (type == FourCC("auth"))
                authors.push_back(out.records().size());
            assetAtom(type, p, out);
        }
        return !out.full();
    });
    // The author names the artist only when no performer is given.
    if (sawPerformer) {
        for (const std::size_t i : authors)
            if (i >= first && i < out.records().size())
                out.records()[i].key = "\251aut";
    }
}

// Lets the same walk run over a file or a buffer. read() gives exactly length bytes or false;
// after false the contents of bytes are not to be used.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    virtual bool read(std::uint64_t offset, std::size_t length, std::string &bytes) const = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(const ReadOnlyFile &file) : file_(file) {}
    std::uint64_t size() const override { return static_cast<std::uint64_t>(file_.Size()); }
    bool read(std::uint64_t offset, std::size_t length, std::string &bytes) const override {
        bytes.resize(length);
        return file_.ReadFully(static_cast<std::int64_t>(offset), bytes.data(), length);
    }

private:
    const ReadOnlyFile &file_;
};

class MemorySource : public Source {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::size_t length, std::string &bytes) const override {
        // Subtracting after the first test avoids offset + length, which could overflow.
        if (offset > bytes_.size() || length > bytes_.size() - offset)
            return false;
        bytes.assign(bytes_.substr(static_cast<std::size_t>(offset), length));
        return true;
    }

private:
    std::string_view bytes_;
};

// The header of the atom at pos in [pos, end), read from the source.
std::optional<Header> headerAt(const Source &source, std::uint64_t pos, std::uint64_t end) {
    const auto fromSource = [&source](std::int64_t offset, std::size_t count) {
        std::string bytes;
        // A failed read is handed on as an empty string, as the callback has no other way to
        // report it.
        if (!source.read(static_cast<std::uint64_t>(offset), count, bytes))
            bytes.clear();
        return bytes;
    };
    return atoms::readHeader(fromSource, pos, end);
}

void moovAtom(const Source &source, std::uint64_t begin, std::uint64_t end, Collector &out) {
    std::uint64_t pos = begin;
    while (end - pos >= 8 && !out.full()) {
        const auto h = headerAt(source, pos, end);
        if (!h)
            return;
        const std::uint64_t payloadSize = h->size - h->headerSize;
        // A larger payload is stepped over without being loaded, and the atoms after it are still
        // read.
        if ((h->type == FourCC("udta") || h->type == FourCC("meta")) && payloadSize <= kMaxMetaAtomBytes) {
            std::string payload;
            if (!source.read(pos + h->headerSize, static_cast<std::size_t>(payloadSize), payload))
                return;
            if (h->type == FourCC("udta"))
                udtaAtom(payload, out);
            else
                metaAtom(payload, out);
        }
        pos += h->size;
    }
}

std::vector<MetaDataRecord> readFrom(const Source &source) {
    Collector out;
    const std::uint64_t end = source.size();
    std::uint64_t pos = 0;
    for (std::size_t n = 0; n < kMaxTopLevelAtoms && end - pos >= 8; ++n) {
        const auto h = headerAt(source, pos, end);
        if (!h)
            break;
        if (h->type == FourCC("moov")) {
            moovAtom(source, pos + h->headerSize, pos + h->size, out);
            // Only the first moov is read; nothing after it is looked at.
            break;
        }
        pos += h->size;
    }
    // records() returns a reference to a member, so without std::move the vector would be copied.
    return std::move(out.records());
}

} // namespace

std::vector<MetaDataRecord> ReadUserDataRecords(const std::string &path) {
    try {
        ReadOnlyFile file(path);
        if (!file.IsOpen())
            return {};
        return readFrom(FileSource(file));
    } catch (const std::bad_alloc &) {
        // Running out of memory gives no records at all, even if some had been collected.
        return {};
    }
}

std::vector<MetaDataRecord> ReadUserDataRecordsFromBytes(std::string_view file) {
    try {
        // The source only views the caller's bytes, which must outlive this call; the records own
        // copies.
        return readFrom(MemorySource(file));
    } catch (const std::bad_alloc &) {
        return {};
    }
}

} // namespace qt

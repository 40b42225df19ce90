/*
 * Reads, changes and writes settings files of section lines and key=value lines in Shift_JIS,
 * holding the decoded text as UTF-8. Read turns the lines into entries of mDir and keeps their
 * original bytes beside them; the lookups search that list, WriteString changes or adds entries,
 * and SaveAs writes the list out in order. An entry whose name and data are unchanged goes out
 * with its original bytes. The file's contents change only in SaveAs, which Free calls for an
 * object opened for writing.
 */
#include "foundation/TINIFile.h"

#include "platform/framework/Exceptions.h"
#include "platform/framework/RegularFile.h"
#include "platform/framework/Text.h"
#include "platform/framework/TextEncoding.h"
#include "platform/framework/TextStreams.h"

namespace {

// Shift_JIS lead bytes: the byte after one belongs to the same character, so
// "[", "]" and "=" are recognised only where a character starts (0x5B and 0x5D
// occur as second bytes, as in データ and ゾ).
bool isLeadByte(unsigned char c) {
    // The gap from 0xA0 to 0xDF holds the half-width katakana, which take one byte.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Byte offsets where the characters of a Shift_JIS line start.
template <typename Fn> void forEachCharacter(std::string_view line, Fn fn) {
    for (std::size_t i = 0; i < line.size();) {
        // A lead byte that ends the line counts as one byte, so the walk never runs past the end.
        const std::size_t n =
            (isLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) ? 2 : 1;
        fn(i, n);
        i += n;
    }
}

struct ParsedLine {
    bool section = false;
    std::string name;       // section name (bytes)
    std::string key, value; // entry (bytes)
};

ParsedLine parseLine(std::string_view line) {
    ParsedLine p;
    std::size_t firstEq = std::string_view::npos, secondEq = std::string_view::npos, lastStart = 0;
    forEachCharacter(line, [&](std::size_t i, std::size_t) {
        // Ends up at the start of the last character, so a "]" that is merely that character's
        // second byte does not close a section line.
        lastStart = i;
        if (line[i] == '=') {
            if (firstEq == std::string_view::npos)
                firstEq = i;
            else if (secondEq == std::string_view::npos)
                secondEq = i;
        }
    });
    // An "=" makes the line an entry whatever its brackets: "[a=b]" has the key "[a" and the value
    // "b]".
    if (firstEq == std::string_view::npos && !line.empty() && line.front() == '[' && line[lastStart] == ']') {
        p.section = true;
        forEachCharacter(line, [&](std::size_t i, std::size_t n) {
            if (n == 2 || (line[i] != '[' && line[i] != ']'))
                p.name.append(line.substr(i, n));
        });
        return p;
    }
    if (firstEq == std::string_view::npos) {
        p.key.assign(line);
        return p;
    }
    p.key.assign(line.substr(0, firstEq));
    // The value stops at a second "=": in "a=b=c" firstEq is 1 and secondEq is 3, so the value is
    // "b".
    const std::size_t valueEnd = secondEq == std::string_view::npos ? line.size() : secondEq;
    p.value.assign(line.substr(firstEq + 1, valueEnd - firstEq - 1));
    return p;
}

// Shift_JIS bytes to UTF-8; a byte that is no Shift_JIS becomes U+FFFD (the
// entry's own bytes are still written back while it is unchanged).
std::string decodeSJIS(std::string_view bytes) {
    return fw::TextConverter(fw::Encodings::ShiftJIS, fw::Encodings::UTF8).ConvertLenient(bytes).text;
}

// changed is set but never cleared, so one flag can gather the result of several calls. A CR LF
// pair becomes a single space.
std::string withoutLineBreaks(const std::string &s, bool &changed) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            changed = true;
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

} // namespace

TINIFile::TINIFile(const std::string &path) : mPath(path) {
    Read();
}

TINIFile::TINIFile(const std::string &path, bool forWrite) : mPath(path) {
    if (!forWrite) {
        Read();
        return;
    }
    // The old contents are not read; the list starts with the single entry below. Missing folders
    // are made now, the file itself only by SaveAs.
    mFile = OrlanLapper::QrnPathToFolderItem(path, true);
    mWrite = true;
    TINIFileDir first("0");
    first.mName = "childs";
    first.mData = "0";
    mDir.push_back(std::move(first));
}

void TINIFile::Read() {
    // Reading creates nothing: the path must name an existing file.
    mFile = OrlanLapper::QrnPathToFolderItem(mPath, false);
    if (!mFile || !mFile->Exists() || mFile->Directory())
        throw fw::NilObjectException("TINIFile: no file at " + mPath);
    // Only a regular file of a sensible size: a FIFO or device named like a
    // settings file would block or never end.
    fw::RegularFileBytes read = fw::ReadRegularFile(mFile->POSIXPath(), fw::kMaxDocumentBytes);
    if (!read.Bytes)
        throw fw::NilObjectException("TINIFile: cannot read " + mPath + ": " +
                                     fw::FileRefusalText(read.Refusal));
    std::unique_ptr<fw::TextInputStream> in =
        fw::TextInputStream::FromBytes(std::move(*read.Bytes), fw::Encodings::ShiftJIS);
    bool lineEndKnown = false;
    std::string rawSection; // the latest section line with its line end, until an entry takes it
    while (!in->IsEOF()) {
        const std::string raw = in->ReadLineBytes();
        const std::string &end = in->LastLineEnd();
        // The first line end found is the one used later for new lines, even if the file mixes
        // several kinds.
        if (!lineEndKnown && !end.empty()) {
            mLineEnd = end;
            lineEndKnown = true;
        }
        const ParsedLine p = parseLine(raw);
        if (p.section) {
            mDName = decodeSJIS(p.name);
            rawSection = raw + end;
            continue;
        }
        TINIFileDir entry(mDName);
        entry.mName = decodeSJIS(p.key);
        entry.mData = decodeSJIS(p.value);
        // The section line travels with the first entry after it, so SaveAs can repeat its bytes.
        // Moving it leaves rawSection with unspecified contents, hence the clear that follows.
        entry.mOrigin =
            TINIFileDir::Origin{entry.mName, entry.mData, raw, end, mDName, std::move(rawSection)};
        rawSection.clear();
        mDir.push_back(std::move(entry));
    }
    if (in->ReadFailed())
        throw fw::NilObjectException("TINIFile: cannot read " + mPath);
}

const TINIFileDir *TINIFile::Find(const std::string &section, const std::string &key) const {
    for (const TINIFileDir &d : mDir)
        if (fw::TextEquals(d.mDirPos, section) && fw::TextEquals(d.mName, key))
            return &d;
    return nullptr;
}

std::string TINIFile::ReadString(const std::string &section, const std::string &key,
                                 const std::string &defaultValue) const {
    const TINIFileDir *d = Find(section, key);
    return d ? d->mData : defaultValue;
}

std::int32_t TINIFile::ReadInteger(const std::string &section, const std::string &key,
                                   std::int32_t defaultValue) const {
    const TINIFileDir *d = Find(section, key);
    // The default stands in only for a missing entry, not for one whose text holds no number.
    return d ? fw::ValInt32(d->mData) : defaultValue;
}

bool TINIFile::ReadBool(const std::string &section, const std::string &key, bool defaultValue) const {
    const TINIFileDir *d = Find(section, key);
    if (!d)
        return defaultValue;
    // Any other text, the empty one included, is false; the default does not apply once the entry
    // exists.
    return fw::TextEquals(d->mData, "True") || d->mData == "1";
}

bool TINIFile::WriteString(const std::string &section, const std::string &key, const std::string &value) {
    // A line break would end the line early and start another entry.
    bool changed = false;
    const std::string s = withoutLineBreaks(section, changed);
    const std::string k = withoutLineBreaks(key, changed);
    const std::string v = withoutLineBreaks(value, changed);
    // The texts are stored whatever these checks find. The result is false when a line break was
    // replaced, when key or value holds an "=", at which parseLine would split, or when a text has
    // no Shift_JIS form.
    bool readsBack = !changed && v.find('=') == std::string::npos && k.find('=') == std::string::npos;
    readsBack = readsBack && fw::EncodeText(s, fw::Encodings::ShiftJIS) &&
                fw::EncodeText(k, fw::Encodings::ShiftJIS) && fw::EncodeText(v, fw::Encodings::ShiftJIS);
    for (TINIFileDir &d : mDir) {
        if (fw::TextEquals(d.mDirPos, s) && fw::TextEquals(d.mName, k)) {
            d.mData = v;
            return readsBack;
        }
    }
    TINIFileDir entry(s);
    entry.mName = k;
    entry.mData = v;
    SortInsertDir(std::move(entry));
    return readsBack;
}

bool TINIFile::WriteInteger(const std::string &section, const std::string &key, std::int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

void TINIFile::SortInsertDir(TINIFileDir entry) {
    for (auto it = mDir.begin(); it != mDir.end(); ++it) {
        if (fw::CompareText(it->mDirPos, entry.mDirPos) > 0) {
            // With sections A and C, a new entry for A lands after A's last one, and one for B
            // between the two. The loop must end here, since the insertion invalidates its
            // iterator.
            mDir.insert(it, std::move(entry));
            return;
        }
    }
    mDir.push_back(std::move(entry));
}

bool TINIFile::SaveAs() {
    if (!mFile)
        mFile = OrlanLapper::QrnPathToFolderItem(mPath, true);
    if (!mFile && AskForPath) {
        if (const std::optional<std::string> chosen = AskForPath("TINIFILE", "Untitled.ini"))
            mFile = OrlanLapper::QrnPathToFolderItem(*chosen, true);
    }
    if (!mFile)
        return false;
    // Starting from an empty section name means that entries read before the first section line
    // get no header.
    mDName.clear();
    std::unique_ptr<fw::TextOutputStream> out =
        fw::TextOutputStream::CreateReplacing(mFile->POSIXPath(), fw::Encodings::ShiftJIS);
    if (!out)
        return false;
    bool pendingLineEnd = false; // the previous line was the file's last and had none
    const auto put = [&](const std::string &bytes, const std::string &end) {
        // If the last line read had no line end and an entry now follows it, the end is supplied
        // here; if it stays last, none is added.
        if (pendingLineEnd)
            out->WriteBytes(mLineEnd);
        out->WriteBytes(bytes);
        out->WriteBytes(end);
        pendingLineEnd = end.empty();
    };
    for (const TINIFileDir &d : mDir) {
        const std::optional<TINIFileDir::Origin> &o = d.mOrigin;
        if (!fw::TextEquals(d.mDirPos, mDName)) {
            if (o && !o->rawSection.empty() && o->section == d.mDirPos) {
                put(o->rawSection, {});
                // rawSection already carries its own line end, so the next put must not add
                // another.
                pendingLineEnd = false;
            } else {
                const std::optional<std::string> name = fw::EncodeText(d.mDirPos, fw::Encodings::ShiftJIS);
                if (!name)
                    return false; // the stream is dropped uncommitted; the old file stays
                put("[" + *name + "]", mLineEnd);
            }
            mDName = d.mDirPos;
        }
        const std::string &end = o ? o->lineEnd : mLineEnd;
        // The original bytes also bring back what parseLine left out, such as the "=c" of "a=b=c";
        // once the data changes, that part is gone.
        if (o && o->name == d.mName && o->data == d.mData) {
            put(o->rawLine, end);
        } else {
            const std::optional<std::string> line =
                fw::EncodeText(d.mName + "=" + d.mData, fw::Encodings::ShiftJIS);
            if (!line)
                return false;
            put(*line, end);
        }
    }
    return out->Commit();
}

bool TINIFile::Free() {
    // Without mWrite nothing is saved and the result is still true, so changes made to a file
    // opened for reading need an explicit SaveAs.
    return mWrite ? SaveAs() : true;
}

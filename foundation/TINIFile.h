#pragma once
// The INI store: an INI file held as a list of entries (section, key, value) in
// file order. Files are Shift_JIS (CP932); in memory every text is UTF-8.
//
// Format: a section line holds no "=", begins with "[" and ends with "]"; its
// name is the line with every "[" and "]" removed. Every other line, empty ones
// included, is an entry of the current section: the key is the text before the
// first "=", the value the text between the first and the second "=". Nothing
// is trimmed and there are no comments. Lines may end in CR, LF or CRLF.
//
// A file read and saved unchanged keeps its bytes: each entry remembers the
// bytes and the line end it was read with and is written back with them while
// its key and value are unchanged.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/OrlanLapperPaths.h"

class TINIFileDir {
public:
    explicit TINIFileDir(std::string section = {}) : mDirPos(std::move(section)) {}

    std::string mDirPos; // section
    std::string mData;   // value
    std::string mName;   // key

private:
    friend class TINIFile;
    // How the entry was read, to write it back byte for byte while unchanged.
    struct Origin {
        std::string name, data; // mName and mData as read
        std::string rawLine;    // the line's bytes, without line end
        std::string lineEnd;    // "\r\n", "\n", "\r" or "" (last line)
        std::string section;    // mDirPos as read
        std::string rawSection; // the section line just before this entry, with its line end
    };
    std::optional<Origin> mOrigin;
};

class TINIFile {
public:
    // Reads the file at path (nothing is created). Throws fw::NilObjectException
    // when the path resolves to no file or the file cannot be read.
    explicit TINIFile(const std::string &path);
    // forWrite false: as TINIFile(path). forWrite true: an empty store for writing
    // to path (its parent folders are created; an unusable path leaves mFile none),
    // holding one entry: section "0", key "childs", value "0".
    TINIFile(const std::string &path, bool forWrite);

    // Sets the value of the first matching entry, else adds the entry with
    // SortInsertDir. A line break in the value is replaced by a blank. False when
    // the value will not read back as given: it held a line break, an "=" (the
    // reader stops a value there), or a character Shift_JIS cannot hold (SaveAs
    // will then refuse to write).
    bool WriteString(const std::string &section, const std::string &key, const std::string &value);
    // WriteString with the value in decimal.
    bool WriteInteger(const std::string &section, const std::string &key, std::int32_t value);
    std::string ReadString(const std::string &section, const std::string &key,
                           const std::string &defaultValue) const;
    // The number at the start of the value (0 when none), or defaultValue without a match.
    std::int32_t ReadInteger(const std::string &section, const std::string &key,
                             std::int32_t defaultValue) const;
    // True for a value "True" (any case) or "1", false for any other value, or
    // defaultValue without a match.
    bool ReadBool(const std::string &section, const std::string &key, bool defaultValue) const;

    // Places a new entry before the first entry whose section compares greater
    // (ASCII case ignored), else at the end.
    void SortInsertDir(TINIFileDir entry);
    // Writes the whole list to the file through a temporary file in the same
    // folder and a rename. When the path gives no item, AskForPath (if set) is
    // asked for one. False when nothing was written: no path, a character that
    // Shift_JIS cannot hold, or a write that failed (the old file is kept).
    bool SaveAs();
    // A store opened for writing saves itself (SaveAs); a store for reading does
    // nothing. True when nothing had to be written or the save succeeded.
    bool Free();

    // Asked by SaveAs when the path resolves to no item, with the file type
    // "TINIFILE" and the name "Untitled.ini"; answers a POSIX path or none.
    std::function<std::optional<std::string>(const std::string &fileType, const std::string &defaultName)>
        AskForPath;

    std::vector<TINIFileDir> mDir;
    OrlanLapper::Item mFile;
    std::string mPath;
    bool mWrite = false;

private:
    void Read();
    const TINIFileDir *Find(const std::string &section, const std::string &key) const;

    std::string mDName;
    std::string mLineEnd = "\n"; // line end for lines without one of their own
};

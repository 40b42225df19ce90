#pragma once
// The preset store: every preset file of the folder "default_setting", read
// into memory.
//
// A preset file is Shift_JIS text (CR, LF or CRLF line ends). Its header block
// runs up to the first line that begins "[Item" (letter case ignored); every
// such line opens the next item block, numbered 1, 2, ... in file order,
// whatever the rest of the line says. A key line starts with the key and "="
// (case ignored); the value is the rest of the line, untrimmed; the first line
// of a key in a block wins. Header keys: "Title=", "Description="; item keys:
// "Title=" and the command templates "Command0=", "Command1=", ...
//
// Texts are held as UTF-8, decoded from Shift_JIS (CP932) when the file is read;
// a byte sequence that is not Shift_JIS becomes U+FFFD.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/FolderItem.h"

// One block of a preset file.
class CTransData {
public:
    // d[0] is always present and empty and is never searched; the block's lines
    // follow from index 1 (for an item block, index 1 is its "[Item" line).
    std::vector<std::string> d{std::string()};

    // The first line (from index 1) that begins with prefix, case ignored, without
    // the prefix; empty when there is none.
    std::string FindData(const std::string &prefix) const;
    std::string Title() const;
    std::string Description() const;
    // The value of "Command<n>="; empty when the key is missing.
    std::string Command(std::int32_t n) const;
    // The number of consecutive non-empty commands from Command0.
    std::int32_t CountCommands() const;
    // Those commands, Command0 first. Both read the block once, however many
    // commands it holds.
    std::vector<std::string> Commands() const;

private:
    // Indexes into d of the lines of Command0, Command1, ... up to the first
    // missing or empty one (the first line of each key).
    std::vector<std::size_t> commandLines() const;
};

// One preset file.
class CTranscoding {
public:
    // tdi[0] is the header block, tdi[1..] the item blocks.
    std::vector<std::shared_ptr<CTransData>> tdi;
    // The file's own name (no folder); empty for a preset made in memory.
    std::string fName;

    // Reads a preset file. A missing or unreadable file (or one that is not a
    // regular file, or is larger than fw::kMaxDocumentBytes) gives an empty
    // header block and no items, so every question still has an answer.
    explicit CTranscoding(const std::optional<fw::FolderItem> &file);
    // A preset file's Shift_JIS bytes read already, under the file name name.
    static CTranscoding FromBytes(const std::string &name, std::string bytes);
    // A preset in memory: "Title=" + title ("Untitled" when empty) and
    // "Description=" + description; no items.
    CTranscoding(const std::string &title, const std::string &description);

    std::string Title() const;
    std::string Title(std::int32_t j) const;
    std::string Description() const;
    // The last index of tdi: the number of item blocks.
    std::int32_t CountItems() const;
    std::int32_t CountCommands(std::int32_t j) const;
    std::string Command(std::int32_t j, std::int32_t k) const;
    std::vector<std::string> Commands(std::int32_t j) const;

    // Block j; fw::OutOfBoundsException outside 0 ... CountItems().
    const CTransData &Block(std::int32_t j) const;

private:
    void parse(const std::string &name, std::string bytes);
};

// All preset files of one folder.
class CDefaultSetting {
public:
    // The preset files in the order of loading (names in byte order).
    std::vector<std::shared_ptr<CTranscoding>> tc;

    CDefaultSetting() = default;
    // Loads every item of folder whose name begins "Transcoding_" (case ignored),
    // whatever its extension. Folders and files that cannot be read are passed
    // over. No folder, or a missing one, gives an empty store.
    explicit CDefaultSetting(const std::optional<fw::FolderItem> &folder);

    // The last index of tc; -1 for an empty store.
    std::int32_t Count() const;
    std::string Title(std::int32_t i) const;
    std::string Title(std::int32_t i, std::int32_t j) const;
    std::string Description(std::int32_t i) const;
    std::int32_t CountItems(std::int32_t i) const;
    std::int32_t CountCommands(std::int32_t i, std::int32_t j) const;
    std::string Command(std::int32_t i, std::int32_t j, std::int32_t k) const;
    std::vector<std::string> Commands(std::int32_t i, std::int32_t j) const;

    // File i; fw::OutOfBoundsException outside 0 ... Count().
    const CTranscoding &File(std::int32_t i) const;
};

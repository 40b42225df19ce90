/*
 * Splits Shift_JIS preset text into blocks of lines and answers questions about them by index.
 * Loading runs from the folder constructor through the file constructor into parse, which fills
 * the blocks; after that, title and command queries go down from store to file to block and search
 * the stored lines anew, with nothing cached. File and Block hold the index checks, so a bad file
 * or block number throws, while a missing key just gives an empty string.
 */
#include "settings/CDefaultSetting.h"

#include "platform/framework/Exceptions.h"
#include "platform/framework/RegularFile.h"
#include "platform/framework/Text.h"
#include "platform/framework/TextStreams.h"

#include <string_view>

std::string CTransData::FindData(const std::string &prefix) const {
    for (std::size_t i = 1; i < d.size(); ++i)
        if (d[i].size() >= prefix.size() && fw::StartsWithText(d[i], prefix))
            return d[i].substr(prefix.size());
    return {};
}

std::string CTransData::Title() const {
    return FindData("Title=");
}

std::string CTransData::Description() const {
    return FindData("Description=");
}

// The "=" in the prefix keeps Command1 from matching a "Command10=" line. This looks up one number
// alone, so it can find a command after a gap, which Commands leaves out.
std::string CTransData::Command(std::int32_t n) const {
    return FindData("Command" + std::to_string(n) + "=");
}

namespace {

constexpr std::string_view kCommandKey = "Command";

// The length of the key "Command<n>=".
std::size_t commandKeyLength(std::size_t n) {
    // For n = 12, 7 letters, 2 digits and the "=" make 10, the offset where the value begins.
    return kCommandKey.size() + std::to_string(n).size() + 1;
}

} // namespace

std::vector<std::size_t> CTransData::commandLines() const {
    // One pass over the block: the first line of each key "Command<n>=", n in
    // decimal without leading zeros as Command(n) asks for it. A run from
    // Command0 holds fewer keys than the block has lines, so larger numbers
    // never count.
    std::vector<std::size_t> first(d.size(), 0);
    // In first, 0 means no line seen yet; that works because d[0] is never a key line.
    for (std::size_t i = 1; i < d.size(); ++i) {
        const std::string &line = d[i];
        if (line.size() < kCommandKey.size() + 2 || !fw::StartsWithText(line, kCommandKey))
            continue;
        const std::size_t digitsFrom = kCommandKey.size();
        std::size_t at = digitsFrom;
        std::size_t n = 0;
        // Stopping once n reaches the line count keeps a long digit string from overflowing: in a
        // block of 20 lines, "Command12345=" stops at n = 123 and is refused below.
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && n < d.size())
            n = n * 10 + static_cast<std::size_t>(line[at++] - '0');
        const std::size_t digits = at - digitsFrom;
        // Refusing leading zeros also keeps commandKeyLength right, which counts the digits of n
        // and not those in the line.
        if (digits == 0 || n >= d.size() || (digits > 1 && line[digitsFrom] == '0') || at >= line.size() ||
            line[at] != '=')
            continue;
        if (first[n] == 0)
            first[n] = i;
    }
    std::vector<std::size_t> lines;
    // Keys 0, 1 and 3 give two lines, as first[2] is still 0. File order does not matter: the
    // result is in number order.
    for (std::size_t n = 0; n < first.size() && first[n] != 0; ++n) {
        if (d[first[n]].size() == commandKeyLength(n))
            break; // an empty command ends the run
        lines.push_back(first[n]);
    }
    return lines;
}

std::int32_t CTransData::CountCommands() const {
    return static_cast<std::int32_t>(commandLines().size());
}

std::vector<std::string> CTransData::Commands() const {
    const std::vector<std::size_t> lines = commandLines();
    std::vector<std::string> commands;
    commands.reserve(lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n)
        commands.push_back(d[lines[n]].substr(commandKeyLength(n)));
    return commands;
}

CTranscoding::CTranscoding(const std::optional<fw::FolderItem> &file) {
    // The header block goes in before anything can fail, since parse and the title lookups count
    // on block 0.
    tdi.push_back(std::make_shared<CTransData>());
    if (!file)
        return;
    fw::RegularFileBytes read = fw::ReadRegularFile(file->POSIXPath(), fw::kMaxDocumentBytes);
    if (read.Bytes)
        parse(file->Name(), std::move(*read.Bytes));
}

CTranscoding CTranscoding::FromBytes(const std::string &name, std::string bytes) {
    CTranscoding preset(std::nullopt);
    preset.parse(name, std::move(bytes));
    return preset;
}

void CTranscoding::parse(const std::string &name, std::string bytes) {
    const auto in = fw::TextInputStream::FromBytes(std::move(bytes), fw::Encodings::ShiftJIS);
    fName = name;
    // A plain pointer is enough: when tdi grows, the shared pointers move but the blocks they own
    // stay put.
    CTransData *current = tdi.front().get();
    // The first line is read before the end is tested, so an empty file still
    // gives the header one empty line.
    do {
        std::string line = in->ReadLine();
        if (line.size() >= 5 && fw::StartsWithText(line, "[Item")) {
            tdi.push_back(std::make_shared<CTransData>());
            current = tdi.back().get();
        }
        // Added after the switch, so an "[Item" line becomes index 1 of the block it opens.
        current->d.push_back(std::move(line));
    } while (!in->IsEOF());
}

CTranscoding::CTranscoding(const std::string &title, const std::string &description) {
    auto header = std::make_shared<CTransData>();
    header->d.push_back("Title=" + (title.empty() ? std::string("Untitled") : title));
    header->d.push_back("Description=" + description);
    tdi.push_back(std::move(header));
}

// tdi is public, so an empty pointer is checked for too. The reference is good only as long as the
// block lives.
const CTransData &CTranscoding::Block(std::int32_t j) const {
    if (j < 0 || static_cast<std::size_t>(j) >= tdi.size() || !tdi[static_cast<std::size_t>(j)])
        throw fw::OutOfBoundsException("preset block " + std::to_string(j));
    return *tdi[static_cast<std::size_t>(j)];
}

std::string CTranscoding::Title() const {
    return Title(0);
}

std::string CTranscoding::Title(std::int32_t j) const {
    return Block(j).Title();
}

std::string CTranscoding::Description() const {
    return Block(0).Description();
}

std::int32_t CTranscoding::CountItems() const {
    return static_cast<std::int32_t>(tdi.size()) - 1;
}

std::int32_t CTranscoding::CountCommands(std::int32_t j) const {
    return Block(j).CountCommands();
}

std::string CTranscoding::Command(std::int32_t j, std::int32_t k) const {
    return Block(j).Command(k);
}

std::vector<std::string> CTranscoding::Commands(std::int32_t j) const {
    return Block(j).Commands();
}

CDefaultSetting::CDefaultSetting(const std::optional<fw::FolderItem> &folder) {
    if (!folder || !folder->Exists() || !folder->Directory())
        return;
    for (const fw::FolderItem &item : folder->Items()) {
        if (!fw::StartsWithText(item.Name(), "Transcoding_"))
            continue;
        // A folder (or anything else that cannot be read as a file) of that name is
        // no preset; the others still load.
        if (!item.Exists() || item.Directory() || !item.IsReadable())
            continue;
        // A file that passes these tests but then fails to read still takes an index, with an
        // empty header and no items.
        tc.push_back(std::make_shared<CTranscoding>(item));
    }
}

const CTranscoding &CDefaultSetting::File(std::int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= tc.size() || !tc[static_cast<std::size_t>(i)])
        throw fw::OutOfBoundsException("preset file " + std::to_string(i));
    return *tc[static_cast<std::size_t>(i)];
}

// One less than the number of files, so it is the last valid i: two files give 1.
std::int32_t CDefaultSetting::Count() const {
    return static_cast<std::int32_t>(tc.size()) - 1;
}

std::string CDefaultSetting::Title(std::int32_t i) const {
    return File(i).Title();
}

std::string CDefaultSetting::Title(std::int32_t i, std::int32_t j) const {
    return File(i).Title(j);
}

std::string CDefaultSetting::Description(std::int32_t i) const {
    return File(i).Description();
}

std::int32_t CDefaultSetting::CountItems(std::int32_t i) const {
    return File(i).CountItems();
}

std::int32_t CDefaultSetting::CountCommands(std::int32_t i, std::int32_t j) const {
    return File(i).CountCommands(j);
}

std::string CDefaultSetting::Command(std::int32_t i, std::int32_t j, std::int32_t k) const {
    return File(i).Command(j, k);
}

std::vector<std::string> CDefaultSetting::Commands(std::int32_t i, std::int32_t j) const {
    return File(i).Commands(j);
}

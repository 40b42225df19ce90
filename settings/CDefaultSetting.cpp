#include "settings/CDefaultSetting.h"

#include "platform/framework/Exceptions.h"
#include "platform/framework/RegularFile.h"
#include "platform/framework/Text.h"
#include "platform/framework/TextStreams.h"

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

std::string CTransData::Command(std::int32_t n) const {
    return FindData("Command" + std::to_string(n) + "=");
}

std::int32_t CTransData::CountCommands() const {
    std::int32_t n = 0;
    while (n < INT32_MAX && !Command(n).empty())
        ++n;
    return n;
}

CTranscoding::CTranscoding(const std::optional<fw::FolderItem> &file) {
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
    CTransData *current = tdi.front().get();
    // The first line is read before the end is tested, so an empty file still
    // gives the header one empty line.
    do {
        std::string line = in->ReadLine();
        if (line.size() >= 5 && fw::StartsWithText(line, "[Item")) {
            tdi.push_back(std::make_shared<CTransData>());
            current = tdi.back().get();
        }
        current->d.push_back(std::move(line));
    } while (!in->IsEOF());
}

CTranscoding::CTranscoding(const std::string &title, const std::string &description) {
    auto header = std::make_shared<CTransData>();
    header->d.push_back("Title=" + (title.empty() ? std::string("Untitled") : title));
    header->d.push_back("Description=" + description);
    tdi.push_back(std::move(header));
}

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
        tc.push_back(std::make_shared<CTranscoding>(item));
    }
}

const CTranscoding &CDefaultSetting::File(std::int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= tc.size() || !tc[static_cast<std::size_t>(i)])
        throw fw::OutOfBoundsException("preset file " + std::to_string(i));
    return *tc[static_cast<std::size_t>(i)];
}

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

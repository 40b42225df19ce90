/*
 * Turns settings files into lists of byte lines and back, makes the folders they live in, and
 * converts between UTF-8 and Shift_JIS. Reading and writing leave the encoding alone, so a caller
 * that keeps Shift_JIS lines converts them itself, after reading or before writing.
 */
#include "settings/SettingsFiles.h"

#include "platform/framework/RegularFile.h"
#include "platform/framework/TextEncoding.h"
#include "platform/framework/TextStreams.h"
#include "platform/framework/WellKnownFolders.h"

namespace settings {

std::optional<std::vector<std::string>> ReadLineBytes(const fw::FolderItem &file) {
    fw::RegularFileBytes read = fw::ReadRegularFile(file.POSIXPath(), fw::kMaxDocumentBytes);
    if (!read.Bytes)
        return std::nullopt;
    return SplitLineBytes(std::move(*read.Bytes));
}

std::vector<std::string> SplitLineBytes(std::string bytes) {
    const auto in = fw::TextInputStream::FromBytes(std::move(bytes));
    std::vector<std::string> lines;
    while (!in->IsEOF())
        lines.push_back(in->ReadLineBytes());
    return lines;
}

std::string OneLine(std::string_view value) {
    std::string out(value);
    for (char &c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

bool WriteLinesReplacing(const fw::FolderItem &file, const std::vector<std::string> &lines) {
    auto out = fw::TextOutputStream::CreateReplacing(file.POSIXPath());
    if (!out)
        return false;
    // A failed write returns before Commit, the one step that puts the new content in place.
    for (const std::string &line : lines)
        if (!out->WriteBytes(OneLine(line) + "\n"))
            return false;
    return out->Commit();
}

OrlanLapper::Item MakeFolders(const OrlanLapper::Item &base, std::initializer_list<std::string_view> names) {
    if (!base || !base->CreateAsFolder())
        return std::nullopt;
    fw::FolderItem folder = *base;
    // Goes from the outermost level inwards, checking each name before it is joined to the path.
    // Levels made before a failure stay on disk.
    for (std::string_view name : names) {
        if (!fw::FolderItem::IsValidName(name))
            return std::nullopt;
        folder = folder.Child(name);
        if (!folder.CreateAsFolder())
            return std::nullopt;
    }
    return folder;
}

OrlanLapper::Item PreferencesFolder(std::initializer_list<std::string_view> names) {
    OrlanLapper::Item folder = MakeFolders(fw::SpecialFolder::Preferences(), {"Quorin Utilities"});
    // Once a level fails, folder is empty and MakeFolders passes that on, so the loop needs no
    // check of its own.
    for (std::string_view name : names)
        folder = MakeFolders(folder, {name});
    return folder;
}

std::string ToShiftJISBytes(std::string_view utf8, bool *lossy) {
    const fw::TextConverter converter(fw::Encodings::UTF8, fw::Encodings::ShiftJIS);
    fw::ConversionResult result = converter.ConvertLenient(utf8);
    // The flag is set but never cleared, so a caller can pass one flag through several conversions
    // and must start it as false. A null pointer is accepted when the loss does not matter.
    if ((!result.ok() || result.replacements > 0) && lossy)
        *lossy = true;
    return result.text;
}

std::string FromShiftJISBytes(std::string_view bytes) {
    const fw::TextConverter converter(fw::Encodings::ShiftJIS, fw::Encodings::UTF8);
    return converter.ConvertLenient(bytes).text;
}

} // namespace settings

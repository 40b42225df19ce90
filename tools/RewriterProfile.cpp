// The atom rewriter's arguments, its profile (an INI file with the sections
// "Config", "DeleteAtom" and "InsertAtom"), the creation time and the delete
// and insert lists.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperPaths.h"
#include "foundation/TINIFile.h"
#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

namespace {

// The tool works on absolute paths; a relative one (only from a hand-typed
// line) counts from the working folder.
std::string absolutePath(const std::string &path) {
    // An empty path comes back empty, so callers can still test for it afterwards.
    if (path.empty() || path.front() == '/')
        return path;
    std::error_code error;
    // The error-code overload keeps a failed lookup of the working folder from throwing; the path
    // is then used as given. The normalising is purely textual: it folds "." and ".." without
    // following links.
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

bool isSeparator(char c) {
    return c == '/' || c == MVidmori::gYen.front();
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
    // An empty search text matches at every position, so the loop below would not end.
    if (from.empty())
        return text;
    // The search resumes after the inserted text, so a replacement that contains the placeholder
    // itself is not expanded again.
    for (std::string::size_type at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t days, int &year, int &month, int &day) {
    // Counts from 0000-03-01 instead, which puts the leap day at the end of the counted year. For
    // example, -24107 becomes 695361: era 4, day 110973 of it, year 303, day 306 of that year,
    // hence mp 10 and 1904-01-01.
    days += 719468;
    // Division truncates towards zero, so negative days are shifted first to round down; dayOfEra
    // then stays within 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and five of them in a row span 153 days. January and February
    // come out as 10 and 11 and belong to the next civil year, which the last line adds.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// The tag an option after the title sets; none for any other argument.
std::string *tagOption(RewriterTags &tags, const std::string &option) {
    // The result points into tags, so the caller assigns the value through it. Options match
    // exactly, case included.
    if (option == "-author")
        return &tags.artist;
    if (option == "-album")
        return &tags.album;
    if (option == "-year")
        return &tags.year;
    if (option == "-track")
        return &tags.track;
    if (option == "-genre")
        return &tags.genre;
    return nullptr;
}

} // namespace

// Both ends of the 32-bit range fit: 0 gives "1904/01/01 '00:00:00" and 4294967295 gives
// "2040/02/06 '06:28:15". The day count is made signed before the subtraction because dates before
// 1970 are negative.
std::string CRADEVuzavur::TimestampText(std::uint32_t seconds1904) {
    // 1904-01-01 is 24107 days before 1970-01-01.
    const std::int64_t days = static_cast<std::int64_t>(seconds1904 / 86400) - 24107;
    const std::uint32_t secondOfDay = seconds1904 % 86400;
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d '%02u:%02u:%02u", year, month, day, secondOfDay / 3600,
                  secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}

// Arguments fill the first of the input, output and profile names that is still empty, then the
// title. A usage error does not stop the loop, so the remaining members are still set before false
// is returned.
bool CRADEVuzavur::ReadArguments() {
    bool usageError = false;
    mInFile.clear();
    mOutFile.clear();
    mIniFile.clear();
    mTags = {};
    for (std::int32_t i = 1; i <= ParamCount; ++i) {
        const std::string &argument = ParamStr[static_cast<std::size_t>(i)];
        // A leading "-" is a usage error where a file is named; the title after
        // the three files is text, whatever it begins with. After the title
        // come the tag options, each taking the next argument as its value
        // whatever that holds.
        const bool titlePosition = !mInFile.empty() && !mOutFile.empty() && !mIniFile.empty() && !forceTitle;
        // forceTitle doubles as the parser's state: once the title is taken, only tag options are
        // accepted. An option in last place has no value and is a usage error; a repeated one
        // overwrites the earlier value.
        if (forceTitle) {
            std::string *tag = tagOption(mTags, argument);
            if (tag && i < ParamCount)
                *tag = ParamStr[static_cast<std::size_t>(++i)];
            else
                usageError = true;
        } else if (!argument.empty() && argument.front() == '-' && !titlePosition) {
            usageError = true;
        } else if (mInFile.empty()) {
            mInFile = argument;
        } else if (mOutFile.empty()) {
            mOutFile = argument;
        } else if (mIniFile.empty()) {
            mIniFile = argument;
        } else {
            Title = argument;
            forceTitle = true;
        }
    }
    // The profile name may be missing; ReadProfile hands it, even empty, to InstInitFile.
    if (mInFile.empty() || mOutFile.empty())
        return false;
    mInFile = absolutePath(mInFile);
    mOutFile = absolutePath(mOutFile);
    if (!forceTitle)
        Title = OrlanLapper::ChangeFileExt(OrlanLapper::ExtractFileName(mInFile), "");
    if (!OrlanLapper::FileExists(mInFile))
        return false;
    return !usageError;
}

// Keeps mProfilePath, which ReadProfileLists opens again, so this has to succeed first. Absent
// keys take the defaults given here, which leave the optional features off.
bool CRADEVuzavur::ReadProfile() {
    mProfilePath = absolutePath(MVidmori::InstInitFile(mIniFile, absolutePath(EXEName)));
    std::string configTitle;
    try {
        const TINIFile profile(mProfilePath);
        UUIDText = profile.ReadString("Config", "UUID", "");
        mfraMode = profile.ReadInteger("Config", "Build_mfra", 0);
        edtsMode = profile.ReadBool("Config", "Build_edts", false);
        iTunesMode = profile.ReadBool("Config", "Build_iTunes", false);
        // Either a value of 1 here or iTunesMode makes AddMetadataItem add its atom; with both
        // set, the iTunes form is used.
        mqv = profile.ReadInteger("Config", "MQV", 0);
        configTitle = profile.ReadString("Config", "Title", "");
        iMotion = profile.ReadBool("Config", "iMotion", false);
        A5504T = profile.ReadBool("Config", "A5504T", false);
        // Zero means not forced: PspProfileItem then writes the size found by the scan.
        ForceWidth = profile.ReadInteger("Config", "ForceWidth", 0);
        ForceHeight = profile.ReadInteger("Config", "ForceHeight", 0);
    } catch (const std::exception &) {
        Log("A>設定ファイルを開けませんでした。(" + mProfilePath + ")");
        return false;
    }
    Log(configTitle);
    return true;
}

// A creation time the scan found in mvhd takes precedence; 0 counts as none and falls back to the
// input's file date. Run this after the scan and before ReadProfileLists and the methods that add
// metadata or PSP atoms, since they use the bytes or text made here.
void CRADEVuzavur::MakeTimestamps() {
    if (creationTime == 0) {
        try {
            const double age = std::floor(OrlanLapper::FileAge(mInFile));
            // Converting a double outside the target's range is undefined, so both ends are
            // clamped before the cast.
            creationTime = age <= 0 ? 0 : age >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(age);
        } catch (const std::exception &) {
            creationTime = 0;
        }
    }
    mTimestampBytes.clear();
    tools::AppendU32(mTimestampBytes, creationTime);
    mTimestampText = TimestampText(creationTime);
}

// Clears both lists before filling them, so items added by AddMetadataItem or AddPspItems must
// come afterwards.
void CRADEVuzavur::ReadProfileLists() {
    const TINIFile profile(mProfilePath);
    DeleteItem.clear();
    // Numbering starts at Item0 and stops at the first absent or empty entry: with Item0, Item1
    // and Item3, the last is not read.
    for (int n = 0;; ++n) {
        const std::string value = profile.ReadString("DeleteAtom", "Item" + std::to_string(n), "");
        if (value.empty())
            break;
        DeleteItem.push_back(MVidmori::URLDecode(value));
    }
    // The input's own index is listed for deletion because WriteOutput builds a new one in this
    // mode.
    if (mfraMode != 0)
        DeleteItem.emplace_back("mfra");
    if (edtsMode)
        DeleteItem.emplace_back("edts");

    // The timestamp goes in escaped, so that its bytes are decoded once and
    // count as single characters wherever the item is parsed.
    std::string escapedTimestamp;
    for (const char c : mTimestampBytes) {
        char escape[4];
        // Going through unsigned char keeps a negative char from being sign-extended: byte 0xA9
        // gives "%A9", which with its terminator just fills the four bytes.
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        escapedTimestamp += escape;
    }

    InsertItem.clear();
    for (int n = 0;; ++n) {
        std::string value = profile.ReadString("InsertAtom", "Item" + std::to_string(n), "");
        if (value.empty())
            break;
        // The UUID text goes in as written, so escapes in it are decoded later with the rest of
        // the item.
        value = replaceAll(value, "<%UUID%>", UUIDText);
        value = replaceAll(value, "<%TIMESTAMP%>", escapedTimestamp);
        AC_TInsertItem item;
        // The first character alone decides the placement: "/" puts the atom after the container's
        // children, anything else before them.
        item.Last = value.front() == '/';
        item.InsertPos = MVidmori::gYen;
        // Each round takes one four-character type. With "/moov/udtaXYZ", "moov" is followed by a
        // separator and joins the path; "udta" is not, so value stays "udtaXYZ" and the loop ends
        // with it as the atom.
        while (!value.empty() && isSeparator(value.front())) {
            value.erase(0, 1);
            // The type is decoded from a copy, because value must keep it when it proves to be the
            // atom's own type.
            std::string rest = value;
            const std::string type = MVidmori::URLDecodeLen(rest, 4);
            if (!rest.empty() && isSeparator(rest.front())) {
                item.InsertPos += type + MVidmori::gYen;
                value = rest;
            }
        }
        // Decoded only after the path is split off, so a payload that starts with a separator byte
        // must have that byte escaped in the profile.
        item.Item = MVidmori::URLDecode(value);
        InsertItem.push_back(std::move(item));
    }
}

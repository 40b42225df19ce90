// The PSP atoms: the title atom ("uuid" USMT with a four-entry MTDT list) at
// the end of moov, the profile atom ("uuid" PROF with FPRF, APRF and VPRF
// records) at the start of the file, and a track atom at the end of every
// trak. Texts are written as UTF-16 big-endian, each ending in U+0000, the
// form the title tool reads.
#include <algorithm>
#include <cmath>

#include "foundation/MVidmori.h"
#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

namespace {

// Each code packs three letters of five bits, a being 1: "eng" is 5, 14, 7, so 5 * 1024 + 14 * 32
// + 7 = 0x15C7.
constexpr std::uint16_t kUndetermined = 0x55C4; // "und"
constexpr std::uint16_t kEnglish = 0x15C7;      // "eng"
constexpr std::uint16_t kJapanese = 0x2A0E;     // "jpn"

// The UTF-16 big-endian form of UTF-8 text (a byte that is not valid UTF-8
// becomes U+FFFD), at most maxBytes long without splitting a surrogate pair.
std::string utf16BE(const std::string &text, std::size_t maxBytes) {
    std::string out;
    const auto put = [&out](std::uint32_t unit) {
        out.push_back(static_cast<char>(unit >> 8));
        out.push_back(static_cast<char>(unit & 0xFF));
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // These defaults stand unless a whole sequence passes the checks below. A bad byte
        // therefore uses up one byte of input, and decoding resumes at the next.
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        // The lead byte's top bits give the sequence length; 0 marks a stray continuation byte or
        // a lead that UTF-8 does not have.
        const std::size_t expected = lead < 0x80         ? 1
                                     : (lead >> 5) == 6  ? 2
                                     : (lead >> 4) == 14 ? 3
                                     : (lead >> 3) == 30 ? 4
                                                         : 0;
        if (expected == 1) {
            code = lead;
        } else if (expected > 1 && i + expected <= text.size()) {
            // The mask keeps the lead's payload bits, 0x0F for three bytes. E3 81 82 gives 3, then
            // 0xC1, then 0x3042.
            std::uint32_t value = lead & (0x7F >> expected);
            bool good = true;
            for (std::size_t k = 1; k < expected && good; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                good = (next & 0xC0) == 0x80;
                value = (value << 6) | (next & 0x3F);
            }
            // Indexed by sequence length, this rejects overlong forms: C0 80 decodes to 0, below
            // 0x80, and so yields two U+FFFD. Surrogate values and those above U+10FFFF are
            // refused as well.
            const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (good && value >= smallest[expected] && value <= 0x10FFFF &&
                (value < 0xD800 || value > 0xDFFF)) {
                code = value;
                length = expected;
            }
        }
        const std::size_t units = code >= 0x10000 ? 2 : 1;
        // A character that does not fit whole ends the text, so the result has an even length even
        // under an odd limit.
        if (out.size() + 2 * units > maxBytes)
            break;
        if (units == 2) {
            // U+1F600 leaves 0xF600 after the subtraction, and its upper and lower ten bits give
            // D83D and DE00.
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
        i += length;
    }
    return out;
}

// The length word counts itself, the type, the language and the encoding, 10 bytes, besides the
// data. It has 16 bits, so data must not exceed 65525 bytes.
std::string mtdtEntry(std::uint32_t type, std::uint16_t language, std::uint16_t encoding,
                      const std::string &data) {
    std::string entry;
    tools::AppendU16(entry, static_cast<std::uint16_t>(data.size() + 10));
    tools::AppendU32(entry, type);
    tools::AppendU16(entry, language);
    tools::AppendU16(entry, encoding);
    return entry + data;
}

std::string textEntry(std::uint32_t type, std::uint16_t language, const std::string &text) {
    // The entry's length word counts its 12 bytes besides the text.
    std::string data = utf16BE(text, 0xFFFF - 12 - 1);
    // The terminator is added after the cut, so a shortened text keeps it. The longest text is
    // 65522 bytes, which makes an entry of 65534.
    tools::AppendU16(data, 0);
    return mtdtEntry(type, language, 1, data);
}

// The scan stores the unsigned 32-bit rates in signed fields; casting back restores those from
// 2^31 up before the division, which drops the remainder.
std::uint32_t perThousand(std::int32_t bitsPerSecond) {
    return static_cast<std::uint32_t>(bitsPerSecond) / 1000;
}

} // namespace

// Like the other two builders, this returns the atom without its outer size field, as
// AC_TInsertItem expects; only the inner list gets one here.
std::string CRADEVuzavur::PspTitleItem(const std::string &title, const std::string &timestampText) {
    std::string constant;
    tools::AppendU16(constant, 0x021C);
    std::string list = "MTDT";
    // Must equal the number of entries appended below.
    tools::AppendU16(list, 4);
    list += mtdtEntry(11, kUndetermined, 0, constant);
    list += textEntry(4, kEnglish, kEncoderText);
    list += textEntry(1, kJapanese, title);
    list += textEntry(3, kUndetermined, timestampText);
    return "uuid" + std::string("USMT") + kPspIdentifier + tools::WithSize(list);
}

// The item names no track, so one request can serve each trak alike.
std::string CRADEVuzavur::PspTrackItem() {
    std::string data;
    tools::AppendU32(data, 1);
    tools::AppendU32(data, 0);
    std::string list = "MTDT";
    tools::AppendU16(list, 1);
    list += mtdtEntry(10, kUndetermined, 0, data);
    return "uuid" + std::string("USMT") + kPspIdentifier + tools::WithSize(list);
}

// Uses the track numbers, rates and sizes gathered by the scan, so it must run after it.
std::string CRADEVuzavur::PspProfileItem() {
    // Counts the file record plus one per track found; the conditions must stay in step with the
    // blocks that append the records.
    const std::uint32_t count = 1 + (AudioTrkID != 0 ? 1 : 0) + (VideoTrkID != 0 ? 1 : 0);
    std::string item = "uuid" + std::string("PROF") + kPspIdentifier;
    tools::AppendU32(item, 0);
    tools::AppendU32(item, count);

    std::string file = "FPRF";
    for (int i = 0; i < 3; ++i)
        tools::AppendU32(file, 0);
    item += tools::WithSize(file);

    if (AudioTrkID != 0) {
        std::string audio = "APRF";
        tools::AppendU32(audio, 0);
        tools::AppendU32(audio, static_cast<std::uint32_t>(AudioTrkID));
        audio += "mp4a";
        tools::AppendU32(audio, 0x020F);
        tools::AppendU32(audio, 0);
        tools::AppendU32(audio, perThousand(muxab1));
        tools::AppendU32(audio, perThousand(muxab2));
        tools::AppendU32(audio, static_cast<std::uint32_t>(audr));
        tools::AppendU32(audio, static_cast<std::uint32_t>(audch));
        item += tools::WithSize(audio);
    } else {
        Log("A>変換中のファイルにオーディオトラックが見つかりません。正常に再生できない可能性があります。");
        // The atom is still built without this record. WriteOutput goes on to place the file and
        // returns this value at its end.
        mResult = -2;
    }
    if (VideoTrkID != 0) {
        // The frame rate becomes 16.16 fixed point: 29.97 gives 1964114. The clamp keeps the cast
        // to 32 bits defined.
        const double rate = std::clamp(std::round(vidr * 65536.0), 0.0, 4294967295.0);
        std::string video = "VPRF";
        tools::AppendU32(video, 0);
        tools::AppendU32(video, static_cast<std::uint32_t>(VideoTrkID));
        video += "mp4v";
        tools::AppendU32(video, 0x01F3);
        tools::AppendU32(video, 0);
        tools::AppendU32(video, perThousand(muxvb1));
        tools::AppendU32(video, perThousand(muxvb2));
        tools::AppendU32(video, static_cast<std::uint32_t>(rate));
        tools::AppendU32(video, static_cast<std::uint32_t>(rate));
        // The scan takes each size from a 32-bit word whose lower half is the integer part, so the
        // cast to 16 bits keeps just that.
        tools::AppendU16(video, static_cast<std::uint16_t>(ForceWidth != 0 ? ForceWidth : vidw));
        tools::AppendU16(video, static_cast<std::uint16_t>(ForceHeight != 0 ? ForceHeight : vidh));
        tools::AppendU16(video, 1);
        tools::AppendU16(video, 1);
        item += tools::WithSize(video);
    } else {
        Log("A>変換中のファイルにビデオトラックが見つかりません。正常に再生できない可能性があります。");
        mResult = -2;
    }
    return item;
}

// Call this after ReadProfileLists, which empties InsertItem, and after MakeTimestamps, which sets
// the text used in the title atom.
void CRADEVuzavur::AddPspItems() {
    const std::string inMoov = MVidmori::gYen + "moov" + MVidmori::gYen;
    InsertItem.push_back({inMoov, true, PspTitleItem(Title, mTimestampText)});
    // Building this item can also set mResult to -2, so the call affects the run's result as well
    // as the list.
    InsertItem.push_back({MVidmori::gYen, false, PspProfileItem()});
    InsertItem.push_back({inMoov + "trak" + MVidmori::gYen, true, PspTrackItem()});
}

// The atom rewriter's track summary lines and its metadata user-data atom:
// the iTunes list form (meta/hdlr/ilst with title and encoder, then the
// artist, album, year, track number and genre given) or the text item form (title,
// date and software items and an empty "mqds").
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperText.h"
#include "platform/framework/TextEncoding.h"
#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

namespace {

const std::string kName("\xA9nam", 4);
const std::string kDay("\xA9"
                       "day",
                       4);
const std::string kSoftware("\xA9swr", 4);
const std::string kEncoder("\xA9too", 4);
const std::string kArtist("\xA9"
                          "ART",
                          4);
const std::string kAlbum("\xA9"
                         "alb",
                         4);
const std::string kGenre("\xA9gen", 4);

// The text in UTF-8: kept when it is UTF-8 already, else converted from the
// Japanese encoding guessed for it.
std::string inUTF8(const std::string &text) {
    return fw::IsValidUTF8(text) ? text : OrlanLapper::UTF8Encode(OrlanLapper::WideString(text));
}

// At most limit bytes of the text, never ending inside a UTF-8 sequence.
std::string cutUTF8(const std::string &text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string listItem(const std::string &type, const std::string &value, std::uint32_t dataType = 1) {
    std::string data = "data";
    tools::AppendU32(data, dataType); // 1: UTF-8 text, 0: binary
    tools::AppendU32(data, 0);        // locale
    data += value;
    return tools::WithSize(type + tools::WithSize(data));
}

// A decimal number from 0 to 65535 at the start of text (blanks before it
// skipped); none when text does not start with one.
std::optional<std::uint16_t> leadingNumber(std::string_view &text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
        if (value > 0xFFFF)
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<std::uint16_t>(value);
}

// The track number item ("trkn": a zero word, the track, the count of tracks
// and a zero word) from "7" or "7/12"; none when the text names no track.
std::string trackItem(std::string_view text) {
    const auto track = leadingNumber(text);
    if (!track || *track == 0)
        return {};
    std::uint16_t count = 0;
    if (!text.empty() && text.front() == '/') {
        text.remove_prefix(1);
        count = leadingNumber(text).value_or(0);
    }
    std::string value;
    tools::AppendU16(value, 0);
    tools::AppendU16(value, *track);
    tools::AppendU16(value, count);
    tools::AppendU16(value, 0);
    return listItem("trkn", value, 0);
}

// A text item, or nothing for an empty text.
std::string textListItem(const std::string &type, const std::string &text) {
    return text.empty() ? std::string() : listItem(type, inUTF8(text));
}

std::string textItem(const std::string &type, const std::string &text) {
    // The text's length is a 16-bit field.
    const std::string fitting = cutUTF8(text, 0xFFFF);
    std::string item = type;
    tools::AppendU16(item, static_cast<std::uint16_t>(fitting.size()));
    tools::AppendU16(item, 0); // language
    item += fitting;
    return tools::WithSize(item);
}

} // namespace

std::string CRADEVuzavur::ITunesUserDataItem(const std::string &title, const RewriterTags &tags) {
    std::string list = "ilst";
    list += listItem(kName, inUTF8(title));
    list += listItem(kEncoder, inUTF8(kEncoderText));
    list += textListItem(kArtist, tags.artist);
    list += textListItem(kAlbum, tags.album);
    list += textListItem(kDay, tags.year);
    list += trackItem(tags.track);
    list += textListItem(kGenre, tags.genre);

    std::string handler = "hdlr";
    tools::AppendU32(handler, 0);
    tools::AppendU32(handler, 0);
    handler += "mdirappl";
    tools::AppendU32(handler, 0);
    tools::AppendU32(handler, 0);
    handler += std::string(2, '\0');

    std::string meta = "meta";
    tools::AppendU32(meta, 0);
    meta += tools::WithSize(handler);
    meta += tools::WithSize(list);
    return "udta" + tools::WithSize(meta);
}

std::string CRADEVuzavur::TextUserDataItem(const std::string &title, const std::string &timestampText) {
    std::string item = "udta";
    item += textItem(kName, title);
    item += textItem(kDay, timestampText);
    item += textItem(kSoftware, kSoftwareText);
    tools::AppendU32(item, 8);
    item += "mqds";
    return item;
}

void CRADEVuzavur::LogTrackSummary() {
    using OrlanLapper::IntToStr;
    // Only an esds states a bit rate; tracks without one (H.264, AMR…) leave the
    // field out rather than show the start value.
    const auto rate = [](bool known, std::int32_t bps) {
        return known ? " " + IntToStr(bps) + "bps" : std::string();
    };
    if (VideoTrkID != 0) {
        const double whole = std::clamp(std::trunc(vidr), -2147483648.0, 2147483647.0);
        Log("VideoTrack : " + IntToStr(VideoTrkID) + " " + IntToStr(vidw) + " x " + IntToStr(vidh) + " " +
            OrlanLapper::FloatToStrF(static_cast<std::int32_t>(whole), 1, 5, 2) + "fps" +
            rate(mVideoRateKnown, muxvb2));
    }
    if (AudioTrkID != 0)
        Log("AudioTrack : " + IntToStr(AudioTrkID) + " " + IntToStr(audr) + "Hz " + IntToStr(audch) + "ch" +
            rate(mAudioRateKnown, muxab2));
}

void CRADEVuzavur::AddMetadataItem() {
    if (mqv != 1 && !iTunesMode)
        return;
    AC_TInsertItem item;
    item.InsertPos = MVidmori::gYen + "moov" + MVidmori::gYen;
    item.Last = true;
    item.Item = iTunesMode ? ITunesUserDataItem(Title, mTags) : TextUserDataItem(Title, mTimestampText);
    InsertItem.push_back(std::move(item));
}

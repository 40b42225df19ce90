/*
 * Builds the address of a model's wiki page from a base address and an encoded page name.
 * PageAddress joins the two: gWikiBase gives the first half and PageName the second. PageName
 * looks the model up in a small table of ready-made names, then falls back to converting the text
 * to EUC-JP and passing the bytes through percentEncoded. Models is independent of that path and
 * only supplies the names to choose from, so a model need not be in the list to get an address.
 */
#include "media/DeviceModelPage.h"

#include <cstdio>

#include "platform/desktop/OpenURL.h"
#include "platform/framework/TextEncoding.h"

namespace DeviceModelPage {

namespace {

// Spelled out as ASCII ranges because std::isalnum follows the current locale and could accept
// bytes above 0x7F. Here such a byte is always refused, so both halves of a two-byte character get
// escaped.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Works on bytes, not characters, so the caller picks the text encoding before calling. It must
// run once only: "%" is not in the unreserved set, so a second pass would turn "%20" into "%2520".
std::string percentEncoded(const std::string &bytes) {
    std::string out;
    // The unsigned type matters: a signed char holding 0xA3 would widen to a negative int and
    // print as FFFFFFA3, of which the buffer would keep only "%FF".
    for (unsigned char c : bytes) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            // Exactly room for "%", two digits and the terminating zero.
            char hex[4];
            // "%%" gives the percent sign itself, and "%02X" pads to two upper-case digits, so
            // byte 0x09 becomes "%09" and byte 0xA3 becomes "%A3".
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

// The setting is asked for on each call and nothing is kept here. The result is used as it stands,
// so a replacement address must bring its own ending character; PageAddress puts nothing between
// base and page name.
std::string gWikiBase() {
    return desktop::URLSetting("VIDMORI_KISYU_WIKI_URL", kWikiBaseURL);
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The names are UTF-8 text and are also the input of PageName. A new ASCII name needs
// no other change, but the three names with Japanese or Cyrillic characters appear again in
// PageName's table and must stay identical in both places.
const std::vector<std::string> &Models() {
    static const std::vector<std::string> models = {"N505i",
                                                    "N506i",
                                                    "N700i",
                                                    "N900i",
                                                    "N900iS",
                                                    "N901iS",
                                                    "N902i",
                                                    "D901i",
                                                    "D901iS",
                                                    "D902i",
                                                    "F505i",
                                                    "F700i",
                                                    "F900i",
                                                    "F900iT",
                                                    "F900iC",
                                                    "F901iC",
                                                    "F902i",
                                                    "P505iS",
                                                    "P506iC",
                                                    "P2102V",
                                                    "P700i",
                                                    "P900i",
                                                    "P900iV",
                                                    "P901i",
                                                    "P901iS",
                                                    "P901iTV",
                                                    "P902i",
                                                    "SH700i",
                                                    "SH700iS",
                                                    "SH702iD",
                                                    "SH900i",
                                                    "SH901iC",
                                                    "SH901iS",
                                                    "SH902i",
                                                    "SA700iS",
                                                    "SO505iS",
                                                    "SO506iC",
                                                    "SO902i",
                                                    "W11K",
                                                    "W31K",
                                                    "W41K",
                                                    "W11H",
                                                    "W22H",
                                                    "ＰＥИＣＫ",
                                                    "W32H",
                                                    "W41H",
                                                    "A1402S",
                                                    "W21S",
                                                    "W31S",
                                                    "W32S",
                                                    "W41S",
                                                    "A5501T",
                                                    "A5511T",
                                                    "W21T",
                                                    "W31T",
                                                    "W32T",
                                                    "W41T",
                                                    "neon",
                                                    "A5505SA",
                                                    "A5518SA",
                                                    "W21SA",
                                                    "W22SA",
                                                    "W31SA",
                                                    "W32SA",
                                                    "W33SA",
                                                    "W41SA",
                                                    "A5406CA",
                                                    "W21CA",
                                                    "W31CA",
                                                    "W41CA",
                                                    "702NK",
                                                    "V501SH",
                                                    "V601SH",
                                                    "V602SH",
                                                    "V603SH",
                                                    "V604SH",
                                                    "V703SH",
                                                    "V703SHf",
                                                    "V801SH",
                                                    "V802SH",
                                                    "V902SH",
                                                    "V903SH",
                                                    "V502T",
                                                    "V601T",
                                                    "V602T",
                                                    "V603T",
                                                    "V803T",
                                                    "V902T",
                                                    "V903T",
                                                    "V904T",
                                                    "V802N",
                                                    "WX310SA",
                                                    "WX310K",
                                                    "W-ZERO3",
                                                    "プレイやん",
                                                    "PSP",
                                                    "HMP-A1",
                                                    "NV-XYZ",
                                                    "MI-E21",
                                                    "SL-C3000",
                                                    "MT-AV1",
                                                    "iPod",
                                                    "iRiver H300ｼﾘｰｽﾞ"};
    return models;
}

// Takes the model as UTF-8. "W-ZERO3" comes back unchanged because all its bytes are unreserved,
// while a typed "A&B" becomes "A%26B". An empty model gives an empty page name, and PageAddress
// then yields the base address alone.
std::string PageName(const std::string &model) {
    // The three names of the list the wiki has under EUC-JP page names.
    struct Fixed {
        // The page text is already percent-encoded, so it is returned directly and must not go
        // through percentEncoded.
        const char *model, *page;
    };
    static constexpr Fixed fixed[] = {
        {"ＰＥИＣＫ", "%A3%D0%A3%C5%A7%AA%A3%C3%A3%CB"},
        {"プレイやん", "%A5%D7%A5%EC%A5%A4%A4%E4%A4%F3"},
        {"iRiver H300ｼﾘｰｽﾞ", "iRiver%20H300%8E%BC%8E%D8%8E%B0%8E%BD%8E%DE"},
    };
    // The match is exact, byte for byte: a different letter case, a full-width letter typed as
    // half-width or an extra blank misses the table and takes the general path below.
    for (const Fixed &f : fixed)
        if (model == f.model)
            return f.page;
    // Any other name, typed or chosen, is encoded the same way, so it never
    // carries a blank or a character that would end the address.
    const std::optional<std::string> euc = fw::EncodeText(model, fw::Encodings::EUCJP);
    // EncodeText gives no value when EUC-JP lacks a character, and then the whole name goes out as
    // UTF-8, never a mixture of both. For example "あ" is A4 A2 in EUC-JP and becomes "%A4%A2",
    // while an emoji such as U+1F600 falls back to "%F0%9F%98%80".
    return percentEncoded(euc ? *euc : model);
}

// Plain joining: a base ending in "?" and the model "PSP" end up as "?PSP".
std::string PageAddress(const std::string &model) {
    return gWikiBase() + PageName(model);
}

} // namespace DeviceModelPage

/*
 * Converts text between encodings with UTF-8 as the pivot: convert() first brings the source to
 * UTF-8 and then, unless UTF-8 is the target, runs a second pass into the target. Both passes
 * report into one ConversionResult, which keeps the first problem met; a strict conversion stops
 * there, a lenient one puts in a replacement and goes on. Encoding detection rests on the same
 * machinery, since a candidate counts as possible when a strict conversion from it succeeds.
 * UTF8SequenceLength holds the rule for well-formed UTF-8 that validation, checking and character
 * skipping share.
 */
#include "platform/framework/TextEncoding.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>

#include "platform/framework/AsciiCase.h"

namespace fw {

namespace {

struct IconvCloser {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvPtr = std::unique_ptr<void, IconvCloser>;

// iconv_open reports failure as (iconv_t)-1, not as null. Turning that into an empty pointer lets
// callers test it with !, and keeps iconv_close from being called on the invalid value.
IconvPtr openIconv(const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return IconvPtr();
    return IconvPtr(cd);
}

// The first problem stays, with its offset and bytes, through both stages of a conversion. A
// lenient conversion that replaced something therefore ends with ok() false although its text is
// complete.
void noteProblem(ConversionResult &r, ConversionError e, std::size_t offset, std::string_view bad) {
    if (r.error == ConversionError::None) {
        r.error = e;
        r.errorOffset = offset;
        r.badCharacter.assign(bad);
    }
}

// UTF-8 validation (the source is already UTF-8).
bool checkUTF8(std::string_view in, bool lenient, std::string_view replacement, ConversionResult &r) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t n = UTF8SequenceLength(in, i);
        if (n == 0) {
            noteProblem(r, ConversionError::InvalidInput, i, in.substr(i, 1));
            if (!lenient)
                return false;
            out += replacement;
            ++r.replacements;
            // Moves on by one byte only, so the bytes after a bad one get their own chance. A
            // cut-off E3 81 at the end of the text gives two replacements, one for each byte.
            ++i;
            continue;
        }
        out.append(in.substr(i, n));
        i += n;
    }
    r.text = std::move(out);
    return true;
}

// One iconv pass. decodeStage: the source may hold invalid bytes (InvalidInput);
// otherwise the source is valid UTF-8 and a failure is a character the target
// cannot hold (Unrepresentable).
bool runIconv(std::string_view in, const char *to, const char *from, bool decodeStage, bool lenient,
              std::string_view replacement, std::size_t invalidSkip, ConversionResult &r) {
    IconvPtr cd = openIconv(to, from);
    if (!cd) {
        noteProblem(r, ConversionError::Unsupported, 0, {});
        return false;
    }
    const auto handle = static_cast<iconv_t>(cd.get());
    // A first guess at the size, 56 bytes for 10 bytes of input; E2BIG enlarges it below. Only the
    // first `produced` bytes are output, the rest is zero filler.
    std::string out(in.size() * 4 + 16, '\0');
    std::size_t produced = 0;
    char *inPtr = const_cast<char *>(in.data()); // iconv's interface is not const-correct; it only reads
    std::size_t inLeft = in.size();
    // Runs one iconv call on the rest of the output buffer; the input as given.
    const auto step = [&](char **src, std::size_t *srcLeft) {
        // The output pointer is worked out anew in each call because a resize between calls can
        // move the buffer.
        char *outPtr = out.data() + produced;
        std::size_t outLeft = out.size() - produced;
        const std::size_t rc = iconv(handle, src, srcLeft, &outPtr, &outLeft);
        // errno means something only after a return of -1. Other return values count irreversible
        // conversions and pass as success here.
        const int err = rc == static_cast<std::size_t>(-1) ? errno : 0;
        produced = static_cast<std::size_t>(outPtr - out.data());
        return err;
    };
    while (inLeft > 0) {
        const int err = step(&inPtr, &inLeft);
        if (err == 0)
            continue;
        // iconv has already moved inPtr past what it converted, so after the buffer grows the next
        // round continues with the rest.
        if (err == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        // iconv stops at the start of the sequence it refused, so the bytes consumed so far are
        // the offset: 10 bytes of input with 4 left gives 6.
        const std::size_t offset = in.size() - inLeft;
        if (err != EILSEQ && err != EINVAL) {
            noteProblem(r, ConversionError::Unsupported, offset, {});
            return false;
        }
        // The skip is cut to what is left, for instance when UTF-16BE input ends in a single odd
        // byte.
        std::size_t skip = std::min(invalidSkip, inLeft);
        if (!decodeStage) {
            // Skips the whole UTF-8 character, so that one unrepresentable character costs one
            // replacement and the next call starts on a character boundary. The fallback of 1
            // keeps the loop moving.
            const std::size_t n = UTF8SequenceLength(in, offset);
            skip = n == 0 ? 1 : n;
        }
        noteProblem(r, decodeStage ? ConversionError::InvalidInput : ConversionError::Unrepresentable, offset,
                    in.substr(offset, skip));
        if (!lenient)
            return false;
        ++r.replacements;
        // memcpy does not enlarge the string, so room for the replacement has to be made first.
        if (out.size() < produced + replacement.size())
            out.resize(produced + replacement.size() + 16);
        std::memcpy(out.data() + produced, replacement.data(), replacement.size());
        produced += replacement.size();
        inPtr += skip;
        inLeft -= skip;
        iconv(handle, nullptr, nullptr, nullptr, nullptr); // next character from the initial state
    }
    // Return to the initial shift state (ISO-2022-JP ends in ASCII).
    while (step(nullptr, nullptr) == E2BIG)
        out.resize(out.size() * 2 + 16);
    out.resize(produced);
    r.text = std::move(out);
    return true;
}

// The replacement must already be in the target's encoding, as it is copied into the output past
// iconv. The sv suffix keeps the leading zero byte of the UTF-16BE form, where a plain C string
// would end at once.
std::string_view questionMark(TextEncoding target) {
    using namespace std::string_view_literals;
    return target == Encodings::UTF16BE ? "\0?"sv : "?"sv;
}

ConversionResult convert(std::string_view text, TextEncoding source, TextEncoding target, bool lenient) {
    ConversionResult r;
    // Stage 1: the source to UTF-8.
    std::string utf8;
    // A target that is not Unicode gets "?" for a bad byte straight away.
    const bool unicodeTarget = target == Encodings::UTF8 || target == Encodings::UTF16BE;
    // These are the bytes of U+FFFD in UTF-8, as stage 1 writes UTF-8. Sent on to a target without
    // that character, it would fail again in stage 2 and be counted twice.
    const std::string_view rep = unicodeTarget ? std::string_view("\xEF\xBF\xBD") : std::string_view("?");
    if (source == Encodings::UTF8) {
        if (!checkUTF8(text, lenient, rep, r)) {
            r.text.clear();
            return r;
        }
        // Empties the result's text for stage 2, while the error and the replacement count carry
        // over.
        utf8 = std::move(r.text);
    } else {
        // UTF-16BE is skipped by whole two-byte units; skipping one byte would pair the following
        // bytes wrongly.
        const std::size_t skip = source == Encodings::UTF16BE ? 2 : 1;
        if (!runIconv(text, "UTF-8", source.IconvName(), true, lenient, rep, skip, r)) {
            r.text.clear();
            return r;
        }
        utf8 = std::move(r.text);
    }
    if (target == Encodings::UTF8) {
        r.text = std::move(utf8);
        return r;
    }
    // Stage 2: UTF-8 to the target.
    if (!runIconv(utf8, target.IconvName(), "UTF-8", false, lenient, questionMark(target), 1, r))
        r.text.clear();
    return r;
}

} // namespace

const char *TextEncoding::IconvName() const {
    switch (id_) {
    case Id::ASCII:
        return "ASCII";
    case Id::UTF8:
        return "UTF-8";
    case Id::ShiftJIS:
        return "CP932";
    case Id::EUCJP:
        return "EUC-JP";
    case Id::ISO2022JP:
        return "ISO-2022-JP";
    case Id::UTF16BE:
        return "UTF-16BE";
    case Id::MacRoman:
        return "MACINTOSH";
    }
    // Each enumerator returns above, so only an id cast from some other number gets here.
    return "UTF-8";
}

// These spellings can be read back: EncodingFromName turns each of them into the same encoding
// again.
const char *TextEncoding::Name() const {
    switch (id_) {
    case Id::ASCII:
        return "US-ASCII";
    case Id::UTF8:
        return "UTF-8";
    case Id::ShiftJIS:
        return "Shift_JIS";
    case Id::EUCJP:
        return "EUC-JP";
    case Id::ISO2022JP:
        return "ISO-2022-JP";
    case Id::UTF16BE:
        return "UTF-16BE";
    case Id::MacRoman:
        return "MacRoman";
    }
    return "UTF-8";
}

// UTF-16BE spends two bytes on an ASCII character, and ISO-2022-JP reuses ASCII byte values for
// Japanese characters after an escape. TextInputStream relies on this answer before it cuts lines
// from raw bytes.
bool TextEncoding::IsASCIICompatible() const {
    return id_ != Id::UTF16BE && id_ != Id::ISO2022JP;
}

// Hyphens, underscores and spaces are dropped before comparing, so "Shift_JIS" and "shift-jis"
// both become "shiftjis". The rest must match in full: "UTF-16" gives none.
std::optional<TextEncoding> EncodingFromName(std::string_view name) {
    std::string n;
    for (char c : name)
        if (c != '-' && c != '_' && c != ' ')
            n.push_back(AsciiLower(c));
    if (n == "utf8")
        return Encodings::UTF8;
    if (n == "shiftjis" || n == "sjis" || n == "cp932" || n == "windows31j" || n == "mskanji")
        return Encodings::ShiftJIS;
    if (n == "eucjp")
        return Encodings::EUCJP;
    if (n == "iso2022jp")
        return Encodings::ISO2022JP;
    if (n == "utf16be")
        return Encodings::UTF16BE;
    if (n == "macroman" || n == "macintosh" || n == "mac")
        return Encodings::MacRoman;
    if (n == "ascii" || n == "usascii")
        return Encodings::ASCII;
    return std::nullopt;
}

ConversionResult TextConverter::Convert(std::string_view text) const {
    return convert(text, source_, target_, false);
}

// Empty text gives an empty string, not none, when the encodings are supported.
std::optional<std::string> TextConverter::TryConvert(std::string_view text) const {
    ConversionResult r = Convert(text);
    if (!r.ok())
        return std::nullopt;
    return std::move(r.text);
}

ConversionResult TextConverter::ConvertLenient(std::string_view text) const {
    return convert(text, source_, target_, true);
}

// Opens each leg that convert() would use and closes it again at once: EUC-JP to Shift_JIS needs
// EUC-JP to UTF-8 and UTF-8 to CP932. The converter returned keeps just the two encodings and
// opens iconv again for its conversions.
std::optional<TextConverter> GetTextConverter(TextEncoding source, TextEncoding target) {
    if (source != Encodings::UTF8 && !openIconv("UTF-8", source.IconvName()))
        return std::nullopt;
    if (target != Encodings::UTF8 && !openIconv(target.IconvName(), "UTF-8"))
        return std::nullopt;
    return TextConverter(source, target);
}

std::optional<std::string> DecodeText(std::string_view bytes, TextEncoding encoding) {
    return TextConverter(encoding, Encodings::UTF8).TryConvert(bytes);
}

std::optional<std::string> EncodeText(std::string_view utf8, TextEncoding encoding) {
    return TextConverter(Encodings::UTF8, encoding).TryConvert(utf8);
}

bool IsASCII(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

bool IsValidUTF8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = UTF8SequenceLength(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

namespace {

struct UchardetCloser {
    void operator()(uchardet_t u) const { uchardet_delete(u); }
};

std::optional<TextEncoding> detectStatistically(std::string_view bytes) {
    std::unique_ptr<struct uchardet, UchardetCloser> u(uchardet_new());
    if (!u)
        return std::nullopt;
    if (uchardet_handle_data(u.get(), bytes.data(), bytes.size()) != 0)
        return std::nullopt;
    // Marks the end of the input so that the detector settles on an answer; this has to come
    // before asking for the charset.
    uchardet_data_end(u.get());
    const char *name = uchardet_get_charset(u.get());
    if (!name)
        return std::nullopt;
    const std::optional<TextEncoding> e = EncodingFromName(name);
    if (!e || *e == Encodings::MacRoman || *e == Encodings::ASCII)
        return std::nullopt; // not a Japanese encoding
    return e;
}

// One invalid byte is enough for a no, and so is a missing system converter.
bool decodes(std::string_view bytes, TextEncoding e) {
    return TextConverter(e, Encodings::UTF8).Convert(bytes).ok();
}

} // namespace

// Empty input counts as ASCII.
std::optional<TextEncoding> GuessJapaneseEncoding(std::string_view bytes) {
    if (IsASCII(bytes)) {
        // ISO-2022-JP is seven-bit: it shows itself by its escapes to JIS X 0208.
        if (bytes.find("\x1B$B") != std::string_view::npos || bytes.find("\x1B$@") != std::string_view::npos)
            return Encodings::ISO2022JP;
        return Encodings::ASCII;
    }
    // Must come before the CP932 test, because UTF-8 can pass as CP932: E3 81 82 E3 81 84 is two
    // hiragana in UTF-8 but also three valid CP932 characters.
    if (IsValidUTF8(bytes))
        return Encodings::UTF8;
    if (decodes(bytes, Encodings::ShiftJIS)) {
        // Kana-only EUC-JP reads as valid half-width katakana in CP932; let the
        // detector tell those apart.
        if (decodes(bytes, Encodings::EUCJP)) {
            // For example, A4 A2 is one hiragana in EUC-JP and two half-width katakana in CP932.
            const std::optional<TextEncoding> d = detectStatistically(bytes);
            if (d && *d == Encodings::EUCJP)
                return Encodings::EUCJP;
        }
        return Encodings::ShiftJIS;
    }
    // CP932 and UTF-8 are already ruled out here, so the detector's answer is taken only if the
    // bytes really decode in it.
    const std::optional<TextEncoding> d = detectStatistically(bytes);
    if (d && *d != Encodings::UTF8 && decodes(bytes, *d))
        return d;
    if (decodes(bytes, Encodings::EUCJP))
        return Encodings::EUCJP;
    return std::nullopt;
}

namespace {
bool isContinuationByte(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

// Requires i < s.size(), as the first byte is read unchecked. A result above 0 never reaches past
// the end, so callers can add it to i.
std::size_t UTF8SequenceLength(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const std::size_t left = s.size() - i;
    if (c < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF)
        return (left >= 2 && isContinuationByte(b(i + 1))) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuationByte(b(i + 1)) || !isContinuationByte(b(i + 2)))
            return 0;
        // E0 followed by a byte below A0 would be an overlong form of something under U+0800; ED
        // followed by A0 or more would be a surrogate, from U+D800 on.
        if ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuationByte(b(i + 1)) || !isContinuationByte(b(i + 2)) ||
            !isContinuationByte(b(i + 3)))
            return 0;
        // F0 with a second byte below 90 would be overlong, under U+10000; F4 with 90 or more
        // would lie beyond U+10FFFF.
        if ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

} // namespace fw

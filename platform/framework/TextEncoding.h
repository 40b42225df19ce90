#pragma once
// Text encodings at the file boundary. In memory every text is UTF-8; bytes in
// another encoding are converted when they are read from or written to a file.
//
// Shift_JIS is always handled as CP932 (Windows-31J): glibc's "SHIFT_JIS" maps
// 0x5C to the yen sign and 0x7E to the overline, which would change the
// backslashes and tildes of command lines and paths.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

class TextEncoding {
public:
    enum class Id { ASCII, UTF8, ShiftJIS, EUCJP, ISO2022JP, UTF16BE, MacRoman };

    constexpr explicit TextEncoding(Id id = Id::UTF8) : id_(id) {}

    Id id() const { return id_; }
    // The name iconv knows the encoding by ("CP932" for Shift_JIS).
    const char *IconvName() const;
    // A readable name ("Shift_JIS", "UTF-8", ...).
    const char *Name() const;
    // True when every ASCII character is the same single byte in this encoding and
    // the bytes 0x0A and 0x0D occur only as line ends.
    bool IsASCIICompatible() const;

    friend bool operator==(TextEncoding a, TextEncoding b) { return a.id_ == b.id_; }

private:
    Id id_;
};

namespace Encodings {
constexpr TextEncoding ASCII{TextEncoding::Id::ASCII};
constexpr TextEncoding UTF8{TextEncoding::Id::UTF8};
constexpr TextEncoding ShiftJIS{TextEncoding::Id::ShiftJIS};
constexpr TextEncoding EUCJP{TextEncoding::Id::EUCJP};
constexpr TextEncoding ISO2022JP{TextEncoding::Id::ISO2022JP};
constexpr TextEncoding UTF16BE{TextEncoding::Id::UTF16BE};
constexpr TextEncoding MacRoman{TextEncoding::Id::MacRoman};
} // namespace Encodings

// The encoding a name stands for, letter case ignored: "UTF-8", "Shift_JIS",
// "SJIS", "CP932", "Windows-31J", "EUC-JP", "ISO-2022-JP", "UTF-16BE",
// "MacRoman", "macintosh", "US-ASCII"; none for any other name.
std::optional<TextEncoding> EncodingFromName(std::string_view name);

// What a conversion did with bytes it could not take over.
enum class ConversionError {
    None,
    InvalidInput,    // a byte sequence that is not valid in the source encoding
    Unrepresentable, // a character the target encoding cannot hold
    Unsupported,     // the system has no converter for the pair
};

struct ConversionResult {
    std::string text;                              // converted bytes (empty on a strict failure)
    ConversionError error = ConversionError::None; // the first problem met
    // Byte offset of the first problem: in the source for invalid input, in the
    // text as UTF-8 for a character the target cannot hold.
    std::size_t errorOffset = 0;
    std::size_t replacements = 0; // characters replaced (lenient conversions only)
    std::string badCharacter;     // the bytes of the first problem (UTF-8 for an unrepresentable character)

    bool ok() const { return error == ConversionError::None; }
};

// A converter between two encodings (the framework's GetTextConverter).
// Conversions are stateless: each call converts one complete text.
class TextConverter {
public:
    TextConverter(TextEncoding source, TextEncoding target) : source_(source), target_(target) {}

    TextEncoding Source() const { return source_; }
    TextEncoding Target() const { return target_; }

    // Strict: the whole text or a failure naming the first bad character; nothing
    // is dropped or replaced.
    ConversionResult Convert(std::string_view text) const;
    // Strict, as an optional: none when the text cannot be converted whole.
    std::optional<std::string> TryConvert(std::string_view text) const;
    // Lenient: an invalid source byte becomes U+FFFD (or "?" when the target is not
    // Unicode), an unrepresentable character becomes "?"; the result says how many
    // were replaced and where the first one was.
    ConversionResult ConvertLenient(std::string_view text) const;

private:
    TextEncoding source_;
    TextEncoding target_;
};

// A converter between the two encodings; none when the system cannot convert
// between them.
std::optional<TextConverter> GetTextConverter(TextEncoding source, TextEncoding target);

// Convenience: bytes in `encoding` to UTF-8, and UTF-8 to bytes in `encoding`.
// None when a byte is invalid or a character cannot be held.
std::optional<std::string> DecodeText(std::string_view bytes, TextEncoding encoding);
std::optional<std::string> EncodeText(std::string_view utf8, TextEncoding encoding);

// True when the bytes hold no byte above 0x7F.
bool IsASCII(std::string_view bytes);
// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUTF8(std::string_view bytes);

// Length of the well-formed UTF-8 sequence that starts at bytes[i]; 0 when none does
// (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
std::size_t UTF8SequenceLength(std::string_view bytes, std::size_t i);

// The Japanese encoding the bytes are most likely in, or none. Deterministic first:
// pure ASCII gives ASCII (ISO-2022-JP when it holds that encoding's escapes), valid
// UTF-8 gives UTF-8, valid CP932 gives Shift_JIS (unless the bytes are valid EUC-JP
// too and the statistical detector prefers EUC-JP); anything else goes to the
// statistical detector, which may answer EUC-JP, ISO-2022-JP, Shift_JIS or UTF-8.
std::optional<TextEncoding> GuessJapaneseEncoding(std::string_view bytes);

} // namespace fw

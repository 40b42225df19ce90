#pragma once
// Tag bytes as UTF-8 text. Movie tags reach us in many encodings: UTF-8, UTF-16,
// Mac-encoded text, and, in files made on Japanese systems, Shift_JIS (CP932)
// bytes stored where UTF-8 or Mac text belongs, or Shift_JIS bytes that a reader
// already took for Latin-1 (ID3 tags of MP3 files). Each comes out as proper UTF-8.
#include <string>
#include <string_view>

#include "platform/framework/TextEncoding.h"

namespace media {

// bytes as UTF-8: valid UTF-8 stays as it is (unless it is Shift_JIS read as
// Latin-1, see below); otherwise the Japanese encoding fw::GuessJapaneseEncoding
// finds; failing that, the bytes read as `fallback`, any byte it cannot read
// replaced. The result is always valid UTF-8.
//
// Shift_JIS read as Latin-1 is recognised by the C1 control characters
// (U+0080 to U+009F) it yields for the lead bytes 0x81 to 0x9F of kana and
// common kanji; real Latin-1 text never holds them. Such text is turned back
// into its bytes and decoded as CP932 when that succeeds.
std::string TagTextFromBytes(std::string_view bytes, fw::TextEncoding fallback);

// UTF-16 bytes as UTF-8: big-endian unless a byte-order mark says otherwise;
// the mark is dropped, a lone last byte and bad pairs are replaced.
std::string TagTextFromUTF16(std::string_view bytes);

} // namespace media

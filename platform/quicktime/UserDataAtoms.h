#pragma once
// The metadata items of an MP4, QuickTime or 3GPP file, read from the first movie
// record ("moov") with our own bounded atom reader, in file order:
// - moov/udta classic text atoms ("©nam" ...: 16-bit length, 16-bit language,
//   text): key format "udta"; a Mac language code (below 0x400) makes the text
//   Mac-encoded (data type 3), an ISO language makes it UTF-8 (1) or, with a
//   byte-order mark, UTF-16 (2);
// - moov/udta 3GPP asset atoms, listed under the user-data key of the same tag:
//   titl "©nam", perf "©ART", auth "©ART" when there is no perf (else "©aut"),
//   albm "©alb" (its track byte as a "trkn" item), gnre "©gen", yrrc "©day"
//   (unsigned integer), dscp "©des", cprt "©cpy";
// - moov/udta/meta/ilst (handler "mdir"): key format "itsk", one item per
//   "data" atom with its own data type; "----" items as "itlk" under their name;
// - moov/meta with "keys" (handler "mdta"): key format "mdta" under the key text.
// Every size is checked against the enclosing atom and the file; an atom size of
// 0 or below the header size, or one that runs past its parent, ends that walk
// and keeps what was read before it. Values above kMaxValueBytes are left out.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quicktime/MetaData.h"

namespace qt {

inline constexpr std::size_t kMaxValueBytes = 1 << 20;      // one item's value
inline constexpr std::size_t kMaxMetaAtomBytes = 32u << 20; // one udta or meta atom
inline constexpr std::size_t kMaxItems = 4096;

std::vector<MetaDataRecord> ReadUserDataRecords(const std::string &path);
std::vector<MetaDataRecord> ReadUserDataRecordsFromBytes(std::string_view file);

} // namespace qt

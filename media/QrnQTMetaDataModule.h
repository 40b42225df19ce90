#pragma once
// Routines shared by the movie metadata item and reader.
#include <string>
#include <string_view>

namespace QrnQTMetaDataModule {

// The copyright sign U+00A9 (as UTF-8), with which the iTunes-style user-data
// keys begin ("©nam", "©ART", ...). Made on first use and kept for the run.
const std::string &gCpyr();

// A four-character code as the platform hands it over (the memory image of a
// 32-bit number on this little-endian machine) back in reading order: a text of
// exactly four bytes comes back with its bytes reversed, any other unchanged.
std::string SWAP_4CHAR(std::string_view code);

} // namespace QrnQTMetaDataModule

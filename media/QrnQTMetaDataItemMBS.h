#pragma once
// One metadata item of a movie, as the movie metadata reader hands it out. It
// holds one platform item and reads each of its four properties from it once,
// on first use; the value becomes UTF-8 text according to its data type.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/quicktime/MetaData.h"

class QrnQTMetaDataItemMBS {
public:
    // Keeps the platform item; reads nothing from it yet.
    explicit QrnQTMetaDataItemMBS(std::shared_ptr<qt::QTMetaDataItem> item);

    // The key's format in reading order, such as "udta".
    std::string KeyFormat();
    // The key as UTF-8: a key of four bytes in reading order; a "udta" key is
    // Mac-encoded text, so the byte 0xA9 of "©nam" becomes U+00A9. Keys of other
    // formats are UTF-8 text, except that bytes which are not UTF-8 (the 0xA9 of
    // an iTunes-list "©nam") are read as Mac text too, so those keys compare equal
    // to the user-data keys of the same name.
    std::string Key();
    // The value's data type; -1 while the platform gives none.
    std::int32_t DataType();
    // The value as text:
    //   1 UTF-8, 2 UTF-16, 3 Mac-encoded text (Shift_JIS when the bytes are
    //   Japanese, else MacRoman): UTF-8 text, Japanese bytes found and decoded;
    //   21, 22: the signed or unsigned big-endian integer of the first 4, 2 or 1
    //   bytes as decimal text ("0" for no bytes); empty text, asked again next
    //   time, when the platform gives no bytes or reports an error;
    //   any other type: the bytes unchanged.
    std::string Value();

    std::shared_ptr<qt::QTMetaDataItem> mItem;

private:
    std::optional<std::string> mKey;       // none until read
    std::optional<std::string> mKeyformat; // none until read
    std::int32_t mDatatype = -1;
    std::optional<std::string> mValue; // none until read
};

/*
 * Reads an item's properties on demand and turns them into text. Value depends on DataType to
 * choose the decoding, and Key consults KeyFormat only when the key bytes are not ASCII. Results
 * are cached, while a missing platform item gives empty text or type -1.
 */
#include "media/QrnQTMetaDataItemMBS.h"

#include <bit>

#include "media/QrnQTMetaDataModule.h"
#include "media/TagText.h"
#include "platform/framework/Text.h"

QrnQTMetaDataItemMBS::QrnQTMetaDataItemMBS(std::shared_ptr<qt::QTMetaDataItem> item)
    : mItem(std::move(item)) {}

std::string QrnQTMetaDataItemMBS::KeyFormat() {
    if (!mKeyformat && mItem)
        mKeyformat = QrnQTMetaDataModule::SWAP_4CHAR(mItem->GetPropertyString(qt::kPropertyKeyFormat));
    return mKeyformat.value_or(std::string());
}

std::string QrnQTMetaDataItemMBS::Key() {
    if (!mKey && mItem) {
        const std::string bytes = QrnQTMetaDataModule::SWAP_4CHAR(mItem->GetPropertyString(qt::kPropertyKey));
        // An ASCII key reads the same either way. The bytes A9 6E 61 6D are not valid UTF-8, so
        // they become "©nam" by way of MacRoman in any format.
        if (fw::IsASCII(bytes) || (!fw::TextEquals(KeyFormat(), "udta") && fw::IsValidUTF8(bytes)))
            mKey = bytes;
        else
            mKey = fw::TextConverter(fw::Encodings::MacRoman, fw::Encodings::UTF8).ConvertLenient(bytes).text;
    }
    return mKey.value_or(std::string());
}

std::int32_t QrnQTMetaDataItemMBS::DataType() {
    // Negative doubles as "not read yet", so a failed read is repeated on the next call.
    if (mDatatype < 0 && mItem) {
        // Four bytes in the machine's order; a shorter block counts as none.
        const fw::MemoryBlockPtr block = mItem->GetPropertyMemory(qt::kPropertyDataType);
        if (block && block->Size() >= 4) {
            block->SetLittleEndian(std::endian::native == std::endian::little);
            mDatatype = block->Int32Value(0);
        }
    }
    return mDatatype;
}

namespace {

// The big-endian integer of the first 4, 2 or 1 bytes as decimal text.
std::string integerText(fw::MemoryBlock &block, bool isSigned) {
    // Set here because the stored integers are big-endian whatever the machine is.
    block.SetLittleEndian(false);
    const std::size_t size = block.Size();
    if (size >= 4)
        return isSigned ? std::to_string(block.Int32Value(0)) : std::to_string(block.UInt32Value(0));
    // Three bytes use only the first two: 01 00 05 gives "256".
    if (size >= 2)
        return isSigned ? std::to_string(block.Int16Value(0)) : std::to_string(block.UInt16Value(0));
    // The single byte FF gives "-1" signed and "255" unsigned.
    if (size == 1)
        return isSigned ? std::to_string(block.Int8Value(0)) : std::to_string(block.UInt8Value(0));
    return "0";
}

} // namespace

std::string QrnQTMetaDataItemMBS::Value() {
    const std::int32_t type = DataType();
    if (mValue || !mItem)
        return mValue.value_or(std::string());
    switch (type) {
    case qt::kDataTypeUTF8:
        mValue = media::TagTextFromBytes(mItem->GetPropertyString(qt::kPropertyValue), fw::Encodings::UTF8);
        break;
    case qt::kDataTypeUTF16BE:
        mValue = media::TagTextFromUTF16(mItem->GetPropertyString(qt::kPropertyValue));
        break;
    case qt::kDataTypeMacEncodedText:
        mValue =
            media::TagTextFromBytes(mItem->GetPropertyString(qt::kPropertyValue), fw::Encodings::MacRoman);
        break;
    case qt::kDataTypeSignedIntegerBE:
    case qt::kDataTypeUnsignedIntegerBE: {
        const fw::MemoryBlockPtr block = mItem->GetPropertyMemory(qt::kPropertyValue);
        // Returns without filling mValue, which is what makes the next call ask again.
        if (!block || mItem->Lasterror() != 0)
            return std::string();
        mValue = integerText(*block, type == qt::kDataTypeSignedIntegerBE);
        break;
    }
    default:
        // Binary values must stay raw, since the reader's trackField picks its numbers out of the
        // bytes by position.
        mValue = mItem->GetPropertyString(qt::kPropertyValue);
        break;
    }
    return *mValue;
}

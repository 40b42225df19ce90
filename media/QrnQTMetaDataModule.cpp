#include "media/QrnQTMetaDataModule.h"

namespace QrnQTMetaDataModule {

const std::string &gCpyr() {
    static const std::string mGcpyr = "\xC2\xA9";
    return mGcpyr;
}

std::string SWAP_4CHAR(std::string_view code) {
    if (code.size() != 4)
        return std::string(code);
    return {code[3], code[2], code[1], code[0]};
}

} // namespace QrnQTMetaDataModule

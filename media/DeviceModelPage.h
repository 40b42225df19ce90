#pragma once
// The wiki page that describes the conversion settings for a phone or player
// model: the wiki's base address (ending with the character that starts the
// query) followed by the model's page name.
#include <string>
#include <vector>

namespace DeviceModelPage {

// The built-in base address; VIDMORI_KISYU_WIKI_URL replaces it when it holds
// an address the desktop may open.
inline constexpr const char *kWikiBaseURL = "https://klavenet.example/wiki/?";
std::string gWikiBase();

// The models offered in the window's list, in their order.
const std::vector<std::string> &Models();

// The page name of a model as the wiki spells it in an address: its EUC-JP
// bytes, each byte outside the unreserved characters as %XX (a name EUC-JP
// cannot hold goes as UTF-8 bytes the same way). "PSP" stays "PSP".
std::string PageName(const std::string &model);

// gWikiBase() followed by PageName(model).
std::string PageAddress(const std::string &model);

} // namespace DeviceModelPage

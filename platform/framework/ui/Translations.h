#pragma once
// Qt's own texts (standard dialogs, "Quit", button boxes) in the language the
// program speaks: Japanese.

namespace fw {

// Loads Qt's Japanese translations into the running application; false when
// the system has none (the texts then stay English).
bool InstallJapaneseTranslations();

} // namespace fw

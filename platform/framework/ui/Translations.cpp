/*
 * Loads Qt's Japanese texts once and installs them in the running application; later calls return
 * true at once.
 */
#include "platform/framework/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace fw {

bool InstallJapaneseTranslations() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Owned by the application; loaded once.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *qt = new QTranslator(app);
    if (!qt->load(QLocale(QLocale::Japanese, QLocale::Japan), "qt", "_",
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The static pointer stays null after a failed load, so a later call tries again.
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    translator = qt;
    return true;
}

} // namespace fw

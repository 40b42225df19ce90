#include "tools/ui/ToolWindows.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/quicktime/ui/ExportSettingsDialog.h"
#include "tools/VI3ZARUzirezu.h"
#include "tools/ui/QTTypeListWin.h"

namespace tools::ui {

void InstallToolWindows() {
    qt::ui::InstallExportSettingsDialog();
    SetComponentListShower([](const std::string &filter) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // The tool does not wait for the window.
        QMetaObject::invokeMethod(app, [filter] { QTTypeListWin::Shared()->ShowFilter(filter); },
                                  Qt::QueuedConnection);
    });
}

} // namespace tools::ui

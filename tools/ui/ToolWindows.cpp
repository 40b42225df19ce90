#include "tools/ui/ToolWindows.h"

#include "platform/framework/Timer.h"
#include "platform/quicktime/ui/ExportSettingsDialog.h"
#include "tools/VI3ZARUzirezu.h"
#include "tools/ui/QTTypeListWin.h"

namespace tools::ui {

void InstallToolWindows() {
    qt::ui::InstallExportSettingsDialog();
    SetComponentListShower([](const std::string &filter) {
        // The tool does not wait for the window.
        fw::PostToEventLoop([filter] { QTTypeListWin::Shared()->ShowFilter(filter); });
    });
}

} // namespace tools::ui

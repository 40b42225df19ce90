#include "tools/ui/ToolWindows.h"

#include "platform/framework/Timer.h"
#include "platform/quicktime/ui/ExportSettingsDialog.h"
#include "tools/VI3ZARUzirezu.h"
#include "tools/ui/QTTypeListWin.h"

namespace tools::ui {

void InstallToolWindows(std::function<const fw::Window *()> owner) {
    qt::ui::InstallExportSettingsDialog();
    SetComponentListShower([owner = std::move(owner)](const std::string &filter) {
        // The tool does not wait for the window.
        fw::PostToEventLoop([owner, filter] {
            const std::shared_ptr<QTTypeListWin> list = QTTypeListWin::Shared();
            // A list not on screen opens over the owner; one shown stays where the user left it.
            if (const fw::Window *over = owner ? owner() : nullptr; over && !list->Visible())
                list->PlaceOver(*over);
            list->ShowFilter(filter);
        });
    });
}

} // namespace tools::ui

#include "app/TagEditorLink.h"

#include <utility>

namespace TagEditorLink {

namespace {
Handler &installed() {
    static Handler handler;
    return handler;
}
} // namespace

void SetHandler(Handler handler) {
    installed() = std::move(handler);
}

bool Available() {
    return static_cast<bool>(installed());
}

bool StartShow(std::shared_ptr<CConvSetting> job, std::int32_t row) {
    Handler handler = installed();
    if (!handler)
        return false;
    handler(std::move(job), row);
    return true;
}

} // namespace TagEditorLink

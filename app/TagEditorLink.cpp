/*
 * Keeps the handler in one function-local static, created on first use, so what SetHandler stores
 * is what Available and StartShow consult.
 */
#include "app/TagEditorLink.h"

#include "app/WindowHook.h"

namespace TagEditorLink {

namespace {
WindowHook<std::shared_ptr<CConvSetting>, std::int32_t> &hook() {
    static WindowHook<std::shared_ptr<CConvSetting>, std::int32_t> installed;
    return installed;
}
} // namespace

void SetHandler(Handler handler) {
    hook().Set(std::move(handler));
}
bool Available() {
    return hook().Available();
}
bool StartShow(std::shared_ptr<CConvSetting> job, std::int32_t row) {
    return hook().Call(std::move(job), row);
}

} // namespace TagEditorLink

#pragma once
// ReelKit loaded once through the program's plug-in host from the
// application folder, and its members bound by declaration text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/framework/PluginHost.h"
#include "platform/framework/WellKnownFolders.h"

namespace rktest {

inline fw::PluginHost &host() {
    static bool loaded = [] {
        fw::SpecialFolder::SetExecutableFile(
            fw::FolderItem::FromPath(VIDMORI_APP_DIR "/Vidmori.app/Contents/MacOS/vidmori"));
        std::string error;
        const bool ok = fw::PluginHost::Instance().LoadFromProgramFolder("ReelKit.so", &error);
        fw::SpecialFolder::SetExecutableFile(std::nullopt);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    (void)loaded;
    return fw::PluginHost::Instance();
}

// A bound member; the test fails when the text or the type does not fit.
template <class Fn> Fn *member(const char *className, const char *declaration) {
    Fn *f = host().Bind<Fn>(className, declaration);
    EXPECT_NE(f, nullptr) << className << "." << declaration;
    return f;
}

inline fw::FolderItemRef item(const std::string &path) {
    return fw::PluginHost::WrapFolderItem(*fw::FolderItem::FromPath(path));
}

} // namespace rktest

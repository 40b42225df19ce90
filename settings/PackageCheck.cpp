/*
 * Tells which part of the converter package is absent and words the message for it. Check stops at
 * the first part that fails, so one answer may hide further gaps.
 */
#include "settings/PackageCheck.h"

namespace PackageCheck {

namespace {
bool folderWithAtLeast(const fw::FolderItem &item, int count) {
    return item.Exists() && item.Directory() && item.Count() >= count;
}
} // namespace

Missing Check(const std::optional<fw::FolderItem> &applicationFolder) {
    if (!applicationFolder)
        return Missing::Clipmori;
    if (!folderWithAtLeast(applicationFolder->ChildIgnoringCase("default_setting"), 1))
        return Missing::Clipmori;
    const fw::FolderItem cores = applicationFolder->ChildIgnoringCase("cores");
    // With a single item in cores, even ffmpeg itself, the answer is Clipmori; FFmpeg is reported
    // only when at least two other items are there.
    if (!folderWithAtLeast(cores, 2))
        return Missing::Clipmori;
    if (!cores.ChildIgnoringCase("ffmpeg").Exists())
        return Missing::FFmpeg;
    return Missing::Nothing;
}

std::string MissingName(Missing what) {
    switch (what) {
    case Missing::Clipmori:
        return "Clipmori";
    case Missing::FFmpeg:
        return "マック用のffmpeg";
    case Missing::Nothing:
        break;
    }
    return {};
}

std::string Message(Missing what) {
    if (what == Missing::Nothing)
        return {};
    return MissingName(what) + "のファイルが正しくインストールされていないようです...\n" +
           "Vidmoriに同梱の「インストール」のファイルを読んで正しくインストールして下さい...";
}

} // namespace PackageCheck

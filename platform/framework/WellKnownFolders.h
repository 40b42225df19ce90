#pragma once
// The user's and the program's well-known folders. None of these creates a
// folder; each gives the item whether or not it exists (none only when no
// absolute path can be formed at all).
//
// Sources, so tests can point every one at a temporary folder:
//   Home          $HOME (absolute), else the password database
//   Preferences   $XDG_CONFIG_HOME, else ~/.config (empty or relative counts as unset)
//   Documents, Desktop, Music
//                 XDG_*_DIR in $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents,
//                 ~/Desktop, ~/Music
//   Temporary     $TMPDIR (absolute), else /tmp
//   Trash         $XDG_DATA_HOME/Trash, else ~/.local/share/Trash
//   Applications  $VIDMORI_APPLICATIONS_DIR (absolute), else ~/Applications
//   ExecutableFile  /proc/self/exe, or the file set by SetExecutableFile
#include <optional>
#include <string>

#include "platform/framework/FolderItem.h"

namespace fw::SpecialFolder {

std::optional<FolderItem> Home();
std::optional<FolderItem> Preferences();
std::optional<FolderItem> Documents();
std::optional<FolderItem> Desktop();
// The folder outputs go to unless the user picks another: the Desktop when it
// is a folder that exists, else the home folder.
std::optional<FolderItem> DesktopOrHome();
std::optional<FolderItem> Music();
std::optional<FolderItem> Temporary();
std::optional<FolderItem> Trash();
std::optional<FolderItem> Applications();

// The running program file.
std::optional<FolderItem> ExecutableFile();
// Replaces the running program file for the rest of the run (tests, and a
// program that knows better); none goes back to /proc/self/exe.
void SetExecutableFile(const std::optional<FolderItem> &file);

// The bundle: three levels above the program file (Vidmori.app for
// Vidmori.app/Contents/MacOS/vidmori).
std::optional<FolderItem> ApplicationBundle();
// The bundle's "Contents" folder: two levels above the program file.
std::optional<FolderItem> BundleContents();
// "Contents/Resources" of the bundle.
std::optional<FolderItem> BundleResources();
// The application folder: the folder that holds the bundle.
std::optional<FolderItem> ApplicationFolder();

} // namespace fw::SpecialFolder

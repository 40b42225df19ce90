#pragma once
// The program-wide objects of the main program and the one entry for every
// item it is asked to open.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/OrlanLapperPaths.h"

class cWin;
class PreferClass;
class ResentFileClass;

namespace Globals {

// The preferences and the recent-files list, made and read at start-up.
inline std::shared_ptr<PreferClass> gPref;
inline std::shared_ptr<ResentFileClass> gRecent;
// The main window; none until it is first opened.
inline std::shared_ptr<cWin> MainWin;
// The main window has been opened (at start-up or by MainWinOpen).
inline bool MainWinOpend = false;
// The main window is hidden instead of closed, and its left edge then.
inline bool MainWinHide = false;
inline std::int32_t MainWinLeft = 0;
// The open progress-only windows from index 1; index 0 is never used.
inline std::vector<std::shared_ptr<cWin>> ProgW{nullptr};
// The last window id handed out.
inline std::int32_t gCounter = 0;
// Lines of start-up for the main window's log, written there when it opens.
inline std::vector<std::string> StartupNotes;

// Opens one item: none or a missing item opens the main window; a folder
// opens its items one by one, in name order (a folder reached again through a
// link is not walked twice), except job files, which are only named in the
// main window's log; a job file that asks for a progress-only run gets
// a progress-only window of its own; any other item goes to the main window,
// which opens it by its kind (a hidden file is ignored there).
void DoFileOpen(const OrlanLapper::Item &item);
// Whether the item is a job file (name ending ".vjb") that can be read and
// asks for a progress-only run. Each file that passes the name tests takes a
// job id.
bool CheckOnlyProgress(const OrlanLapper::Item &item);
// Runs a job file in a new progress-only window, appended to ProgW. The one
// way to such a window: a job file that asks for it is handed here, never back
// to DoFileOpen, so no file goes back and forth.
void OpenProgressOnly(const fw::FolderItem &file);
// The web address that text holds (see LinkFiles::WebAddress) goes to the
// download dialog for window (none: the main window is found then). Until
// the dialog exists, the window (else the main window) logs that downloading
// is not available yet and the program beeps. Text without an http(s) address
// is ignored.
void DoTextOpen(const std::string &text, cWin *window);
// A base name that the file system takes for a file named name + extension
// (extension with its dot): "/" and NUL replaced, cut at a character boundary
// so the whole name fits 255 bytes, then probed by creating the file in the
// temporary folder's "CheckFileName" and shortened by one character while that
// fails. A name that shrinks to nothing becomes the short date and time (with
// "/" and ":" replaced). With withExtension the result carries the extension.
std::string CheckCreateFileName(const std::string &name, const std::string &extension, bool withExtension);
// Makes sure the main window exists and shows it; the start-up lines go into its log.
void MainWinOpen();
// The index in ProgW of the progress-only window with that window id; 0 when none.
std::int32_t FindIndexProgW(std::int32_t id);

// Drops every window and object (tests, and the end of the program).
void Reset();

} // namespace Globals

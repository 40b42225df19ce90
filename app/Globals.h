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

// Opens one item: none or a missing item opens the main window; a folder
// opens its items one by one (a folder reached again through a link is not
// walked twice); any other item goes to the main window, which queues it.
void DoFileOpen(const OrlanLapper::Item &item);
// Text that holds a web address is for the download dialog, which this
// version does not have yet: such text is refused with the beep, other text is
// ignored.
void DoTextOpen(const std::string &text, cWin *window);
// Makes sure the main window exists and shows it.
void MainWinOpen();
// The index in ProgW of the progress-only window with that window id; 0 when none.
std::int32_t FindIndexProgW(std::int32_t id);

// Drops every window and object (tests, and the end of the program).
void Reset();

} // namespace Globals

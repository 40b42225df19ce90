#pragma once
// Progress records: what a progress-only window and the shared job progress
// window exchange. The job's window writes name, percent and message once a
// second and reads a stop request back; the progress window lists every record
// and writes the stop request. DownProgModule keeps the records of the program
// run, hands out their ids and keeps the progress window's place and size in the
// position file <Preferences>/Quorin Utilities/DownloadProgress/<application
// name without its first ".app">.txt (four lines: left, top, width, height).
//
// Everything here is used on the event-loop thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/OrlanLapperPaths.h"

struct DownProgData {
    // Takes the next id of the run (the first record gets 1).
    DownProgData();

    std::string mName;     // the job's name line
    double mVal = 0;       // percent done, 0-100; 0: no percent (indeterminate bar)
    std::string mMsg;      // the job's status line
    std::int32_t mID = 0;  // unique within the run
    std::int32_t mErr = 0; // a job error number asked for from outside (-60: stop)
    bool mCmp = false;     // the job has finished, or is to end
    std::string mIDX;      // shown before the name ("(中止) " after a stop)
};

namespace DownProgModule {

// The records, from index 1; index 0 is always empty. An entry is empty between
// its window's closing and the progress window's next refresh.
inline std::vector<std::shared_ptr<DownProgData>> gDPD{nullptr};
// The last id handed out.
inline std::int32_t gDWCounter = 0;
// The position file; none until InitDLP runs.
inline OrlanLapper::Item gDLPFile;
// The progress window's left, top, width and height (0: none stored).
inline std::int32_t gDLWinLeft = 0;
inline std::int32_t gDLWinTop = 0;
inline std::int32_t gDLWinWidth = 0;
inline std::int32_t gDLWinHeight = 0;

// The index in gDPD of the record with that id; 0 when there is none.
std::int32_t FindIndexOfDPD(std::int32_t id);
// The application's name as the system reports it (Qt's application name, else
// the running program's file name).
std::string ApplicationName();
// The position file's name for an application name: the name with its first
// ".app" (letter case ignored) removed, then ".txt".
std::string PositionFileName(const std::string &applicationName);
// Sets gDLPFile (creating its folders) and writes the file when it is missing.
void InitDLP();
// Reads the file into the four globals: lines 1 and 2 always, lines 3 and 4
// only when the file goes on after line 2; a line without a number reads 0. A
// missing or unreadable file leaves the globals as they are.
void ReadDLPData();
// Writes the four globals into the file, one decimal number a line (through a
// temporary file and a rename). Nothing when the file cannot be written.
void WriteDLPData();

// What a progress-only window writes into its record once a second: the name
// line, the remaining-time line (the status line when that is empty) and the
// bar's percent (0 when the bar has no maximum). Texts are written only when
// they differ other than in letter case.
void MirrorProgress(DownProgData &record, const std::string &name, const std::string &leftTime,
                    const std::string &status, std::int32_t barValue, std::int32_t barMaximum);

// Back to the state at program start (tests).
void Reset();

} // namespace DownProgModule

#pragma once
// Routines the run half of the main window shares between its files. They
// work on the window's public run state; none is part of the window's
// interface.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/player/NjbTrackQrn.h"

class cWin;
class CConvSetting;
namespace fw {
class FolderItem;
}
namespace engine {
struct ExpandedCommand;
}

namespace runhalf {

// One line into the window's log (label "=" text, or text alone).
void Log(cWin &w, std::string_view text, std::string_view label = {});

// The lines of commands from index from on that cannot run (their ffmpeg
// refused, or a line that would need a shell): each reason is logged once,
// and the job ends with 111 (unless it has failed already), so nothing more
// of it runs.
void RefuseUnrunnableLines(cWin &w, CConvSetting &job, const std::vector<engine::ExpandedCommand> &commands,
                           std::size_t from);

// Clock of the run: total seconds of the framework's date clock.
double Now();

// A step failed with an exception (where: which routine): the job ends with
// 111 and the queue goes on. Never throws.
void FailStep(cWin &w, const std::string &where, const std::string &what);

// The stop buttons while a step polls: a disabled skip button is enabled when a
// job waits, a disabled abort button is enabled.
void OfferStopButtons(cWin &w);
// Both stop buttons disabled (the end of every ffmpeg or shell step).
void DisableStopButtons(cWin &w);

// Asks the running work to end: the running container tool is asked to stop
// (its step ends when it has, with the job's error number), "q" to a running
// ffmpeg (killed with its process group when it still runs ten seconds later),
// and the running shell step's child closed at once and dropped.
void StopChildren(cWin &w);
// "q" to the window's ffmpeg when it runs and has not been asked yet; arms the
// kill timer.
void AskFFmpegToQuit(cWin &w);
// Ends an ffmpeg that outlived its "q" (the kill timer's action).
void KillLingeringFFmpeg(cWin &w);

// Watches the child of a running ffmpeg or shell step and runs the step's poll
// as soon as the child has exited (the end watch's action).
void EndWatchTick(cWin &w);
// Starts the end watch for the step just started.
void WatchStepEnd(cWin &w);

// Ends the ffmpeg step / the shell step (their timers off, buttons, result
// logged, next line).
void EndFFmpegStep(cWin &w);
void EndShellStep(cWin &w);

// At the end of a job: the output its lines made in the private folder moves
// into its destination when the job has no error (the window's OutputRealFi then
// names where it went); otherwise OutputRealFi names the output left in the
// private folder, for the finish to find it missing or put it in the Trash.
void PlaceOutput(cWin &w);
// At the end of a job: what the job made in the work folder goes, unless it is
// to be kept; so do the output's private folder with anything left in it, the
// names the expansion held for the job and its download stages.
void ReleaseJobFiles(cWin &w);
// The job leaves the window, which goes back to idle: the controls of an idle
// window, the progress record complete, and the queue driver armed for its
// next look (a stop request still holds the waiting jobs back).
void BecomeIdle(cWin &w);

// Delivers a good output of output type 2 (music library) or 3 (the iPod
// named by the job's iPodName) with the job's tags; false (nothing done)
// for any other output type. An add that fails is logged with its reason and
// ends the job with 112; the output stays.
bool DeliverToLibrary(cWin &w, CConvSetting &job, const fw::FolderItem &file);
// A delivery that did not happen: the job ends with 112 and its line goes into
// the log (after the lines that say what failed); the output stays.
void FailDelivery(cWin &w, CConvSetting &job);

// Asks a question during a job's finish (ask shows it and returns once it has
// been answered). A quit that comes while it is up ends the job there and then
// through endNow (EndFinishUnderQuestion); false then, and the caller leaves
// the job alone: nothing more of its finish runs. An exception of ask passes
// through; however the question is left, no later quit reaches endNow.
bool AskDuringFinish(cWin &w, const std::function<void()> &ask, std::function<void()> endNow);
// The quit's side of it: while a question of the finish is up, the job takes
// errNum and errStr and ends now, its output kept where it is. False, doing
// nothing, when no such question is up.
bool EndFinishUnderQuestion(cWin &w, std::int32_t errNum, const std::string &errStr);

// The track a job sends to a player: the file, its size and the job's title,
// and each of artist, album, genre, year and track number that the job gives
// (year and track number as the number their text begins with).
NjbTrackQrn PlayerTrack(const CConvSetting &job, const std::string &path, std::uint64_t size);
// Sends a good output of output type 4 to the attached player and calls then
// when it is over (on the event loop, after the transfer's worker is done).
// No player, a failed connection or a failed transfer ends the job with 112;
// the output stays. A quit while the player is asked for ends the job with the
// quit's result (then runs inside the quit) and nothing of the delivery follows.
void SendToPlayer(cWin &w, CConvSetting &job, const fw::FolderItem &file, std::function<void()> then);

// A stop (of the job, from the progress window, or by quitting) that comes
// while the job's output is being sent to a player: the transfer is asked to
// stop, and the job ends with errNum (and errStr, when given) only when the
// transfer really stopped; one that ended well first keeps the job's result.
// False, doing nothing, when no transfer runs.
bool StopTransfer(cWin &w, std::int32_t errNum, std::optional<std::string> errStr = std::nullopt);

// Closes the window after the current handler has returned.
void CloseSoon(cWin &w);

} // namespace runhalf

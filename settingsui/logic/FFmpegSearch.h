#pragma once
// The search for ffmpeg programs that the preferences window lists: a bounded
// walk of the places where programs live (the PATH folders, /usr/local, /opt,
// the home folder to a limited depth and the folder that holds the converter
// package) on a worker thread, the filters that keep only programs, and the
// owner label of each program ("Vidmoriの…"/"Clipmoriの…" for the running
// application folder's own cores folder, "Xの…" for a program inside
// X.app/Contents/MacOS).
//
// A program is judged by the path it resolves to (fw::JudgePath): the file,
// every link on the way and every folder passed through must be the user's or
// root's and writable by nobody else, so nothing on that path can change
// between the check and a run but by the user or root. Hits carry the
// resolved path, which is what gets stored and run; a program reached by two
// names is listed once.
//
// Hits come to onHit on the worker thread in the order found; the package's
// own ffmpeg never comes (nor a name that leads to the same file), nor any
// file that fails the checks made without running it (ListableFFmpeg): the
// search never starts a program it finds, which may have been put there by
// anyone. Only a program the user chooses is started, with -version
// (RunsAsFFmpeg). Cancel (or the destructor) stops the walk at its next step.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/NameSearch.h"
#include "platform/framework/Worker.h"

struct FFmpegHit {
    std::string path;          // the program's POSIX path, every link resolved
    std::string label;         // its owner label
    bool storedChoice = false; // the same file as the stored choice
};

// How a search ended, and whether it met the package's own ffmpeg (which is
// never a hit).
struct FFmpegSearchResult : fw::NameSearchResult {
    bool ownFound = false;
};

class FFmpegSearch {
public:
    struct Options {
        std::vector<fw::NameSearchRoot> roots;
        fw::NameSearchLimits limits;
        // The package's own ffmpeg, left out of the hits.
        OrlanLapper::Item ownFFmpeg;
        // The path of the program chosen earlier (may be empty).
        std::string storedChoice;
        // Called on the worker thread with each folder before it is read.
        std::function<void(const std::string &, const std::stop_token &)> onFolder;
    };
    // The places searched by default: the PATH folders (their own entries),
    // /usr/local and /opt (4 levels), the home folder (6 levels) and the
    // folder holding the application folder (4 levels); the package's own
    // ffmpeg and the stored choice from the preferences given.
    static Options DefaultOptions(const std::string &storedChoice);

    using HitHandler = std::function<void(const FFmpegHit &)>;
    using DoneHandler = std::function<void(const FFmpegSearchResult &)>;
    FFmpegSearch(Options options, HitHandler onHit, DoneHandler onDone);
    // Stops the walk and waits for the worker.
    ~FFmpegSearch();
    FFmpegSearch(const FFmpegSearch &) = delete;
    FFmpegSearch &operator=(const FFmpegSearch &) = delete;

    // Starts the walk on the worker thread (once).
    void Start();
    // Asks the walk to stop; returns at once.
    void Cancel();
    // Runs the whole search on the calling thread (benchmarks).
    FFmpegSearchResult Run(std::stop_token stop = {});

    // --- The filters and labels --------------------------------------------
    // The name as the user sees it: an application bundle "X.app" shows as "X".
    static std::string DisplayName(const fw::FolderItem &item);
    // Whether a hit may be listed: not a folder, not a source file or document
    // by its extension (exe, c, h, txt, cpp, m, rtf, texi, ref, any letter
    // case), and CheckPermFFmpeg.
    static bool CheckListFFmpeg(const fw::FolderItem &item);
    // A regular file this user may run.
    static bool CheckPermFFmpeg(const fw::FolderItem &item);
    // What the search checks without running anything: fw::JudgePath takes
    // the path as a file (nothing on the way another user can change), and
    // what it resolves to is an ELF executable this user may run. The
    // resolved path when it passes; none otherwise.
    static std::optional<std::string> ListableFFmpeg(const std::string &path);
    // Whether the program runs as an ffmpeg: ListableFFmpeg, then the path it
    // resolved to (the one judged, never the name given) is started with
    // -version; it must exit 0 and begin its answer with "ffmpeg version". The resolved path when it does;
    // none otherwise. The program gets kVersionTimeLimit to answer; a stop request ends it at once. Blocks:
    // never call it on the event loop.
    static std::optional<std::string> RunsAsFFmpeg(const std::string &path, std::stop_token stop = {});
    static constexpr std::chrono::milliseconds kVersionTimeLimit{3000};
    // The owner label: "Vidmoriの" / "Clipmoriの" + name for a program in the
    // "cores" folder of the running application folder (Vidmori when that
    // folder holds the program Vidmori), bundle name + "の" + name three levels
    // below an application bundle, else the name. A copy of a package
    // elsewhere is anyone's: its programs get no package label.
    static std::string GetFFmpegApplication(const fw::FolderItem &item);

private:
    Options options_;
    HitHandler onHit_;
    DoneHandler onDone_;
    fw::Worker worker_;
};

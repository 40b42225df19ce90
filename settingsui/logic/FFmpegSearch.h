#pragma once
// The search for ffmpeg programs that the preferences window lists: a bounded
// walk of the places where programs live (the PATH folders, /usr/local, /opt,
// the home folder to a limited depth and the folder that holds the converter
// package) on a worker thread, the filters that keep only programs, and the
// owner label of each program ("Clipmoriの…" for a package's cores folder,
// "Xの…" for a program inside X.app/Contents/MacOS).
//
// Hits come to onHit on the worker thread in the order found; the package's
// own ffmpeg never comes, nor any file that fails the checks made without
// running it (ListableFFmpeg): the search never starts a program it finds,
// which may have been put there by anyone. Only a program the user chooses is
// started, with -version (RunsAsFFmpeg). Cancel (or the destructor) stops the
// walk at its next step.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/NameSearch.h"
#include "platform/framework/Worker.h"

struct FFmpegHit {
    std::string path;          // the program's POSIX path
    std::string label;         // its owner label
    bool storedChoice = false; // the same file as the stored choice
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
    using DoneHandler = std::function<void(const fw::NameSearchResult &)>;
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
    fw::NameSearchResult Run(std::stop_token stop = {});

    // --- The filters and labels --------------------------------------------
    // The name as the user sees it: an application bundle "X.app" shows as "X".
    static std::string DisplayName(const fw::FolderItem &item);
    // Whether a hit may be listed: not a folder, not a source file or document
    // by its extension (exe, c, h, txt, cpp, m, rtf, texi, ref, any letter
    // case), and CheckPermFFmpeg.
    static bool CheckListFFmpeg(const fw::FolderItem &item);
    // A regular file this user may run.
    static bool CheckPermFFmpeg(const fw::FolderItem &item);
    // Whether another user can change the program (links followed): its
    // owner is neither the user nor root, or its group or others may write it.
    // False for a file that cannot be looked at (it is no program to run).
    static bool WritableByOthers(const std::string &path);
    // What the search checks without running anything: an ELF executable
    // (links followed) this user may run that no other user can change.
    static bool ListableFFmpeg(const std::string &path);
    // Whether the program runs as an ffmpeg: ListableFFmpeg, and, started with
    // -version, it exits 0 and begins its answer with "ffmpeg version". The
    // program gets kVersionTimeLimit to answer; a stop request ends it at
    // once. Blocks: never call it on the event loop.
    static bool RunsAsFFmpeg(const std::string &path, std::stop_token stop = {});
    static constexpr std::chrono::milliseconds kVersionTimeLimit{3000};
    // The owner label: "Vidmoriの" / "Clipmoriの" + name for a program in a
    // package's "cores" folder (Vidmori when the package holds the program
    // Vidmori), bundle name + "の" + name three levels below an application
    // bundle, else the name.
    static std::string GetFFmpegApplication(const fw::FolderItem &item);

private:
    Options options_;
    HitHandler onHit_;
    DoneHandler onDone_;
    fw::Worker worker_;
};

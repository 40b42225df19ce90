/*
 * Walks a set of folders for programs named ffmpeg and reports each acceptable one, with its
 * label, to a handler. Every name found passes through filters inside Run: kind and extension,
 * comparison with the package's own program, then trust and file content of the resolved path, and
 * last the set of paths already listed. Start does this on a worker thread, where both handlers
 * are called too; Run does it on the caller's. RunsAsFFmpeg stands apart from the walk and is the
 * one place where a program is started.
 */
#include "settingsui/logic/FFmpegSearch.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "foundation/MVidmori.h"
#include "platform/framework/Shell.h"
#include "platform/framework/Text.h"
#include "platform/framework/TrustedPath.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/PreferClass.h"

namespace {

constexpr int kSystemDepth = 4;
constexpr int kHomeDepth = 6;
constexpr int kPackageParentDepth = 4;

// The text after the last "." of a name; the whole name when it holds none.
std::string extensionOf(const std::string &name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

bool isBundleName(const std::string &name) {
    // extensionOf gives back the whole name when there is no dot, so a folder called just "app"
    // needs the second test to be kept out.
    return fw::TextEquals(extensionOf(name), "app") && name.find('.') != std::string::npos;
}

// A file that begins with the ELF magic (links followed): a compiled program,
// not a script or a text that happens to be executable.
bool isELF(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    // A file shorter than four bytes fails the read and counts as no program.
    return in.read(magic, sizeof magic) && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' &&
           magic[3] == 'F';
}

} // namespace

FFmpegSearch::Options FFmpegSearch::DefaultOptions(const std::string &storedChoice) {
    Options o;
    // Empty and relative PATH entries are skipped, since their meaning depends on the current
    // folder. Depth 0 keeps the walk to the folder's own entries.
    if (const char *path = std::getenv("PATH"))
        for (const std::string &folder : fw::Split(path, ":"))
            if (!folder.empty() && folder.front() == '/')
                o.roots.push_back({folder, 0});
    o.roots.push_back({"/usr/local", kSystemDepth});
    o.roots.push_back({"/opt", kSystemDepth});
    if (auto home = fw::SpecialFolder::Home())
        o.roots.push_back({home->POSIXPath(), kHomeDepth});
    if (auto package = fw::SpecialFolder::ApplicationFolder())
        if (auto parent = package->Parent())
            o.roots.push_back({parent->POSIXPath(), kPackageParentDepth});
    o.ownFFmpeg = PreferClass::PackageFFmpeg();
    o.storedChoice = storedChoice;
    return o;
}

FFmpegSearch::FFmpegSearch(Options options, HitHandler onHit, DoneHandler onDone)
    : options_(std::move(options)), onHit_(std::move(onHit)), onDone_(std::move(onDone)) {}

FFmpegSearch::~FFmpegSearch() {
    // The stop must be asked for before the join, or the destructor would wait for the whole walk.
    // The worker uses this object's members, so they may not go away until it has ended; a handler
    // still running is waited for as well.
    worker_.RequestStop();
    worker_.Join();
}

void FFmpegSearch::Start() {
    if (worker_.Joinable())
        return;
    worker_.Start([this](std::stop_token stop) {
        const FFmpegSearchResult result = Run(stop);
        // Comes after the last hit, and also when the walk was cancelled.
        if (onDone_)
            onDone_(result);
    });
}

void FFmpegSearch::Cancel() {
    // Hits may still arrive after this returns, until the walk notices the request.
    worker_.RequestStop();
}

FFmpegSearchResult FFmpegSearch::Run(std::stop_token stop) {
    // Stays null when the package has no such file; the comparison below is then skipped and
    // ownFound remains false.
    const OrlanLapper::Item own =
        options_.ownFFmpeg && options_.ownFFmpeg->Exists() ? options_.ownFFmpeg : OrlanLapper::Item();
    const OrlanLapper::Item stored = options_.storedChoice.empty()
                                         ? OrlanLapper::Item()
                                         : OrlanLapper::QrnPathToFolderItem(options_.storedChoice, false);
    FFmpegSearchResult result;
    std::set<std::string> listed; // resolved paths: a program reached by two names is one row
    // The callbacks hold references to locals of Run and are valid only during this call.
    fw::NameSearchCallbacks callbacks;
    callbacks.onFolder = options_.onFolder;
    callbacks.onHit = [&](const std::string &path) {
        const OrlanLapper::Item item = fw::FolderItem::FromPath(path);
        if (!item || !CheckListFFmpeg(*item))
            return false;
        // Compared before the trust checks, so the package's own program is noted as found even if
        // it would fail them.
        if (own && MVidmori::EqualFile(item, own)) {
            result.ownFound = true;
            return false;
        }
        const std::optional<std::string> resolved = ListableFFmpeg(item->POSIXPath());
        // The set holds resolved paths, so when /opt/a/ffmpeg links to /usr/local/bin/ffmpeg,
        // whichever comes second is dropped here.
        if (!resolved || !listed.insert(*resolved).second)
            return false;
        // Label and stored-choice mark are taken from the resolved program, so a link in a PATH
        // folder gets the label of the place it leads to.
        const OrlanLapper::Item program = fw::FolderItem::FromPath(*resolved);
        if (!program)
            return false;
        FFmpegHit hit{*resolved, GetFFmpegApplication(*program),
                      stored && MVidmori::EqualFile(program, stored)};
        if (onHit_)
            onHit_(hit);
        return true;
    };
    // Only the base part is assigned, because the callbacks have set ownFound in the same object
    // during the search and replacing the whole would lose it.
    static_cast<fw::NameSearchResult &>(result) =
        fw::SearchByName(options_.roots, "ffmpeg", options_.limits, stop, callbacks);
    return result;
}

std::string FFmpegSearch::DisplayName(const fw::FolderItem &item) {
    std::string name = item.DisplayName();
    // The 4 is the length of ".app". A plain file with such a name keeps it, as only a folder can
    // be a bundle.
    if (isBundleName(name) && item.Directory())
        name.resize(name.size() - 4);
    return name;
}

bool FFmpegSearch::CheckListFFmpeg(const fw::FolderItem &item) {
    if (item.Directory())
        return false;
    // A name without a dot is its own extension, so plain "ffmpeg" passes the list below.
    const std::string ext = extensionOf(DisplayName(item));
    for (const char *refused : {"exe", "c", "h", "txt", "cpp", "m", "rtf", "texi", "ref"})
        if (fw::TextEquals(ext, refused))
            return false;
    return CheckPermFFmpeg(item);
}

bool FFmpegSearch::CheckPermFFmpeg(const fw::FolderItem &item) {
    return fw::IsExecutableFile(item.POSIXPath());
}

std::optional<std::string> FFmpegSearch::ListableFFmpeg(const std::string &path) {
    const fw::PathTrust trust = fw::JudgePath(path, fw::TrustedKind::File);
    // The later tests look at the resolved path, not the one given, so the file tested is the file
    // returned.
    if (!trust.Trusted() || !fw::IsExecutableFile(trust.resolved) || !isELF(trust.resolved))
        return std::nullopt;
    return trust.resolved;
}

std::optional<std::string> FFmpegSearch::RunsAsFFmpeg(const std::string &path, std::stop_token stop) {
    // Judged afresh on each call, so a path listed earlier that no longer passes is not started.
    const std::optional<std::string> resolved = ListableFFmpeg(path);
    if (!resolved)
        return std::nullopt;
    // Asynchronous, so that the loop below can watch the stop request and the time limit while the
    // program runs.
    fw::Shell program(fw::Shell::ModeAsynchronous);
    if (!program.Execute({*resolved, "-version"}))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kVersionTimeLimit;
    std::string answer;
    while (true) {
        program.Poll();
        answer += program.ReadAll();
        if (!program.IsRunning())
            break;
        // The size limit ends a program that keeps printing before its time is up; one that is
        // closed here counts as no ffmpeg, whatever it has answered.
        if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline || answer.size() > 65536) {
            program.Close();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Picks up output that arrived between the last read in the loop and the program's end.
    program.Poll();
    answer += program.ReadAll();
    if (!program.Status().Ok() || !fw::StartsWithText(fw::LTrim(answer), "ffmpeg version "))
        return std::nullopt;
    return resolved;
}

std::string FFmpegSearch::GetFFmpegApplication(const fw::FolderItem &item) {
    const std::string name = DisplayName(item);
    const OrlanLapper::Item parent = item.Parent();
    if (!parent || !parent->Exists())
        return name;
    const bool cores = fw::TextEquals(DisplayName(*parent), "cores");
    const OrlanLapper::Item up = parent->Parent();
    if (!up || !up->Exists())
        return name;
    // Only the running application folder's own programs carry its label: a
    // folder of the same shape elsewhere may be anyone's.
    if (cores && MVidmori::EqualFile(up, fw::SpecialFolder::ApplicationFolder())) {
        // The program Vidmori is its bundle "Vidmori.app" here.
        const bool vidmori =
            up->ChildIgnoringCase("Vidmori").Exists() || up->ChildIgnoringCase("Vidmori.app").Exists();
        // With neither name present, the folder counts as Clipmori's.
        return (vidmori ? "Vidmoriの" : "Clipmoriの") + name;
    }
    // For X.app/Contents/MacOS/ffmpeg, parent is MacOS, up is Contents and top is X.app, giving
    // "Xのffmpeg". The names of the two folders between are not checked.
    const OrlanLapper::Item top = up->Parent();
    if (top && top->Exists() && isBundleName(top->Name()))
        return DisplayName(*top) + "の" + name;
    return name;
}

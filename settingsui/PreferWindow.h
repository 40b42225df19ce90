#pragma once
// The preferences window "環境設定": the ffmpeg program to use instead of the
// package's own (from a search of the places programs live, or one chosen by
// hand), the recent-list size, the work folder, and whether a file added to
// the music library or an iPod is deleted afterwards. Modal. "閉じる" (and
// Return) checks the ffmpeg choice, stores the values and writes the
// preferences file (a failed check or write keeps the window open); Escape
// and the window manager's close leave the preferences as they were when the
// window opened.
//
// The search runs on a worker thread while the window is shown; rows appear
// as programs are found, a line under the controls tells how the search
// stands, and closing the window stops it. The program chosen earlier keeps
// its row whatever the search finds, so the window can always be closed with
// the choice it opened with. The search runs none of the programs it finds:
// it lists compiled programs that no other user can change. A program chosen
// by hand is started once with -version (on a worker thread) and listed only
// when it answers as an ffmpeg; picked through a link to a program listed
// already, it adds no second row (that row is selected). Every program is judged, listed, started and
// stored by the path it resolves to (fw::JudgePath); one that another user
// could change, or reached through another user's link or folder, is never
// used: not listed, not kept ticked as the stored choice, not started by
// hand, and refused by "閉じる".
//
// A work folder that cannot be used as it is (another user's, one others can
// write to, a shared one used through the user's own folder in it) is shown
// with a line under the controls that says why and which folder is used
// instead; "閉じる" stores it all the same, as the user's choice.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/Listbox.h"
#include "platform/framework/ui/Window.h"
#include "settingsui/logic/FFmpegSearch.h"

class PreferWindow : public fw::Window {
public:
    PreferWindow();
    ~PreferWindow() override;

    fw::CheckBox *UseOtherFFmpegCB = nullptr;
    fw::PushButton *PushButton5 = nullptr; // 参照 (a program by hand)
    fw::Listbox *list = nullptr;
    fw::EditField *PathEF = nullptr;
    fw::EditField *RecentEF = nullptr;
    fw::EditField *EditField1 = nullptr;     // the work folder
    fw::PushButton *PushButton4 = nullptr;   // 参照 (the work folder)
    fw::BevelButton *BevelButton1 = nullptr; // the system's temporary folder
    fw::CheckBox *RmAddedFileCB = nullptr;
    fw::PushButton *PushButton1 = nullptr;  // 閉じる
    fw::StaticText *SearchST = nullptr;     // how the search stands
    fw::StaticText *WorkFolderST = nullptr; // why the work folder shown is not used as it is

    void Event_Open() override;
    // Return presses "閉じる", the default button (a multi-line field keeps its
    // Return). Escape closes the window as the window manager's close does:
    // nothing is stored, the preferences stay as they were when it opened.
    bool Event_KeyDown(const std::string &key);
    void Event_Close() override;

    void PushButton1_Action();
    void list_Change();
    void PushButton4_Action();
    void EditField1_Open();
    void BevelButton1_Action();
    void PushButton5_Action();

    // Starts the search; its programs are added to list as they are found.
    void SearchFFmpeg();
    static bool CheckListFFmpeg(const fw::FolderItem &item);
    static bool CheckPermFFmpeg(const fw::FolderItem &item);
    static std::string GetFFmpegApplication(const fw::FolderItem &item);
    // Appends a row for a program chosen by hand, unticked, without any filter.
    void SelectFFmpegAddToList(const fw::FolderItem &item);

    // The recent-items count the text holds: the number it begins with
    // (full-width digits too, leading blanks ignored, what follows the number
    // too, a fraction cut off), 0 to PreferClass::kMaxRecentCount; none when the
    // text begins with no number or the number lies outside that range.
    static std::optional<std::int32_t> RecentCountFromText(const std::string &text);

    // Whether the search is still running.
    bool Searching() const { return searching_; }
    // Whether a program chosen by hand is still being checked.
    bool CheckingByHand() const { return handCheck_.joinable() && !handChecked_; }
    // The search's last outcome (valid once Searching() is false).
    const FFmpegSearchResult &SearchResult() const { return searchResult_; }

    // Adjusts the search before it starts (tests: the roots searched, a hook).
    static inline std::function<void(FFmpegSearch::Options &)> SearchOptionsHook;

    // The shared instance, made when there is none or the last was closed.
    static std::shared_ptr<PreferWindow> Shared();
    static void Release();

private:
    void CreateControls();
    void addFound(const FFmpegHit &hit);
    void searchEnded(const FFmpegSearchResult &result);
    // The row of the program chosen earlier, ticked; none when there is none.
    void keepStoredChoice();
    // The row whose path is path; -1 when there is none.
    int rowOf(const std::string &path) const;
    // The answer of the check of a program chosen by hand: why it may not be
    // used (empty when it may), and the path it runs as when it answers as an
    // ffmpeg. One picked through a link to a program listed already adds no
    // second row.
    void handChecked(const fw::FolderItem &item, const std::string &refusal,
                     const std::optional<std::string> &runs);
    // The message that refuses a program fw::JudgePath does not take.
    static void tellRefused(const std::string &path, const std::string &why);
    // EditField1 shows path, and WorkFolderST says how it would be used.
    void showWorkFolder(const std::string &path);
    // Steps 1-7 of "閉じる"; false when the window must stay open.
    bool store();
    void stopSearch();

    std::unique_ptr<FFmpegSearch> search_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool searching_ = false;
    bool storedKept_ = false;
    std::string storedRow_; // the path in the stored choice's row
    std::jthread handCheck_;
    bool handChecked_ = false;
    FFmpegSearchResult searchResult_;
};

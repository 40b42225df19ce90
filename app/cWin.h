#pragma once
// The main window class. The same class serves, never shown, as the window
// that runs the jobs of one job file on its own (a progress-only window).
//
// The class has two halves in one object: the shell half (app/) builds the
// window, keeps its queue and its choices; the run half (engine/run/) runs the
// queued jobs. Each member below says which half writes it.
//
// Controls are members (typed pointers owned by the window) and are also
// registered with the window under their names, so other classes reach them
// through fw::Window::Get<...>("Name") as well.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/OrlanLapperLog.h"
#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/Listbox.h"
#include "platform/framework/ui/Menu.h"
#include "platform/framework/ui/PopupMenu.h"
#include "platform/framework/ui/Window.h"
#include "settings/DownloadPlaceholder.h"

class CConvSetting;
class ExtEditFieldClass;
class TransTypeMenuClass;
class TransSettingMenuClass;
class LogFieldSink;
// Types of the run half.
class ffmpegShell;
class MyShell;
class MyNjbQRN;
struct DownProgData;
class cWinRunState;

class cWin : public fw::Window {
public:
    // Window size and the two layouts.
    static constexpr int kWindowWidth = 700;
    static constexpr int kWindowHeight = 600;
    static constexpr int kNarrowWindowWidth = 375;
    static constexpr int kNarrowGroupWidth = 360;
    static constexpr int kWideGroupWidth = 690;

    // Builds the window hidden: Layout, then CreateControls. The controls'
    // Open events and the window's own run when it is first opened (NewWindow,
    // Show).
    cWin();
    ~cWin() override;

    // --- Construction ---------------------------------------------------------------
    void Layout();
    void CreateControls();

    // --- Controls -------------------------------------------------------------------
    fw::GroupBox *SetGB = nullptr;
    TransTypeMenuClass *tclb = nullptr;
    fw::EditField *TransDesc = nullptr;
    TransSettingMenuClass *SList = nullptr;
    fw::StaticText *StaticText1 = nullptr;
    fw::StaticText *StaticText2 = nullptr;
    fw::GroupBox *CnvGB = nullptr;
    fw::ProgressBar *ConvPBar = nullptr;
    fw::StaticText *StatusST = nullptr;
    std::array<fw::RadioButton *, 5> OutTypeRB{};
    fw::PopupMenu *iPodPM = nullptr;
    fw::PushButton *ExpFoldSelPB = nullptr;
    fw::Listbox *ConvFileList = nullptr;
    ExtEditFieldClass *OutFolderEF = nullptr;
    fw::StaticText *InputFileNameEF = nullptr;
    fw::BevelButton *FileUpBB = nullptr;
    fw::BevelButton *FileDwnBB = nullptr;
    fw::BevelButton *FileSelBB = nullptr;
    fw::BevelButton *FileDelBB = nullptr;
    std::array<fw::PushButton *, 2> StopPB{};
    fw::Separator *Separator2 = nullptr;
    fw::CheckBox *ShowOutFileCB = nullptr;
    fw::CheckBox *AutoCB = nullptr;
    fw::PushButton *StartBB = nullptr;
    ExtEditFieldClass *iPodEF = nullptr;
    fw::PopupMenu *OutputPresetMenu = nullptr;
    fw::StaticText *LeftTimeST = nullptr;
    fw::StaticText *RemeinEF = nullptr;
    fw::BevelButton *FileUpdateSetBB = nullptr;
    fw::Listbox *clb = nullptr;
    fw::EditField *cmdEf = nullptr;
    fw::EditField *LogEf = nullptr;
    fw::TimerControl *ffmpegTimer = nullptr;
    ExtEditFieldClass *SelectedCommandsEF = nullptr;
    fw::TimerControl *ConvFileTimer = nullptr;
    fw::PushButton *ExpFileSelPB = nullptr;
    fw::TimerControl *ItemSettingTimer = nullptr;
    fw::StaticText *StaticText4 = nullptr;
    fw::DisclosureTriangle *DisclosureTriangle1 = nullptr;
    fw::BevelButton *SaveBB = nullptr;
    fw::BevelButton *UseBB = nullptr;
    fw::PopupMenu *PopupMenu1 = nullptr;
    fw::TimerControl *CmdTimer = nullptr;
    fw::TimerControl *ProgInfoTimer = nullptr;
    fw::BevelButton *UseBB1 = nullptr;

    // --- Control event handlers ----------------------------------------------------------
    // Preset menus and command text (shell half).
    void tclb_Open();
    void SList_Open();
    void SelectedCommandsEF_TextChange();
    void ItemSettingTimer_Action();
    // When ItemSettingTimer waits to choose a remembered item, chooses it at
    // once (and the timer is off).
    void ChooseRememberedItemNow();
    void SaveBB_Action();
    void UseBB_Action();
    void UseBB1_Action();
    void clb_Change();
    // Log field (shell half).
    void LogEf_Open();
    void LogEf_TextChange();
    // Output choices (shell half).
    void StatusST_Open();
    void LeftTimeST_Open();
    void OutFolderEF_Open();
    void iPodEF_Open();
    void iPodPM_Open();
    void iPodPM_Change();
    void ExpFoldSelPB_Action();
    void ExpFileSelPB_Action();
    void OutputPresetMenu_Change();
    void PopupMenu1_Change();
    // The output-folder field's text as a path: a leading "~" (alone or
    // before "/") stands for the home folder, as in a shell.
    std::string OutputFolderPath() const;
    // Queue editing (shell half).
    void ConvFileList_DoubleClick();
    void ConvFileList_Change();
    bool ConvFileList_ConstructContextualMenu(fw::MenuItem &base, std::int32_t x, std::int32_t y);
    bool ConvFileList_ContextualMenuAction(fw::MenuItem &hitItem);
    void FileUpBB_Action();
    void FileDwnBB_Action();
    void FileSelBB_Action();
    void FileDelBB_Action();
    void FileUpdateSetBB_Action();
    // Window life (shell half).
    void DisclosureTriangle1_Action();
    void DisclosureTriangle1_MouseEnter();
    void DisclosureTriangle1_MouseExit();
    // Run controls and timers (run half).
    void StopPB_Action(int index);
    // Quitting while the finished job is being delivered (its output being
    // sent to a player, or a question of its finish up): the transfer is
    // stopped and waited for, or the question's code told to go no further,
    // and the job finishes with the quit's result, its output kept; the result
    // is written into its job file and sent to nobody. False when no delivery
    // is under way.
    bool FinishDeliveryForQuit(std::int32_t errNum, const std::string &errStr);
    // Quitting while a job runs, once its children have been ended: a tool
    // that is stopping is waited for, and the job's unfinished output goes to
    // the Trash and its files in the work folder go, as when the job is
    // stopped (the program ends before the job's steps are polled again). The
    // job then leaves the window, which becomes idle: a tool's late result
    // finds no job and runs nothing of its finish.
    void DiscardJobFilesForQuit();
    void AutoCB_Action();
    void StartBB_Action();
    void ffmpegTimer_Action();
    void ConvFileTimer_Action();
    void CmdTimer_Action();
    void ProgInfoTimer_Action();

    // --- Menu items of the window's menu bar, by name (none when it has no such item) ----
    fw::MenuItem *WindowMenu() const { return menuItem("WindowMenu"); }
    fw::MenuItem *AppleApplicationAbout() const { return menuItem("AppleApplicationAbout"); }
    fw::MenuItem *WindowProgress() const { return menuItem("WindowProgress"); }
    fw::MenuItem *WindowMainWindow() const { return menuItem("WindowMainWindow"); }
    fw::MenuItem *EditMenu() const { return menuItem("EditMenu"); }
    fw::MenuItem *EditSelectAll() const { return menuItem("EditSelectAll"); }
    fw::MenuItem *UntitledMenu0() const { return menuItem("UntitledMenu0"); }
    fw::MenuItem *EditClear() const { return menuItem("EditClear"); }
    fw::MenuItem *EditPaste() const { return menuItem("EditPaste"); }
    fw::MenuItem *EditCopy() const { return menuItem("EditCopy"); }
    fw::MenuItem *EditCut() const { return menuItem("EditCut"); }
    fw::MenuItem *UntitledMenu1() const { return menuItem("UntitledMenu1"); }
    fw::MenuItem *EditUndo() const { return menuItem("EditUndo"); }
    fw::MenuItem *FileMenu() const { return menuItem("FileMenu"); }
    fw::MenuItem *FileQuit() const { return menuItem("FileQuit"); }
    fw::MenuItem *UntitledMenu2() const { return menuItem("UntitledMenu2"); }
    fw::MenuItem *FilePreference() const { return menuItem("FilePreference"); }
    fw::MenuItem *UntitledMenu3() const { return menuItem("UntitledMenu3"); }
    fw::MenuItem *FileSaveSetting() const { return menuItem("FileSaveSetting"); }
    fw::MenuItem *UntitledMenu4() const { return menuItem("UntitledMenu4"); }
    fw::MenuItem *FileSaveAs() const { return menuItem("FileSaveAs"); }
    fw::MenuItem *FileSave() const { return menuItem("FileSave"); }
    fw::MenuItem *UntitledMenu5() const { return menuItem("UntitledMenu5"); }
    fw::MenuItem *FileClose() const { return menuItem("FileClose"); }
    fw::MenuItem *FileUseResent() const { return menuItem("FileUseResent"); }
    fw::MenuItem *FileURL() const { return menuItem("FileURL"); }
    fw::MenuItem *FileOpen() const { return menuItem("FileOpen"); }
    fw::MenuItem *FileNew() const { return menuItem("FileNew"); }
    fw::MenuItem *UntitledMenu6() const { return menuItem("UntitledMenu6"); }
    // Binds "FileSaveSetting" and "FileClose" on the given window (this one).
    void AddMenuHandlers(fw::Window &window);

    // --- Window events ---------------------------------------------------------------------
    void Event_Open() override;
    void Event_Close() override;
    bool Event_CancelClose(bool appQuitting) override;
    // The job progress window's CancelClose while progress-only windows run:
    // closing it by hand closes them (see cWinWindowLife.cpp).
    static bool ProgressWindow_CancelClose(bool appQuitting);
    void Event_EnableMenuItems() override;
    void Event_DropObject(fw::DragItem &item, int action) override;
    void Event_Activate() override;
    void Event_Deactivate() override;
    bool _FileSaveSetting_Action();
    bool _FileClose_Action();

    // --- Methods of the shell half ------------------------------------------------------------
    // Selects a preset type by its title and, 500 ms later, an item by its title.
    void SetSettingMenu(const std::string &typeTitle, const std::string &itemTitle);
    // Queues a file as a new job; a non-empty command runs first. credentials
    // go to the job's mCredentials and placeholder to its mPlaceholder (both
    // kept in memory, never in a job file).
    void AddConvFile(const fw::FolderItem &item, const std::string &command,
                     const std::map<std::string, std::string> &credentials = {},
                     const std::optional<DownloadPlaceholder> &placeholder = std::nullopt);
    // Stores and restores the window's choices in the preferences.
    void WritePrefer();
    void SetPrefer();
    bool SelectInputFile();
    void SetIniFile(const fw::FolderItem &item);
    // Reads the preset store anew into the type menu and chooses the type whose
    // preset file has that name (letter case ignored); the first when none has.
    void ReadPresetsAnew(const std::string &fileName);
    // Logs that a document (what: "ジョブファイル", ...) was not read, and why.
    void LogRefusedDocument(const std::string &what, const fw::FolderItem &item, std::uint64_t maxBytes);
    void SaveConvertSetting(bool onlyProgress, const OrlanLapper::Item &file);
    // Opens one item in this window, by its extension.
    void FileOpen(const OrlanLapper::Item &item);
    // A new job from the window's current choices; none when a choice is missing.
    std::shared_ptr<CConvSetting> NewConvertSetting(const std::string &input, const std::string &output);
    void SetCnvSetFile(const fw::FolderItem &file);
    // Appends a job and its queue row.
    void AddConvFileList(std::shared_ptr<CConvSetting> &job);
    void SetCnvSet(const CConvSetting &job);
    // The caption of the output-type button for that type (the type as a
    // number when no button has it).
    std::string OutputChoiceCaption(std::int32_t outputType) const;
    // The index in mFile of the job with that id; -1 when no job has it.
    std::int32_t FindNumWithID(std::int32_t id) const;
    void FileOpenProg(const fw::FolderItem &file);
    void SetWindowControls(bool apply);
    void SetExplorerLinkFile(const fw::FolderItem &item);
    void SetSafariFile(const fw::FolderItem &item);
    void FileListDoubleClick();

    // --- Methods of the run half ----------------------------------------------------------------
    void SetCmdArg(CConvSetting &job);
    std::string SetParam_TempFile(const std::string &text);
    std::string SetParam_AppPath(const std::string &text);
    std::string SetParam_InputFile(const std::string &text);
    std::string SetParam_TimeStamp(const std::string &text);
    std::string SetParam_OutputFile(const std::string &text);
    std::string SetParam_RandomNumber(const std::string &text);
    std::string SetParam_Title(const std::string &text, const std::string &title);
    void FinishConvert();
    void StartConvert(std::shared_ptr<CConvSetting> job);
    void SetStatusMessage();
    void Convert_FFmpeg();
    void Convert_Run(std::int32_t index);
    void Convert_QT3GPP();
    void Convert_ATOM();
    void Convert_RunNext();
    void Convert_VeziZevov();
    void Convert_ShellCmd();
    void StartFinishConvertController(bool starting);
    void SetEstimateConvert();
    void Convert_Esds();
    void DoStartAction();
    void SetRemainCaption();
    void SetConvertProgress();
    void SetITTrackData(std::int32_t trackID, const std::string &sourceName);
    std::string SetParam_Album(const std::string &text, const std::string &value);
    std::string SetParam_Author(const std::string &text, const std::string &value);
    std::string SetParam_Year(const std::string &text, const std::string &value);
    std::string SetParam_TrackNumber(const std::string &text, const std::string &value);
    std::string SetParam_Artist(const std::string &text, const std::string &value);
    void SetITTrackDataAS(std::int32_t trackID, const std::string &sourceName);
    // The log has said why the work folder named is not used (the start-up's
    // note, why): the jobs of this window do not say it again.
    void WorkFolderNoteTold(const std::string &why);

    // --- The log ----------------------------------------------------------------------------------
    // The log field as the target of log lines (see OrlanLapper::writeLn). The
    // sink may be written from any thread; lines from other threads reach the
    // field on the event loop.
    std::shared_ptr<OrlanLapper::LogSink> LogSink() const;

    // --- Properties -----------------------------------------------------------------------------
    // The expansion cache of the running job (run half).
    std::string TemporaryFile;
    std::string InputFilePath;
    OrlanLapper::Item TempFolder;
    std::string InputFile;
    std::string AppPath;
    std::string InputFileBase;
    std::string InputFileExt;
    std::string OutputFile;
    std::vector<std::string> RandomNumber = std::vector<std::string>(9);
    std::string InputTitle;
    std::string TimeStamp;
    std::string TempFileName;
    OrlanLapper::Item InputFolder;
    std::string OutputFileName;
    OrlanLapper::Item OutputFolderItem;
    OrlanLapper::Item TempFolderItem;
    std::string InputFileName;
    OrlanLapper::Item InputFolderItem; // also the file of the last input dialog (shell half)
    // Run state (run half).
    std::shared_ptr<ffmpegShell> fsh;
    std::int32_t CmdNum = 0;
    // The waiting jobs (shell half adds, the run half takes them).
    std::vector<std::shared_ptr<CConvSetting>> mFile;
    OrlanLapper::Item OutputRealFi;
    // The item title that ItemSettingTimer selects (shell half).
    std::string settingItemMenuTitle;
    std::shared_ptr<CConvSetting> tccs;
    bool userStop = false;
    bool IsProgWin = false;
    std::shared_ptr<MyShell> msh;
    std::int32_t mWinID = 0;
    std::shared_ptr<DownProgData> mDPD;
    std::shared_ptr<MyNjbQRN> mNjb;

    // Whether a job runs (IsConverting), for the controls that must leave the
    // running job's command list alone.
    bool Converting() const { return IsConverting; }

    // --- Run half: the engine's own working state (engine/cWinRunState.h) ------------------------
    // Made on first use; it goes with the window.
    cWinRunState &RunState();
    std::shared_ptr<cWinRunState> mRunState;

protected:
    bool IsConverting = false;
    void ScaniPod();
    void DisclosureWindow();
    void SetPresetFolderMenu();

private:
    void _CreateControls0();
    void _CreateControls1();
    fw::MenuItem *menuItem(const char *name) const;
    std::shared_ptr<LogFieldSink> logSink_;
};

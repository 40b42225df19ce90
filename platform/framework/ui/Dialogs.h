#pragma once
// The framework's modal dialogs: the message box, the message dialog with its
// own buttons, the open, save, folder and volume choosers, and (through the
// same script) contextual menus and modal windows.
//
// Under the dialog script nothing is shown: each dialog takes the next answer
// that a test pushed and returns it. The script is active when a test turns it
// on, and on its own on the offscreen platform, so a dialog in a test never
// waits for a user. A dialog that finds no answer, or an answer that does not
// fit it, is reported to the failure handler (a test makes that a test failure)
// and returns what cancelling it returns.
#include "platform/framework/FolderItem.h"
#include "platform/framework/ui/FileType.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fw {

class Window;

// A plain modal message box with one OK button.
void MsgBox(const std::string &text);

struct MessageDialogButton {
    std::string Caption;
    bool Visible = true;
};

// A modal message with an icon, a message, an explanation and up to three
// buttons. The action button is the default (Return) unless CancelIsDefault;
// the cancel button, when visible, answers Escape. Details, when not empty,
// can be unfolded below the explanation (long lists). A Listing, when not
// empty, is shown one line a line, unwrapped, in a scrolling box below the
// explanation (which then wraps and scrolls too; Details are not shown): such
// a dialog stays within its screen whatever the texts hold, its buttons always
// in view.
class MessageDialog {
public:
    static constexpr int IconNone = -1;
    static constexpr int IconNote = 0;
    static constexpr int IconCaution = 1;
    static constexpr int IconStop = 2;
    static constexpr int IconQuestion = 3;

    enum class Pressed { Action, Cancel, Alternate };

    int Icon = IconNote;
    std::string Title;
    std::string Message;
    std::string Explanation;
    MessageDialogButton ActionButton{"OK", true};
    MessageDialogButton CancelButton{"Cancel", false};
    MessageDialogButton AlternateActionButton{"", false};
    // Return presses the cancel button (a question whose safe answer is "no").
    bool CancelIsDefault = false;
    std::string Details;
    std::string Listing;

    Pressed ShowModal();
};

// The file chooser for one file to open; none when cancelled.
std::optional<FolderItem> GetOpenFolderItem(const FileType &filter);
// The save chooser with a proposed name; none when cancelled. Nothing is created.
// It opens in folder when that is given and exists, else in the usual place
// (the Desktop, or the home folder).
std::optional<FolderItem> GetSaveFolderItem(const FileType &filter, const std::string &proposedName,
                                            const std::optional<FolderItem> &folder = std::nullopt);
// The folder chooser; none when cancelled.
std::optional<FolderItem> SelectFolder(const std::string &prompt = {});
// The volume chooser: the root folder of a mounted volume; none when cancelled.
std::optional<FolderItem> SelectVolume();

// --- The dialog script ----------------------------------------------------------

enum class DialogKind {
    MsgBox,
    MessageDialog,
    OpenFile,
    SaveFile,
    SelectFolder,
    SelectVolume,
    ContextMenu,
    ModalWindow
};
const char *DialogKindName(DialogKind kind);

// What a dialog asked.
struct DialogRequest {
    DialogKind Kind = DialogKind::MsgBox;
    std::string Text;                 // message box text, dialog message, chooser prompt
    std::string Explanation;          // message dialog
    std::string Listing;              // message dialog
    std::vector<std::string> Buttons; // captions offered: dialog buttons, menu items
    std::string DefaultButton;        // message dialog: the caption Return presses
    std::string FileTypeName;         // choosers
    std::string SuggestedName;        // save chooser
    std::string Folder;               // save chooser: the folder it opens in (empty: the usual place)
    std::string WindowTitle;          // modal window
};

// One scripted answer.
struct DialogAnswer {
    std::optional<std::string> Button; // caption to press or menu item to choose
    std::optional<std::string> Path;   // item a chooser returns
    bool IsCancel = false;
    bool IsOk = false;
    std::function<void(Window &)> Drive; // works a modal window
    // Optional look at the request before it is answered (a test's assertions).
    std::function<void(const DialogRequest &)> Check;

    // Presses the button with this caption (message dialog, message box) or
    // chooses the menu item with this caption.
    static DialogAnswer Press(std::string caption);
    // The default: OK of a message box, the default button of a message dialog.
    static DialogAnswer Ok();
    // Cancels: the cancel button, a cancelled chooser, a dismissed menu, a
    // modal window closed through its normal close path.
    static DialogAnswer Cancel();
    // A chooser returns the item at this absolute path.
    static DialogAnswer Choose(std::string path);
    // A modal window is shown and handed to fn, which clicks and types in it;
    // fn is expected to close (or hide) the window.
    static DialogAnswer DriveWindow(std::function<void(Window &)> fn);
    DialogAnswer &Expect(std::function<void(const DialogRequest &)> check) {
        Check = std::move(check);
        return *this;
    }
};

class DialogScript {
public:
    // Turns the script on or off; none returns to automatic (on when the Qt
    // platform is "offscreen").
    static void SetActive(std::optional<bool> active);
    static bool Active();
    static void Push(DialogAnswer answer);
    // Answers not used yet.
    static int Pending();
    // Drops the pending answers and the record of requests.
    static void Clear();
    // Every request a dialog made under the script since the last Clear.
    static std::vector<DialogRequest> Asked();
    // Receives the message of each unanswered dialog or unfitting answer. The
    // default writes it to standard error.
    static void SetFailureHandler(std::function<void(const std::string &)> handler);
    static void ReportFailure(const std::string &message);
    static int FailureCount();

    // For the dialogs themselves: records the request and takes the next
    // answer (after running its Check); none, reported, when there is none.
    static std::optional<DialogAnswer> Take(const DialogRequest &request);
};

} // namespace fw

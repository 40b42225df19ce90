/*
 * Shows modal dialogs and turns their results into values a program can use, either through Qt or
 * from a queue of scripted answers. A dialog function first asks DialogScript::Active; when that
 * is true it fills a DialogRequest, passes it to Take and translates the answer, without creating
 * a widget. Otherwise it runs the Qt dialog over the front window. The answers, recorded requests,
 * failure handler and failure count live in one shared ScriptState, so a test has to push its
 * answers in the order the dialogs will open.
 */
#include "platform/framework/ui/Dialogs.h"

#include "platform/framework/ui/ListingQuestion.h"
#include "platform/framework/ui/QtText.h"
#include "platform/framework/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>

#include <deque>
#include <iostream>

namespace fw {

namespace {

// With active unset the platform decides; a set value overrides it either way. Answers are
// consumed from the front, while asked grows until Clear is called.
struct ScriptState {
    std::optional<bool> active;
    std::deque<DialogAnswer> answers;
    std::vector<DialogRequest> asked;
    std::function<void(const std::string &)> failureHandler;
    int failures = 0;
};

// The state is built on first use, so calls made while other static objects are being initialised
// already find it constructed.
ScriptState &script() {
    static ScriptState s;
    return s;
}

// With no front window the null parent makes the dialog a top-level window of its own.
QWidget *dialogParent() {
    if (Window *w = Window::Front())
        return w->Widget();
    return nullptr;
}

// Names the dialog for failure messages, such as message box "Saved". A modal window is identified
// by its title, the other kinds by their text; when that is empty just the kind name remains.
std::string describe(const DialogRequest &r) {
    std::string d = DialogKindName(r.Kind);
    const std::string &what = r.Kind == DialogKind::ModalWindow ? r.WindowTitle : r.Text;
    if (!what.empty())
        d += " \"" + what + "\"";
    return d;
}

// Reporting does not end the dialog call: the caller still has to return a fallback result.
void notFitting(const DialogRequest &r, const char *why) {
    DialogScript::ReportFailure(std::string("answer does not fit ") + describe(r) + ": " + why);
}

// Shared by the four choosers. Having no answer was already reported by Take, so it ends quietly
// here, just as a cancel does. An answer without a path, or with a path that gives no item, is
// reported and then looks like a cancel to the caller.
std::optional<FolderItem> scriptedChooser(const DialogRequest &request) {
    auto answer = DialogScript::Take(request);
    if (!answer || answer->IsCancel)
        return std::nullopt;
    if (!answer->Path) {
        notFitting(request, "a chooser needs Choose(path) or Cancel()");
        return std::nullopt;
    }
    auto item = FolderItem::FromPath(*answer->Path);
    if (!item)
        notFitting(request, "the path is not absolute");
    return item;
}

// Qt's static file dialogs return a null string on cancel, which isEmpty also catches.
std::optional<FolderItem> itemFromDialog(const QString &path) {
    if (path.isEmpty())
        return std::nullopt;
    return FolderItem::FromPath(ustr(path));
}

// Qt can name a desktop location that does not exist on disk, hence the check before using it.
QString startFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QDir(desktop).exists() ? desktop : QDir::homePath();
}

} // namespace

// The switch has no default label, so compilers that check enum switches can point out a kind
// added later without a name. The final return serves values outside the enumerators.
const char *DialogKindName(DialogKind kind) {
    switch (kind) {
    case DialogKind::MsgBox:
        return "message box";
    case DialogKind::MessageDialog:
        return "message dialog";
    case DialogKind::OpenFile:
        return "open dialog";
    case DialogKind::SaveFile:
        return "save dialog";
    case DialogKind::SelectFolder:
        return "folder chooser";
    case DialogKind::SelectVolume:
        return "volume chooser";
    case DialogKind::ContextMenu:
        return "contextual menu";
    case DialogKind::ModalWindow:
        return "modal window";
    }
    return "dialog";
}

// The factories fill one field and leave the others at their defaults; the dialogs tell the
// answers apart by which field is set. Even an empty caption counts as a press, because the
// optional then holds a value.
DialogAnswer DialogAnswer::Press(std::string caption) {
    DialogAnswer a;
    a.Button = std::move(caption);
    return a;
}
DialogAnswer DialogAnswer::Ok() {
    DialogAnswer a;
    a.IsOk = true;
    return a;
}
DialogAnswer DialogAnswer::Cancel() {
    DialogAnswer a;
    a.IsCancel = true;
    return a;
}
DialogAnswer DialogAnswer::Choose(std::string path) {
    DialogAnswer a;
    a.Path = std::move(path);
    return a;
}
DialogAnswer DialogAnswer::DriveWindow(std::function<void(Window &)> fn) {
    DialogAnswer a;
    a.Drive = std::move(fn);
    return a;
}

// Passing none hands the decision back to the platform test in Active.
void DialogScript::SetActive(std::optional<bool> active) {
    script().active = active;
}

// An explicit setting wins, whatever the platform. In automatic mode the script stays off until an
// application object exists.
bool DialogScript::Active() {
    if (script().active)
        return *script().active;
    return QGuiApplication::instance() && QGuiApplication::platformName() == QLatin1String("offscreen");
}

void DialogScript::Push(DialogAnswer answer) {
    script().answers.push_back(std::move(answer));
}
// A count above zero at the end of a test means that fewer dialogs took an answer than the test
// had prepared.
int DialogScript::Pending() {
    return static_cast<int>(script().answers.size());
}

// The on/off setting, the failure handler and the failure count survive this, so a test that
// compares failures should note the count beforehand.
void DialogScript::Clear() {
    script().answers.clear();
    script().asked.clear();
}

// Returns a copy, which later dialogs and Clear do not change.
std::vector<DialogRequest> DialogScript::Asked() {
    return script().asked;
}

void DialogScript::SetFailureHandler(std::function<void(const std::string &)> handler) {
    script().failureHandler = std::move(handler);
}

// The count goes up before the handler runs, so a handler that reads FailureCount sees this
// failure included, and the count holds even if the handler throws.
void DialogScript::ReportFailure(const std::string &message) {
    ++script().failures;
    if (script().failureHandler)
        script().failureHandler(message);
    else
        std::cerr << "dialog script: " << message << std::endl;
}

int DialogScript::FailureCount() {
    return script().failures;
}

// The request is recorded before the queue is looked at, so Asked also lists dialogs that found no
// answer.
std::optional<DialogAnswer> DialogScript::Take(const DialogRequest &request) {
    script().asked.push_back(request);
    if (script().answers.empty()) {
        ReportFailure("unanswered " + describe(request));
        return std::nullopt;
    }
    // The answer leaves the queue before its Check runs. A Check that pushes answers or opens
    // another dialog therefore works on the remaining queue and cannot receive this same answer
    // again.
    DialogAnswer answer = std::move(script().answers.front());
    script().answers.pop_front();
    if (answer.Check) {
        try {
            // A Check that throws a standard exception is reported as a failure, yet its answer is
            // still returned, so the dialog goes on as scripted. Other exception types pass
            // through to the dialog's caller.
            answer.Check(request);
        } catch (const std::exception &e) {
            ReportFailure("check of " + describe(request) + " failed: " + e.what());
        }
    }
    return answer;
}

void MsgBox(const std::string &text) {
    if (DialogScript::Active()) {
        DialogRequest request;
        request.Kind = DialogKind::MsgBox;
        request.Text = text;
        request.Buttons = {"OK"};
        auto answer = DialogScript::Take(request);
        // There is no result to return, so the answer is just checked for fit: a path, a window
        // driver or a caption other than "OK" is reported. A missing answer was reported by Take.
        if (answer && (answer->Path || answer->Drive || (answer->Button && *answer->Button != "OK")))
            notFitting(request, "a message box takes Ok(), Press(\"OK\") or Cancel()");
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), qstr(text), QMessageBox::Ok,
                    dialogParent());
    // By default Qt guesses whether a text is rich text; forcing plain text shows a message
    // containing tags such as <b> literally.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Both the scripted and the visible route end in the same three results. The fallback is what
// dismissing the dialog gives: Cancel when that button is visible, otherwise Action, so a dialog
// with just an OK button yields Action however it is closed.
MessageDialog::Pressed MessageDialog::ShowModal() {
    const Pressed fallback = CancelButton.Visible ? Pressed::Cancel : Pressed::Action;
    if (DialogScript::Active()) {
        DialogRequest request;
        request.Kind = DialogKind::MessageDialog;
        request.Text = Message;
        request.Explanation = Explanation;
        request.Listing = Listing;
        if (ActionButton.Visible)
            request.Buttons.push_back(ActionButton.Caption);
        if (CancelButton.Visible)
            request.Buttons.push_back(CancelButton.Caption);
        if (AlternateActionButton.Visible)
            request.Buttons.push_back(AlternateActionButton.Caption);
        // Follows the same rule as the visible dialog below: a hidden cancel button cannot be the
        // default, even with CancelIsDefault set.
        if (CancelIsDefault && CancelButton.Visible)
            request.DefaultButton = CancelButton.Caption;
        else if (ActionButton.Visible)
            request.DefaultButton = ActionButton.Caption;
        auto answer = DialogScript::Take(request);
        if (!answer)
            return fallback;
        // Ok() stands for pressing Return, so it gives Cancel when a visible cancel button is the
        // default.
        if (answer->IsOk)
            return CancelIsDefault && CancelButton.Visible ? Pressed::Cancel : Pressed::Action;
        if (answer->IsCancel) {
            // Cancelling without a visible cancel button is reported, and the fallback returned is
            // then Action.
            if (!CancelButton.Visible)
                notFitting(request, "the dialog shows no cancel button");
            return fallback;
        }
        // Captions must match exactly, and hidden buttons do not count. If two visible buttons
        // share a caption, the order action, cancel, alternate decides.
        if (answer->Button) {
            if (ActionButton.Visible && ActionButton.Caption == *answer->Button)
                return Pressed::Action;
            if (CancelButton.Visible && CancelButton.Caption == *answer->Button)
                return Pressed::Cancel;
            if (AlternateActionButton.Visible && AlternateActionButton.Caption == *answer->Button)
                return Pressed::Alternate;
            notFitting(request, ("no button \"" + *answer->Button + "\"").c_str());
            return fallback;
        }
        // An answer meant for a chooser or a modal window ends up here.
        notFitting(request, "a message dialog takes Press(caption), Ok() or Cancel()");
        return fallback;
    }
    // A listing needs its own scrolling layout, so that dialog takes over completely and the
    // message box below is not built.
    if (!Listing.empty())
        return ShowListingQuestion(*this, dialogParent());
    QMessageBox box(dialogParent());
    box.setWindowTitle(Title.empty() ? QCoreApplication::applicationName() : qstr(Title));
    switch (Icon) {
    case IconNote:
        box.setIcon(QMessageBox::Information);
        break;
    case IconCaution:
        box.setIcon(QMessageBox::Warning);
        break;
    case IconStop:
        box.setIcon(QMessageBox::Critical);
        break;
    case IconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    // Covers IconNone (-1) and numbers outside the four known icons.
    default:
        box.setIcon(QMessageBox::NoIcon);
    }
    box.setTextFormat(Qt::PlainText);
    box.setText(qstr(Message));
    box.setInformativeText(qstr(Explanation));
    // Qt adds a button for unfolding the details once a text is set, so an empty one is not passed
    // on.
    if (!Details.empty())
        box.setDetailedText(qstr(Details));
    // A pointer that stays null marks a hidden button; the default choice and the result test
    // below rely on that.
    QPushButton *action = nullptr, *cancel = nullptr, *alternate = nullptr;
    if (ActionButton.Visible)
        action = box.addButton(qstr(ActionButton.Caption), QMessageBox::AcceptRole);
    if (AlternateActionButton.Visible)
        alternate = box.addButton(qstr(AlternateActionButton.Caption), QMessageBox::DestructiveRole);
    if (CancelButton.Visible) {
        cancel = box.addButton(qstr(CancelButton.Caption), QMessageBox::RejectRole);
        // Ties Escape to this button, so leaving by the keyboard gives the same result as clicking
        // it.
        box.setEscapeButton(cancel);
    }
    if (CancelIsDefault && cancel)
        box.setDefaultButton(cancel);
    else if (action)
        box.setDefaultButton(action);
    box.exec();
    // The clicked button can be null, and so are the pointers of hidden buttons. Without the null
    // test a dialog closed without a click would match a hidden action button.
    QAbstractButton *clicked = box.clickedButton();
    if (clicked && clicked == action)
        return Pressed::Action;
    if (clicked && clicked == alternate)
        return Pressed::Alternate;
    // A click on cancel and a dismissal both arrive here.
    return fallback;
}

std::optional<FolderItem> GetOpenFolderItem(const FileType &filter) {
    if (DialogScript::Active()) {
        DialogRequest request;
        request.Kind = DialogKind::OpenFile;
        request.FileTypeName = filter.Name;
        return scriptedChooser(request);
    }
    return itemFromDialog(
        QFileDialog::getOpenFileName(dialogParent(), QString(), startFolder(), qstr(filter.DialogFilter())));
}

std::optional<FolderItem> GetSaveFolderItem(const FileType &filter, const std::string &proposedName,
                                            const std::optional<FolderItem> &folder) {
    // A folder that is missing or not a directory is treated as not given, both in the scripted
    // request and in the visible dialog.
    const bool inFolder = folder && folder->Directory();
    if (DialogScript::Active()) {
        DialogRequest request;
        request.Kind = DialogKind::SaveFile;
        request.FileTypeName = filter.Name;
        request.SuggestedName = proposedName;
        if (inFolder)
            request.Folder = folder->POSIXPath();
        return scriptedChooser(request);
    }
    const QString start = inFolder ? qstr(folder->POSIXPath()) : startFolder();
    // The name is joined to the folder, so "/home/a" and "x.txt" preselect "/home/a/x.txt". A
    // proposed name that is an absolute path would replace the folder.
    return itemFromDialog(QFileDialog::getSaveFileName(
        dialogParent(), QString(), QDir(start).filePath(qstr(proposedName)), qstr(filter.DialogFilter())));
}

std::optional<FolderItem> SelectFolder(const std::string &prompt) {
    if (DialogScript::Active()) {
        DialogRequest request;
        request.Kind = DialogKind::SelectFolder;
        request.Text = prompt;
        return scriptedChooser(request);
    }
    return itemFromDialog(QFileDialog::getExistingDirectory(dialogParent(), qstr(prompt), startFolder()));
}

// Qt has no volume chooser, so the mounted roots are offered in a plain list. Volumes that are
// invalid or not ready are left out.
std::optional<FolderItem> SelectVolume() {
    if (DialogScript::Active()) {
        DialogRequest request;
        request.Kind = DialogKind::SelectVolume;
        return scriptedChooser(request);
    }
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    bool ok = false;
    // The list is not editable, so the result is one of the offered roots.
    const QString chosen = QInputDialog::getItem(dialogParent(), QCoreApplication::applicationName(),
                                                 QString(), roots, 0, false, &ok);
    // On cancel Qt hands back the preselected entry, so the flag and not the string tells a cancel
    // from a choice.
    if (!ok)
        return std::nullopt;
    return itemFromDialog(chosen);
}

} // namespace fw

/*
 * Turns a web address into a queued download job through one modal dialog. ShowWindow fills the
 * address, save name and folder, Event_Open adds the proxy settings, and each change to a field or
 * check box that feeds the line rebuilds it into cmdEF and built_ together. OkPB_Action then
 * checks the name and folder, has writeTarget create the file, and passes the line to the main
 * window with the credentials it still shows. Those credentials are looked up in built_, so built_
 * has to come from the same build as the line last put in cmdEF.
 */
#include "download/DLURLWindow.h"

#include <cstring>

#include "app/DocumentLinks.h"
#include "app/ExtEditFieldClass.h"
#include "app/Globals.h"
#include "app/cWin.h"
#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/FileIdentity.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/DragItem.h"
#include "settings/Leftovers.h"

namespace {

constexpr int kRight = fw::StaticText::AlignRight;
constexpr int kLeft = fw::StaticText::AlignLeft;

void tellProblem(const std::string &message, const std::string &explanation) {
    fw::MessageDialog d;
    d.Icon = fw::MessageDialog::IconCaution;
    d.Message = message;
    d.Explanation = explanation;
    d.ShowModal();
}

} // namespace

// The height of 380 covers the proxy area too; Event_Open keeps that height and then shrinks the
// window. Handlers are attached while later controls are still null, which is why MakeCurlCmdLine
// tests its pointers first.
DLURLWindow::DLURLWindow() {
    SetTitle("ダウンロードしてから変換");
    SetFrame(FrameMovableModal);
    SetWidth(400);
    SetHeight(380);
    SetMinWidth(64);
    SetMinHeight(64);
    SetResizable(true);
    SetCloseButton(true);

    // A right-aligned caption ends 8 beyond its nominal box: "URL:" with left 5 and width 65 spans
    // 0 to 78, two short of its field at 80. Moving a field to the left therefore needs its
    // caption checked as well.
    auto label = [this](const char *name, int l, int t, int wd, int h, const char *text, double size,
                        int align) -> fw::StaticText * {
        auto &st = Add<fw::StaticText>(name);
        // A right-aligned caption may use the room to its left: the Japanese
        // captions are wider in this system's fonts than the layout allowed.
        if (align == kRight)
            st.SetBounds(0, t, l + wd + 8, h);
        else
            st.SetBounds(l, t, wd, h);
        st.SetText(text);
        st.SetTextSize(size);
        st.SetTextAlign(align);
        return &st;
    };
    // Each field made here rebuilds the line when its text changes. FolderEF and cmdEF have that
    // handler removed below; SaveEF keeps it, so changing the save name also writes the line anew.
    auto field = [this](const char *name, int l, int t, int wd, int h, double size,
                        bool multiLine = false) -> fw::EditField * {
        auto &ef = Add<fw::EditField>(name, multiLine);
        ef.SetBounds(l, t, wd, h);
        ef.SetTextSize(size);
        ef.OnTextChange = [this] { MakeCurlCmdLine(); };
        return &ef;
    };

    StaticText6 = label("StaticText6", 5, 13, 65, 20, "URL:", 12, kRight);
    UrlEF = field("UrlEF", 80, 10, 300, 34, 12, true);
    UrlEF->AcceptTextDrop();
    UrlEF->OnDropObject = [this](fw::DragItem &item, int action) { UrlEF_DropObject(item, action); };
    StaticText1 = label("StaticText1", 5, 55, 65, 20, "保存先:", 12, kRight);
    StaticText1->SetHelpTag("ダウンロードしたファイルを保存するフォルダ....");
    FolderEF = field("FolderEF", 80, 52, 240, 22, 12);
    FolderEF->OnTextChange = nullptr; // the folder is not part of the line
    FolderEF->SetReadOnly(true);
    FolderPB = &Add<fw::PushButton>("FolderPB");
    FolderPB->SetBounds(330, 52, 50, 20);
    FolderPB->SetCaption("参照");
    FolderPB->OnAction = [this] { FolderPB_Action(); };
    // The longest label starts at the window's edge and is set smaller to fit.
    StaticText5 = label("StaticText5", 0, 85, 70, 20, "ファイル名:", 10, kRight);
    StaticText5->SetHelpTag("ダウンロードしたファイルの名称....");
    SaveEF = field("SaveEF", 80, 82, 300, 22, 12);
    cmdEF = field("cmdEF", 20, 111, 360, 60, 12, true);
    cmdEF->OnTextChange = nullptr; // a hand edit stays until the next change of a field
    ProxyDT = &Add<fw::DisclosureTriangle>("ProxyDT");
    ProxyDT->SetBounds(20, 185, 12, 12);
    ProxyDT->OnAction = [this] { ProxyDT_Action(); };
    StaticText4 = label("StaticText4", 38, 185, 80, 18, "Proxyの設定", 10, kLeft);
    PushButton1 = &Add<fw::PushButton>("PushButton1");
    PushButton1->SetBounds(208, 183, 90, 20);
    PushButton1->SetCaption("キャンセル");
    PushButton1->OnAction = [this] { PushButton1_Action(); };
    OkPB = &Add<fw::PushButton>("OkPB");
    OkPB->SetBounds(310, 183, 69, 20);
    OkPB->SetCaption("OK");
    OkPB->SetEnabled(false);
    OkPB->OnAction = [this] { OkPB_Action(); };

    auto box = [this](const char *name, int l, int t, int wd, int h, const char *caption) -> fw::CheckBox * {
        auto &cb = Add<fw::CheckBox>(name);
        cb.SetBounds(l, t, wd, h);
        cb.SetCaption(caption);
        cb.SetTextSize(10);
        cb.OnAction = [this] { MakeCurlCmdLine(); };
        return &cb;
    };
    ProxyCB = box("ProxyCB", 20, 225, 100, 20, "Proxyを使う");
    StaticText2 = label("StaticText2", 38, 254, 60, 18, "サーバー名:", 10, kRight);
    ProxyEF = field("ProxyEF", 108, 252, 260, 18, 10);
    StaticText3 = label("StaticText3", 38, 279, 60, 18, "ポート:", 10, kRight);
    PortEF = field("PortEF", 108, 277, 100, 18, 10);
    PassCB = box("PassCB", 42, 304, 180, 20, "パスワードが必要");
    UserST = label("UserST", 60, 326, 60, 18, "ユーザー名:", 10, kRight);
    UserEF = field("UserEF", 130, 324, 150, 18, 10);
    PassST = label("PassST", 60, 351, 60, 18, "パスワード:", 10, kRight);
    PassEF = field("PassEF", 130, 349, 150, 18, 10);
    PassEF->SetPassword(true);

    // The repeating timer keeps the OK button in step with the fields, since their own change
    // handlers only rebuild the line.
    Timer1 = &Add<fw::TimerControl>("Timer1");
    Timer1->SetPeriod(500);
    Timer1->OnAction = [this] { Timer1_Action(); };
    Timer1->SetMode(fw::Timer::ModeMultiple);
}

void DLURLWindow::Install() {
    DownloadLink::SetHandler([](const std::string &address, cWin *window) {
        // This local pointer keeps the dialog alive while ShowWindow blocks. Each address gets a
        // dialog of its own, so no typed password carries over to the next one.
        const std::shared_ptr<DLURLWindow> dialog = fw::NewWindow<DLURLWindow>();
        dialog->ShowWindow(address, window);
    });
}

// Measured from the OK button: with the constructor's layout 183 + 20 + 10 = 213, which ends above
// the first proxy control at 225.
int DLURLWindow::CollapsedHeight() const {
    return OkPB->Top() + OkPB->Height() + 10;
}

void DLURLWindow::Event_Open() {
    // Must be read before the next line shrinks the window, because ProxyDT_Action returns to this
    // height.
    mOrgH = Height();
    SetHeight(CollapsedHeight());
    // MakeCurlCmdLine counts a null mp as "no proxy", so the settings have to be in place before
    // the rebuild at the end of this method.
    mp = std::make_unique<MacOSXProxySettings>();
    ProxyCB->SetValue(mp->HTTPEnable);
    ProxyEF->SetText(mp->HTTPProxy);
    PortEF->SetText(std::to_string(mp->HTTPPort));
    // A user name and password the system's setting carries are taken like
    // typed ones: the password field hides them, the line shows asterisks,
    // and only curl's standard input gets the password.
    if (!mp->HTTPUser.empty()) {
        UserEF->SetText(mp->HTTPUser);
        PassEF->SetText(mp->HTTPPassword);
        // A user name without a password leaves the box clear, and the line then carries no -U.
        PassCB->SetValue(!mp->HTTPPassword.empty());
    }
    MakeCurlCmdLine();
    fw::Window::Event_Open();
}

void DLURLWindow::ShowWindow(const std::string &url, cWin *window) {
    UrlEF->SetText(url);
    SaveEF->SetText(download::SaveNameOf(url));
    w = window;
    // The main window's output folder, or the folder that would hold it; the
    // proposal creates no folder.
    std::optional<fw::FolderItem> folder;
    // An existing folder is taken as it is; a path that is missing or names a file gives its
    // parent. An output folder /a/out that does not exist yet thus proposes /a.
    if (window) {
        if (const OrlanLapper::Item item = OrlanLapper::QrnPathResolve(window->OutputFolderPath())) {
            folder = (item->Exists() && item->Directory()) ? item : item->Parent();
        }
    }
    if (!folder)
        folder = fw::SpecialFolder::Desktop();
    // With no Desktop either, mFolder stays empty and OkPB_Action asks the user to choose a
    // folder.
    if (folder)
        setFolder(*folder);
    // Sets the OK button at once instead of at the timer's first tick. It has to come before
    // ShowModal, which returns only when the dialog is done.
    Timer1_Action();
    ShowModal();
}

// Keeps mFolder and its display together. OkPB_Action works from mFolder; the read-only field is
// never read back.
void DLURLWindow::setFolder(const fw::FolderItem &folder) {
    mFolder = folder;
    FolderEF->SetText(folder.POSIXPath());
}

// Replaces whatever cmdEF holds, hand edits included. With both boxes ticked, user "u" and
// password "abc" give -U 'u:***' in the line, while built_ maps "u:***" to "u:abc".
void DLURLWindow::MakeCurlCmdLine() {
    if (!UrlEF || !PassEF || !ProxyCB || !PassCB || !cmdEF)
        return; // still being built
    download::CurlLineInput in;
    in.url = UrlEF->Text();
    in.useProxy = mp && ProxyCB->Value();
    in.proxyServer = ProxyEF->Text();
    in.proxyPort = PortEF->Text();
    in.needPassword = PassCB->Value();
    in.user = UserEF->Text();
    in.password = PassEF->Text();
    built_ = download::MakeCurlCmdLine(in);
    cmdEF->SetText(built_.line);
}

// The dropped text replaces the whole address; a drop without text changes nothing.
void DLURLWindow::UrlEF_DropObject(fw::DragItem &item, int) {
    if (item.TextAvailable() && !item.Text().empty())
        UrlEF->SetText(item.Text());
}

// Tests only that both fields hold something. The rules for the name itself are applied when OK is
// pressed.
void DLURLWindow::Timer1_Action() {
    OkPB->SetEnabled(!SaveEF->Text().empty() && !UrlEF->Text().empty());
}

// The proxy controls are not hidden one by one but lie below the window's lower edge, so their
// values still count while the area is closed.
void DLURLWindow::ProxyDT_Action() {
    SetHeight(ProxyDT->Value() ? mOrgH : CollapsedHeight());
}

void DLURLWindow::FolderPB_Action() {
    if (const auto chosen = fw::SelectFolder("ダウンロードしたファイルを保存するフォルダ"))
        setFolder(*chosen);
}

void DLURLWindow::PushButton1_Action() {
    Close();
}

std::optional<DownloadPlaceholder> DLURLWindow::writeTarget(const fw::FolderItem &target,
                                                            const std::optional<fw::FileIdentity> &replaced) {
    const std::string path = target.POSIXPath();
    // The file the user agreed to replace goes first, and only while the name
    // still holds it; the new file is made where nothing is, never through a
    // link that may have been put there meanwhile.
    if (replaced && !fw::RemoveFileIfSame(path, *replaced)) {
        tellProblem("ファイルを作成できませんでした...", path + "\n置き換えるファイルが変わっています。");
        return std::nullopt;
    }
    const std::string text = cmdEF->Text();
    const fw::NewFile made = fw::WriteNewFile(path, text);
    // A missing identity means failure, with the system's error number in made.error.
    if (!made.identity) {
        tellProblem("ファイルを作成できませんでした...", path + "\n" + std::strerror(made.error));
        return std::nullopt;
    }
    // Until its download settles it; a program killed before leaves it to the next start.
    settings::leftovers::RecordPlaceholder(path, *made.identity, text);
    return DownloadPlaceholder{*made.identity, text};
}

// Each failed check returns with the dialog still open, so the user can correct the entry and
// press OK again. The name is checked before the folder is created, so a bad name leaves nothing
// on disk.
void DLURLWindow::OkPB_Action() {
    // With no main window open, the pointer given to ShowWindow is not used; one is opened and w
    // is set to it.
    if (!Globals::MainWinOpend) {
        Globals::MainWinOpen();
        w = Globals::MainWin.get();
        if (!w)
            return;
    } else if (!w) {
        w = Globals::MainWin.get();
    }
    if (!w)
        return;

    const std::string name = SaveEF->Text();
    if (const auto problem = download::SaveNameProblem(name)) {
        tellProblem("この保存名は使えません...", *problem);
        return;
    }
    if (!mFolder) {
        tellProblem("保存先のフォルダがありません...", "「参照」でフォルダを選んでください。");
        return;
    }
    // The proposed folder may have vanished since it was chosen, and it is created only now.
    if (!mFolder->Exists() && !mFolder->CreateAsFolder()) {
        tellProblem("保存先のフォルダを作成できませんでした...", mFolder->POSIXPath());
        return;
    }
    const fw::FolderItem target = mFolder->Child(name);
    std::optional<fw::FileIdentity> replaced;
    switch (fw::EntryKindAt(target.POSIXPath())) {
    case fw::EntryKind::None:
        break;
    case fw::EntryKind::RegularFile: {
        // Taken before the question is shown, so that writeTarget can tell when another file took
        // the name while the user was deciding.
        replaced = fw::RegularFileAt(target.POSIXPath());
        fw::MessageDialog question;
        question.Icon = fw::MessageDialog::IconCaution;
        question.Message = "同じ保存名のファイルが存在します...";
        // It names the file, and says the file goes at once: a download that
        // fails later does not bring it back.
        question.Explanation = "置き換えますか？\n\n" + target.POSIXPath() +
                               "\n\n置き換えると元のファイルはすぐに削除され、"
                               "ダウンロードに失敗しても元に戻りません。";
        question.ActionButton.Caption = "置き換える";
        question.CancelButton.Visible = true;
        question.CancelButton.Caption = "保存名を変更する";
        if (question.ShowModal() == fw::MessageDialog::Pressed::Cancel)
            return;
        break;
    }
    default:
        // A link, a folder or a device is never written through or replaced.
        tellProblem("この保存名は使えません...",
                    "「" + target.POSIXPath() + "」はファイルではありません（リンクやフォルダなど）。");
        return;
    }
    const std::optional<DownloadPlaceholder> placeholder = writeTarget(target, replaced);
    if (!placeholder)
        return;
    // Read back from the field because the user may have edited it. If the edit altered the -U
    // 'u:***' word, CredentialsStillShown returns nothing for it and the job gets no password.
    const std::string command = cmdEF->Text();
    w->AddConvFile(target, command, download::CredentialsStillShown(command, built_), placeholder);
    Close();
}

// The download dialog in a main window: opened by a drop, File > URL and link
// text; its proposals, its refusals, and the jobs it queues, run for real with
// curl against loopback servers (one of them a proxy that wants a password)
// and converted with a package preset.
#include "engine/run/RunTestSupport.h"

#include <set>

#include <QMimeData>
#include <QTimer>

#include "app/App.h"
#include "app/DocumentLinks.h"
#include "app/ExtEditFieldClass.h"
#include "app/MenuBar1.h"
#include "download/DLURLWindow.h"
#include "platform/framework/FileIdentity.h"
#include "platform/framework/ui/Application.h"
#include "platform/proxy/EnvironmentProxySource.h"
#include "platform/proxy/FakeProxySource.h"
#include "settings/PreferClass.h"
#include "tests/support/Processes.h"

namespace runtest {
namespace {

// An HTTP server on 127.0.0.1 that records every request. GET of a name in its
// folder (the last path segment of an absolute or origin-form target) answers
// that file, slowly when asked to; anything else answers 404 with an HTML page.
// As a proxy it first wants the Proxy-Authorization it was given (407 without).
class RecordingServer {
public:
    explicit RecordingServer(fs::path folder) : folder_(std::move(folder)) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    }
    int Port() const { return server_.serverPort(); }
    std::string Url(const std::string &name) const {
        return "http://127.0.0.1:" + std::to_string(Port()) + "/" + name;
    }
    std::string proxyAuthorization; // expected header value; empty: not a proxy
    int slowMs = 0;                 // the second half of a file comes this much later
    std::vector<std::string> requests;

private:
    void accept() {
        while (QTcpSocket *s = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<std::string>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                *buffer += s->readAll().toStdString();
                if (buffer->find("\r\n\r\n") != std::string::npos) {
                    requests.push_back(*buffer);
                    answer(s, *buffer);
                    buffer->clear();
                }
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }
    void answer(QTcpSocket *s, const std::string &request) {
        const auto send = [s](const std::string &bytes) {
            s->write(bytes.data(), static_cast<qint64>(bytes.size()));
        };
        if (!proxyAuthorization.empty() &&
            request.find("\r\nProxy-Authorization: " + proxyAuthorization + "\r\n") == std::string::npos) {
            send("HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"t\"\r\n"
                 "Content-Length: 0\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        const auto start = request.find(' ') + 1, end = request.find(' ', start);
        const std::string target = request.substr(start, end - start);
        const std::string name = target.substr(target.rfind('/') + 1);
        const fs::path file = folder_ / name;
        if (name.empty() || !fs::is_regular_file(file)) {
            const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
            send("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                 std::to_string(page.size()) + "\r\n\r\n" + page);
            s->disconnectFromHost();
            return;
        }
        const std::string body = readFile(file);
        send("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2));
        const std::string rest = body.substr(body.size() / 2);
        // The socket's own timer, so that it goes with the socket when the
        // server goes (a single shot would wait on until it fires).
        auto *later = new QTimer(s);
        later->setSingleShot(true);
        QObject::connect(later, &QTimer::timeout, s, [s, rest] {
            s->write(rest.data(), static_cast<qint64>(rest.size()));
            s->disconnectFromHost();
        });
        later->start(slowMs);
    }
    fs::path folder_;
    QTcpServer server_;
};

// The job of a download of url as the dialog queues it (the curl line, written
// into its placeholder at input, then a conversion), in a job file at path for
// a progress-only window; none when it cannot be written.
std::optional<fw::FolderItem> downloadJobFile(const std::string &url, const fs::path &input,
                                              const fs::path &path) {
    download::CurlLineInput in;
    in.url = url;
    const std::string line = download::MakeCurlCmdLine(in).line;
    std::ofstream(input) << line;
    CConvSetting job(input.string(), "");
    job.Command = {line, ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")};
    job.OnlyProgress = true;
    job.AutoStart = "True";
    job.ShowOutFile = "False";
    auto jobFile = fw::FolderItem::FromPath(path.string());
    if (!jobFile || !job.WriteData(jobFile, false))
        return std::nullopt;
    return jobFile;
}

// The command lines of the running curl processes whose arguments mention needle.
std::vector<std::string> curlCommandLines(const std::string &needle) {
    std::vector<std::string> found;
    for (const auto &[pid, cmdline] : vmtest::ProcessFiles("cmdline")) {
        if (cmdline.find(needle) == std::string::npos)
            continue;
        const std::string program = cmdline.substr(0, cmdline.find('\0'));
        if (program.size() >= 4 && program.compare(program.size() - 4, 4, "curl") == 0)
            found.push_back(cmdline);
    }
    return found;
}

// Every regular file under folder whose bytes hold needle.
std::vector<std::string> filesHolding(const fs::path &folder, const std::string &needle) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it =
             fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_regular_file(ec) && readFile(it->path()).find(needle) != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

class DownloadTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        DLURLWindow::Install();
        proxy::setProxySource(std::make_shared<proxy::FakeProxySource>());
        fs::create_directories(root() / "served");
        fs::create_directories(root() / "home/Desktop");
    }
    void TearDown() override {
        DownloadLink::SetHandler({});
        proxy::setProxySource(nullptr);
        RunTest::TearDown();
    }

    // The main window as the program opens it, its finished jobs recorded.
    cWin &mainWindow() {
        Globals::MainWinOpen();
        cWin &w = *Globals::MainWin;
        w.RunState().jobFinished = [this](const CConvSetting &job, const engine::ExpansionCache &) {
            finishedIds_.push_back(job.myID);
        };
        return w;
    }
    // The dialog a scripted modal answer is driving.
    static DLURLWindow &dialog(fw::Window &window) { return dynamic_cast<DLURLWindow &>(window); }

    // Drops text on w; the dialog that opens is handed to drive.
    void dropAndDrive(cWin &w, const std::string &text, std::function<void(DLURLWindow &)> drive) {
        fw::DialogScript::Push(
            fw::DialogAnswer::DriveWindow([drive](fw::Window &win) { drive(dialog(win)); }));
        QMimeData data;
        data.setText(QString::fromStdString(text));
        w.DeliverDrop(data);
    }
    std::shared_ptr<CConvSetting> onlyJob(cWin &w) {
        EXPECT_EQ(w.mFile.size(), 1u);
        return w.mFile.empty() ? nullptr : w.mFile.front();
    }
    void runAll(cWin &w) {
        w.DoStartAction();
        ASSERT_TRUE(waitUntil([&] { return idle(w); }, 240000)) << w.LogEf->Text();
    }

    std::vector<std::int32_t> finishedIds_;
};

TEST_F(DownloadTest, DroppedAddressIsDownloadedAndConvertedWithAPackagePreset) {
    makeMovie(root() / "served" / "clip.mov", 1.0);
    RecordingServer server(root() / "served");
    cWin &w = mainWindow();
    w.OutFolderEF->SetText((root() / "out").string()); // not there yet: its parent is proposed
    std::string shownLine;
    dropAndDrive(w, "see " + server.Url("clip.mov") + " now", [&](DLURLWindow &d) {
        EXPECT_EQ(d.Title(), "ダウンロードしてから変換");
        EXPECT_EQ(d.Height(), 213);
        EXPECT_EQ(d.UrlEF->Text(), server.Url("clip.mov"));
        EXPECT_EQ(d.SaveEF->Text(), "clip.mov");
        EXPECT_EQ(d.FolderEF->Text(), root().string());
        EXPECT_FALSE(d.ProxyCB->Value());
        EXPECT_EQ(d.PortEF->Text(), "0");
        EXPECT_TRUE(d.OkPB->Enabled());
        shownLine = d.cmdEF->Text();
        d.OkPB->Push();
    });
    EXPECT_FALSE(fs::exists(root() / "out"));
    EXPECT_EQ(shownLine, "\"curl --fail --globoff --noproxy '*' -o \"<%InputFile%>\" --url '" +
                             server.Url("clip.mov") + "'\"");
    const auto job = onlyJob(w);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->InputFile, (root() / "clip.mov").string());
    EXPECT_EQ(readFile(root() / "clip.mov"), shownLine); // the placeholder until curl replaces it
    ASSERT_GE(job->Command.size(), 2u);
    EXPECT_EQ(job->Command.front(), shownLine);
    EXPECT_TRUE(job->mCredentials.empty());

    runAll(w);
    EXPECT_EQ(job->ErrNum, 0) << job->ErrStr << "\n" << w.LogEf->Text();
    EXPECT_EQ(readFile(root() / "clip.mov"), readFile(root() / "served" / "clip.mov"));
    ASSERT_FALSE(job->OutputRealFile.empty()) << w.LogEf->Text();
    const Probe p = probe(job->OutputRealFile);
    EXPECT_FALSE(p.video.empty() && p.audio.empty());
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].rfind("GET /clip.mov HTTP/1.1\r\n", 0), 0u) << server.requests[0];
}

// The proxy's password, typed into the dialog or taken from http_proxy,
// reaches the proxy and nothing else: not curl's argument vector, the log,
// the target, the output, the work folder, the preferences, nor a job file;
// no file holds it at any time, curl reads it on its standard input.
TEST_F(DownloadTest, ThroughTheProxyThePasswordReachesOnlyTheProxy) {
    makeMovie(root() / "served" / "clip.mov", 1.0);
    const std::string user = "alice", password = "s3cr'et pw";
    for (const bool fromEnvironment : {false, true}) {
        SCOPED_TRACE(fromEnvironment ? "http_proxy" : "typed");
        RecordingServer proxyServer(root() / "served");
        proxyServer.proxyAuthorization =
            "Basic " + QByteArray::fromStdString(user + ":" + password).toBase64().toStdString();
        proxyServer.slowMs = 1500;
        const std::string port = std::to_string(proxyServer.Port());
        if (fromEnvironment) {
            // As a shell profile sets it, the password percent-encoded.
            const std::string value = "http://alice:s3cr%27et%20pw@127.0.0.1:" + port + "/";
            proxy::setProxySource(
                std::make_shared<proxy::EnvironmentProxySource>([value](const char *name) -> const char * {
                    return std::string(name) == "http_proxy" ? value.c_str() : nullptr;
                }));
        } else {
            // The system's proxy, as the dialog proposes it.
            proxy::setProxySource(std::make_shared<proxy::FakeProxySource>(
                std::vector<proxy::ProxyService>{{{"HTTPEnable", true},
                                                  {"HTTPProxy", std::string("127.0.0.1")},
                                                  {"HTTPPort", std::int64_t{proxyServer.Port()}}}}));
        }
        const fs::path media = root() / (fromEnvironment ? "media-env" : "media");
        cWin &w = mainWindow();
        w.OutFolderEF->SetText(media.string());
        fs::create_directories(media);
        fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &win) {
            DLURLWindow &d = dialog(win);
            EXPECT_TRUE(d.ProxyCB->Value());
            EXPECT_EQ(d.ProxyEF->Text(), "127.0.0.1");
            EXPECT_EQ(d.PortEF->Text(), port);
            d.ProxyDT->SetValue(true);
            EXPECT_EQ(d.Height(), 380);
            if (fromEnvironment) {
                // Taken like typed ones: the box on, the password in the hidden field.
                EXPECT_TRUE(d.PassCB->Value());
                EXPECT_EQ(d.UserEF->Text(), user);
                EXPECT_EQ(d.PassEF->Text(), password);
            } else {
                d.PassCB->SetValue(true);
                d.UserEF->SetText(user);
                d.PassEF->SetText(password);
            }
            EXPECT_EQ(d.cmdEF->Text().find("s3cr"), std::string::npos);
            EXPECT_NE(d.cmdEF->Text().find("-U 'alice:**********'"), std::string::npos) << d.cmdEF->Text();
            d.OkPB->Push();
        }));
        Globals::DoTextOpen("http://media.example/clip.mov", &w); // as a link file's address arrives
        const auto job = onlyJob(w);
        ASSERT_TRUE(job);

        std::set<std::string> seen;
        std::set<std::string> holdingWhileRunning;
        w.DoStartAction();
        ASSERT_TRUE(waitUntil(
            [&] {
                // curl's of this round only: the proxy's port is its own.
                const std::vector<std::string> running = curlCommandLines("127.0.0.1:" + port);
                seen.insert(running.begin(), running.end());
                // While curl runs, no file anywhere in the test's home holds the password.
                if (!running.empty())
                    for (const std::string &f : filesHolding(root(), "s3cr"))
                        holdingWhileRunning.insert(f);
                return idle(w);
            },
            240000))
            << w.LogEf->Text();
        EXPECT_EQ(job->ErrNum, 0) << job->ErrStr << "\n" << w.LogEf->Text();
        ASSERT_FALSE(seen.empty()) << "curl was not seen running";
        EXPECT_EQ(holdingWhileRunning, std::set<std::string>{});
        for (const std::string &c : seen) {
            EXPECT_EQ(c.find("s3cr"), std::string::npos) << c;
            // Its config comes on its standard input.
            EXPECT_NE(c.find(std::string("\0-K\0-\0", 6)), std::string::npos) << c;
        }
        // The request arrived in absolute form, with the credentials.
        ASSERT_FALSE(proxyServer.requests.empty());
        const std::string &last = proxyServer.requests.back();
        EXPECT_EQ(last.rfind("GET http://media.example/clip.mov HTTP/1.1\r\n", 0), 0u) << last;
        EXPECT_NE(last.find("\r\nProxy-Authorization: " + proxyServer.proxyAuthorization + "\r\n"),
                  std::string::npos);
        ASSERT_FALSE(job->OutputRealFile.empty()) << w.LogEf->Text();
        EXPECT_FALSE(probe(job->OutputRealFile).audio.empty());

        ASSERT_TRUE(job->WriteData(fw::FolderItem::FromPath((media / "job.vjb").string()), true));
        EXPECT_EQ(filesHolding(root(), password), std::vector<std::string>{});
        EXPECT_EQ(filesHolding(root(), "s3cr"), std::vector<std::string>{});
        EXPECT_EQ(w.LogEf->Text().find("s3cr"), std::string::npos);
        EXPECT_NE(readFile(media / "job.vjb").find("-U 'alice:**********'"), std::string::npos);
        EXPECT_TRUE(job->mCredentials.size() == 1);
    }
}

TEST_F(DownloadTest, ATildeInTheOutputFolderFieldProposesTheFolderInTheHomeFolder) {
    fs::create_directories(root() / "home" / "Movies");
    cWin &w = mainWindow();
    w.OutFolderEF->SetText("~/Movies");
    bool shown = false;
    dropAndDrive(w, "https://example.org/v/a.mp4", [&](DLURLWindow &d) {
        shown = true;
        EXPECT_EQ(d.FolderEF->Text(), (root() / "home" / "Movies").string());
        d.Close();
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w.mFile.empty());
}

TEST_F(DownloadTest, FileUrlProposesNothingAndBadNamesAreRefused) {
    const fs::path desktop = root() / "home/Desktop";
    std::ofstream(desktop / "taken.mov") << "keep me";

    // File > URL before the main window was opened: nothing proposed, OK off
    // until an address and a name are there; OK opens the main window and
    // queues the job there.
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &win) {
        DLURLWindow &d = dialog(win);
        EXPECT_EQ(d.UrlEF->Text(), "http://");
        EXPECT_EQ(d.SaveEF->Text(), "");
        EXPECT_EQ(d.FolderEF->Text(), desktop.string());
        d.Timer1->Fire();
        EXPECT_FALSE(d.OkPB->Enabled());
        // A dropped text replaces the address, and only the address.
        fw::DragItem drop({{std::string("https://example.org/v/b.mp4?x=1"), std::nullopt}});
        d.UrlEF_DropObject(drop, 0);
        EXPECT_EQ(d.UrlEF->Text(), "https://example.org/v/b.mp4?x=1");
        EXPECT_EQ(d.SaveEF->Text(), "");
        d.SaveEF->SetText("b.mp4");
        d.Timer1->Fire();
        EXPECT_TRUE(d.OkPB->Enabled());
        d.OkPB->Push();
        EXPECT_TRUE(d.Closed());
    }));
    ASSERT_FALSE(Globals::MainWinOpend);
    Globals::DoTextOpen("http://", nullptr);
    ASSERT_TRUE(Globals::MainWinOpend && Globals::MainWin);
    ASSERT_EQ(Globals::MainWin->mFile.size(), 1u);
    EXPECT_EQ(Globals::MainWin->mFile[0]->InputFile, (desktop / "b.mp4").string());

    // Names that cannot be a file in the folder are refused with a message;
    // "保存名を変更する" leaves an existing file as it was; the dialog stays open.
    struct Attempt {
        std::string name;
        std::string answer; // the button pressed on the message that follows OK
    };
    // A link planted at a name is neither followed nor replaced.
    fs::create_symlink(root() / "elsewhere" / "planted", desktop / "planted.mov");
    const std::vector<Attempt> refused = {
        {".", "OK"},
        {"..", "OK"},
        {".bash_profile", "OK"},
        {"planted.mov", "OK"},
        {"a/b.mov", "OK"},
        {std::string(256, 'n'), "OK"},
        {"taken.mov", "保存名を変更する"},
    };
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &win) {
        DLURLWindow &d = dialog(win);
        for (const Attempt &a : refused) {
            SCOPED_TRACE(a.name.substr(0, 10));
            d.SaveEF->SetText(a.name);
            fw::DialogScript::Push(fw::DialogAnswer::Press(a.answer));
            d.OkPB->Push();
            EXPECT_FALSE(d.Closed());
        }
        EXPECT_EQ(readFile(desktop / "taken.mov"), "keep me");
        EXPECT_FALSE(fs::exists(root() / "elsewhere"));
        EXPECT_FALSE(fs::exists(desktop / ".bash_profile"));
        // The messages say why: the rule for a dot name, the kind of item at the name.
        const std::vector<fw::DialogRequest> asked = fw::DialogScript::Asked();
        ASSERT_GE(asked.size(), refused.size());
        const auto explanation = [&](std::size_t i) {
            return asked[asked.size() - refused.size() + i].Explanation;
        };
        EXPECT_NE(explanation(2).find("「.」で始まる名前"), std::string::npos) << explanation(2);
        EXPECT_NE(explanation(3).find("ファイルではありません"), std::string::npos) << explanation(3);
        // Replacing writes the file anew, with the line as shown; the question
        // names the file and says the old one goes at once.
        d.SaveEF->SetText("taken.mov");
        fw::DialogScript::Push(fw::DialogAnswer::Press("置き換える").Expect([&](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Text, "同じ保存名のファイルが存在します...");
            EXPECT_EQ(
                r.Explanation.rfind("置き換えますか？\n\n" + (desktop / "taken.mov").string() + "\n\n", 0),
                0u)
                << r.Explanation;
            EXPECT_NE(r.Explanation.find("すぐに削除"), std::string::npos) << r.Explanation;
        }));
        d.OkPB->Push();
        EXPECT_TRUE(d.Closed());
    }));
    Globals::DoTextOpen("http://example.org/taken.mov", nullptr);
    EXPECT_EQ(Globals::MainWin->mFile.size(), 2u);
    EXPECT_EQ(readFile(desktop / "taken.mov").rfind("\"curl --fail", 0), 0u);
    EXPECT_TRUE(fs::is_symlink(desktop / "planted.mov"));
    std::vector<std::string> names = runtest::fileNames(desktop);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b.mp4", "planted.mov", "taken.mov"}));

    // The cancel button writes and queues nothing.
    fw::DialogScript::Push(
        fw::DialogAnswer::DriveWindow([](fw::Window &win) { dialog(win).PushButton1->Push(); }));
    Globals::DoTextOpen("http://example.org/c.mov", nullptr);
    EXPECT_EQ(Globals::MainWin->mFile.size(), 2u);
    EXPECT_FALSE(fs::exists(desktop / "c.mov"));
}

// A 404, a refused port and a proxy that wants a password end with 108 and
// leave nothing at the save name: the placeholder goes, and a file the user
// agreed to replace is not brought back.
TEST_F(DownloadTest, FailedDownloadsEndWith108AndLeaveNothingAtTheSaveName) {
    RecordingServer server(root() / "served");
    RecordingServer proxyServer(root() / "served");
    proxyServer.proxyAuthorization = "Basic " + QByteArray("u:p").toBase64().toStdString();
    const int closedPort = [] {
        QTcpServer probePort;
        probePort.listen(QHostAddress::LocalHost, 0);
        return static_cast<int>(probePort.serverPort());
    }(); // listening stopped: connections are refused
    struct Attempt {
        std::string url;
        bool viaProxy = false;
    };
    const std::vector<Attempt> attempts = {
        {server.Url("missing.mov")},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/clip.mov"},
        {server.Url("$(touch PWNED)")},
        {"http://proxied.example/behind.mov", true},
    };
    cWin &w = mainWindow();
    w.OutFolderEF->SetText((root() / "media").string());
    fs::create_directories(root() / "media");
    std::ofstream(root() / "media" / "missing.mov") << "the user's file, replaced on purpose";
    for (const Attempt &a : attempts) {
        fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &win) {
            DLURLWindow &d = dialog(win);
            d.UrlEF->SetText(a.url);              // typed: blanks and "$(" included
            EXPECT_EQ(d.SaveEF->Text(), "x.mov"); // editing the address leaves the name
            d.SaveEF->SetText(download::SaveNameOf(a.url));
            if (a.viaProxy) {
                d.ProxyCB->SetValue(true);
                d.ProxyEF->SetText("127.0.0.1");
                d.PortEF->SetText(std::to_string(proxyServer.Port()));
            }
            if (fs::exists(root() / "media" / d.SaveEF->Text()))
                fw::DialogScript::Push(fw::DialogAnswer::Press("置き換える"));
            d.OkPB->Push();
        }));
        Globals::DoTextOpen("http://127.0.0.1/x.mov", &w);
    }
    ASSERT_EQ(w.mFile.size(), attempts.size());
    EXPECT_EQ(fileNames(root() / "media").size(), attempts.size()); // the placeholders
    const auto jobs = w.mFile;
    runAll(w);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(attempts[i].url);
        EXPECT_EQ(jobs[i]->ErrNum, 108) << w.LogEf->Text();
        EXPECT_TRUE(jobs[i]->OutputRealFile.empty());
    }
    ASSERT_FALSE(proxyServer.requests.empty());
    EXPECT_EQ(proxyServer.requests.back().rfind("GET http://proxied.example/behind.mov ", 0), 0u);
    EXPECT_EQ(w.LogEf->Text().find("に変換しました"), std::string::npos) << w.LogEf->Text();
    EXPECT_EQ(fileNames(root() / "media"), std::vector<std::string>{});
    for (const fs::path &where : {root(), fs::current_path(), root() / "media"})
        EXPECT_FALSE(fs::exists(where / "PWNED")) << where;
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(root(), ec))
        EXPECT_NE(e.path().filename(), "PWNED") << e.path();
}

// A link put on the save name after the dialog wrote its placeholder is
// never written through: the download lands on the next free name, the log
// says so, and the conversion reads the download.
TEST_F(DownloadTest, ALinkPlantedAtTheSaveNameIsNeverWrittenThrough) {
    makeMovie(root() / "served" / "clip.mov", 1.0);
    RecordingServer server(root() / "served");
    const fs::path media = root() / "media", victim = root() / "home" / ".profile";
    fs::create_directories(media);
    std::ofstream(victim) << "keep me";
    cWin &w = mainWindow();
    w.OutFolderEF->SetText(media.string());
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([](fw::Window &win) { dialog(win).OkPB->Push(); }));
    Globals::DoTextOpen(server.Url("clip.mov"), &w);
    const auto job = onlyJob(w);
    ASSERT_TRUE(job);
    // Someone who may write the folder swaps the placeholder for a link.
    fs::remove(media / "clip.mov");
    fs::create_symlink(victim, media / "clip.mov");

    runAll(w);
    EXPECT_EQ(job->ErrNum, 0) << job->ErrStr << "\n" << w.LogEf->Text();
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_TRUE(fs::is_symlink(media / "clip.mov"));
    const fs::path landed = job->InputFile;
    EXPECT_EQ(landed.parent_path(), media);
    EXPECT_NE(landed.filename(), "clip.mov");
    EXPECT_EQ(readFile(landed), readFile(root() / "served" / "clip.mov"));
    EXPECT_NE(w.LogEf->Text().find("仮のファイルではなくなっていたため、ダウンロードを\"" + landed.string()),
              std::string::npos)
        << w.LogEf->Text();
    ASSERT_FALSE(job->OutputRealFile.empty()) << w.LogEf->Text();
    EXPECT_FALSE(probe(job->OutputRealFile).audio.empty()); // made from the download, not the victim
}

// A file at the save name that is no longer the placeholder as the dialog
// wrote it keeps its name: the user wrote into the placeholder, or deleted it
// and made a new file there (which the file system may give the freed
// inode). The download lands on the next free name, the log says so, and the
// conversion reads the download.
TEST_F(DownloadTest, AFileTheUserPutAtTheSaveNameKeepsItsName) {
    struct Case {
        std::string name;                                    // served and saved under this name
        std::function<std::string(const fs::path &)> change; // what it did
    };
    const std::vector<Case> cases = {
        {"written.mov",
         [](const fs::path &save) {
             std::ofstream(save) << "other";
             return "written into";
         }},
        {"remade.mov",
         [](const fs::path &save) {
             const auto placeholder = fw::RegularFileAt(save.string());
             fs::remove(save);
             std::ofstream(save) << "other";
             return fw::RegularFileAt(save.string()) == placeholder ? "made anew on the freed inode"
                                                                    : "made anew on another inode";
         }},
    };
    makeMovie(root() / "served" / "clip.mov", 1.0);
    for (const Case &c : cases)
        fs::copy_file(root() / "served" / "clip.mov", root() / "served" / c.name);
    RecordingServer server(root() / "served");
    const fs::path media = root() / "media";
    fs::create_directories(media);
    cWin &w = mainWindow();
    w.OutFolderEF->SetText(media.string());
    for (const Case &c : cases) {
        fw::DialogScript::Push(
            fw::DialogAnswer::DriveWindow([](fw::Window &win) { dialog(win).OkPB->Push(); }));
        Globals::DoTextOpen(server.Url(c.name), &w);
    }
    ASSERT_EQ(w.mFile.size(), cases.size());
    const auto jobs = w.mFile;
    std::vector<std::string> done;
    for (const Case &c : cases)
        done.push_back(c.change(media / c.name));

    runAll(w);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name + ": " + done[i]);
        const auto &job = jobs[i];
        EXPECT_EQ(job->ErrNum, 0) << job->ErrStr << "\n" << w.LogEf->Text();
        const std::string kept = readFile(media / cases[i].name);
        EXPECT_TRUE(kept == "other") << "the user's file keeps its name; it holds " << kept.size()
                                     << " bytes";
        const fs::path landed = job->InputFile;
        EXPECT_EQ(landed.parent_path(), media);
        EXPECT_NE(landed.filename(), cases[i].name);
        EXPECT_EQ(readFile(landed), readFile(root() / "served" / "clip.mov"));
        EXPECT_NE(
            w.LogEf->Text().find("仮のファイルではなくなっていたため、ダウンロードを\"" + landed.string()),
            std::string::npos)
            << w.LogEf->Text();
        ASSERT_FALSE(job->OutputRealFile.empty()) << w.LogEf->Text();
        EXPECT_FALSE(probe(job->OutputRealFile).audio.empty()); // made from the download
    }
}

// "{a,b}" and "[1-3]" in an address are characters of the address: one
// request for the literal path.
TEST_F(DownloadTest, PatternsInTheAddressAreFetchedLiterallyOnce) {
    const std::string name = "{a,b}[1-3].mov";
    makeMovie(root() / "served" / name, 1.0);
    RecordingServer server(root() / "served");
    const fs::path media = root() / "media";
    fs::create_directories(media);
    cWin &w = mainWindow();
    w.OutFolderEF->SetText(media.string());
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([](fw::Window &win) { dialog(win).OkPB->Push(); }));
    Globals::DoTextOpen(server.Url(name), &w);
    const auto job = onlyJob(w);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Command.front().rfind("\"curl --fail --globoff ", 0), 0u) << job->Command.front();
    runAll(w);
    EXPECT_EQ(job->ErrNum, 0) << job->ErrStr << "\n" << w.LogEf->Text();
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].rfind("GET /" + name + " HTTP/1.1\r\n", 0), 0u) << server.requests[0];
    EXPECT_EQ(readFile(media / name), readFile(root() / "served" / name));
}

// A link file whose address ends in an encoded Japanese name proposes that
// name decoded; curl still gets the address exactly as written, and the
// output and its title follow the decoded name.
TEST_F(DownloadTest, AnEncodedJapaneseNameIsProposedDecoded) {
    const std::string encoded = "%E3%82%A6%E3%82%A7%E3%83%96.mov";
    makeMovie(root() / "served" / encoded, 1.0);
    RecordingServer server(root() / "served");
    const fs::path media = root() / "media";
    fs::create_directories(media);
    std::ofstream(root() / "link.url") << "[InternetShortcut]\nURL=" << server.Url(encoded) << "\n";
    cWin &w = mainWindow();
    w.OutFolderEF->SetText(media.string());
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &win) {
        DLURLWindow &d = dialog(win);
        EXPECT_EQ(d.SaveEF->Text(), "ウェブ.mov");
        EXPECT_NE(d.cmdEF->Text().find("--url '" + server.Url(encoded) + "'"), std::string::npos);
        d.OkPB->Push();
    }));
    w.FileOpen(fw::FolderItem::FromPath((root() / "link.url").string()));
    const auto job = onlyJob(w);
    ASSERT_TRUE(job);
    runAll(w);
    EXPECT_EQ(job->ErrNum, 0) << job->ErrStr << "\n" << w.LogEf->Text();
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].rfind("GET /" + encoded + " HTTP/1.1\r\n", 0), 0u) << server.requests[0];
    EXPECT_EQ(readFile(media / "ウェブ.mov"), readFile(root() / "served" / encoded));
    ASSERT_FALSE(job->OutputRealFile.empty()) << w.LogEf->Text();
    EXPECT_EQ(fs::path(job->OutputRealFile).stem(), "ウェブ");
    EXPECT_EQ(probe(job->OutputRealFile).tags["title"], "ウェブ");
}

// Quit while a download runs: curl ends at once and the placeholder goes.
TEST_F(DownloadTest, QuittingDuringADownloadEndsCurlAndLeavesNoPlaceholder) {
    makeMovie(root() / "served" / "slow.mov", 1.0);
    RecordingServer server(root() / "served");
    server.slowMs = 600000;
    const fs::path media = root() / "media";
    fs::create_directories(media);
    cWin &w = mainWindow();
    w.OutFolderEF->SetText(media.string());
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([](fw::Window &win) { dialog(win).OkPB->Push(); }));
    Globals::DoTextOpen(server.Url("slow.mov"), &w);
    const auto job = onlyJob(w);
    ASSERT_TRUE(job);
    w.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return !curlCommandLines(server.Url("slow.mov")).empty(); }, 60000))
        << w.LogEf->Text();

    fw::SetQuitAction([] {}); // the test's event loop goes on
    fw::DialogScript::Push(fw::DialogAnswer::Press("終了"));
    EXPECT_TRUE(fw::Quit());
    fw::SetQuitAction({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed window goes
    EXPECT_EQ(curlCommandLines(server.Url("slow.mov")), std::vector<std::string>{});
    EXPECT_EQ(job->ErrNum, -128);
    EXPECT_EQ(fileNames(media), std::vector<std::string>{});
}

// Quit with downloads queued but not started: the placeholder of each goes,
// unless the name no longer holds what the dialog wrote there.
TEST_F(DownloadTest, QuittingWithDownloadsQueuedLeavesNoPlaceholder) {
    RecordingServer server(root() / "served");
    const fs::path media = root() / "media";
    fs::create_directories(media);
    cWin &w = mainWindow();
    w.AutoCB->SetValue(false);
    w.OutFolderEF->SetText(media.string());
    for (const char *name : {"later.mov", "changed.mov"}) {
        fw::DialogScript::Push(
            fw::DialogAnswer::DriveWindow([](fw::Window &win) { dialog(win).OkPB->Push(); }));
        Globals::DoTextOpen(server.Url(name), &w);
    }
    ASSERT_EQ(w.mFile.size(), 2u);
    std::ofstream(media / "changed.mov") << "the user's own";

    fw::SetQuitAction([] {}); // the test's event loop goes on
    fw::DialogScript::Push(fw::DialogAnswer::Press("終了"));
    EXPECT_TRUE(fw::Quit());
    fw::SetQuitAction({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fileNames(media), std::vector<std::string>{"changed.mov"});
    EXPECT_EQ(readFile(media / "changed.mov"), "the user's own");
    EXPECT_TRUE(server.requests.empty()) << "nothing was downloaded";
}

// The program killed (SIGKILL) during a slow download leaves its placeholder
// and its staging folder; the next start removes them, and the credentials
// files earlier versions gave curl, and says so in the log. What it did not
// make stays.
TEST_F(DownloadTest, TheStartAfterAKillRemovesWhatTheKilledProgramLeft) {
    const std::string program = std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori";
    RecordingServer server(root() / "served");
    server.slowMs = 600000;
    makeMovie(root() / "served" / "slow.mov", 1.0);
    const fs::path media = root() / "media";
    fs::create_directories(media);
    const fs::path input = media / "slow.mov";
    const auto jobFile = downloadJobFile(server.Url("slow.mov"), input, root() / "job.vjb");
    ASSERT_TRUE(jobFile);

    fw::Shell vidmori;
    ASSERT_TRUE(vidmori.Execute({program, jobFile->POSIXPath()}));
    ASSERT_TRUE(waitUntil([&] { return !curlCommandLines(server.Url("slow.mov")).empty(); }, 60000))
        << vidmori.ReadAll();
    ASSERT_EQ(::kill(vidmori.Pid(), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !vidmori.IsRunning(); }, 60000));

    PreferClass prefs;
    prefs.ReadData();
    const fs::path work = prefs.TempFolderPath;
    const auto named = [&](const std::string &prefix) {
        std::vector<std::string> found;
        for (const std::string &name : fileNames(work))
            if (name.rfind(prefix, 0) == 0)
                found.push_back(name);
        return found;
    };
    ASSERT_TRUE(fs::exists(input)) << "the kill left the placeholder";
    ASSERT_EQ(named("download-").size(), 1u) << "the kill left the staging folder";
    // What an earlier version left for curl, and what the user keeps there.
    const fs::path credentials = work / ".vidmori-credentials-Ab12Cd";
    std::ofstream(credentials) << "proxy-user = \"me:pw\"\n";
    fs::permissions(credentials, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(work / "download-mine");
    fs::permissions(work / "download-mine", fs::perms::owner_all);
    std::ofstream(work / ".vidmori-credentials-notes.txt") << "the user's";

    App app;
    ASSERT_TRUE(app.Event_Open());
    app.Event_NewDocument();
    EXPECT_FALSE(fs::exists(input));
    EXPECT_EQ(named("download-"), std::vector<std::string>{"download-mine"});
    EXPECT_EQ(named(".vidmori-credentials-"), std::vector<std::string>{".vidmori-credentials-notes.txt"});
    const std::string log = Globals::MainWin->LogEf->Text();
    EXPECT_NE(log.find("前回の終了時に残ったダウンロードの仮のファイルを削除しました: " + input.string()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("前回の終了時に残った作業用のフォルダを削除しました: " + work.string() + "/download-"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("前回の終了時に残った認証情報のファイルを削除しました: " + credentials.string()),
              std::string::npos)
        << log;
    Globals::Reset();
    MenuBar1::Release();
}

// The program ended by SIGTERM or SIGHUP during a slow download: curl ends
// with it, the placeholder goes, and the job's file says the job was stopped.
TEST_F(DownloadTest, EndingTheProgramDuringADownloadLeavesNoCurl) {
    const std::string program = std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori";
    RecordingServer server(root() / "served");
    server.slowMs = 600000;
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
        const std::string name = "slow" + std::to_string(sig) + ".mov";
        makeMovie(root() / "served" / name, 1.0);
        const fs::path media = root() / ("media" + std::to_string(sig));
        fs::create_directories(media);
        const fs::path input = media / name;
        const auto jobFile =
            downloadJobFile(server.Url(name), input, root() / ("job" + std::to_string(sig) + ".vjb"));
        ASSERT_TRUE(jobFile);

        fw::Shell vidmori;
        std::string output;
        ASSERT_TRUE(vidmori.Execute({program, jobFile->POSIXPath()}));
        ASSERT_TRUE(waitUntil(
            [&] {
                vidmori.Poll();
                output += vidmori.ReadAll();
                return !curlCommandLines(server.Url(name)).empty() || !vidmori.IsRunning();
            },
            60000));
        ASSERT_TRUE(vidmori.IsRunning()) << output;
        ASSERT_EQ(::kill(vidmori.Pid(), sig), 0);
        ASSERT_TRUE(waitUntil(
            [&] {
                vidmori.Poll();
                output += vidmori.ReadAll();
                return !vidmori.IsRunning();
            },
            60000));
        const fw::ShellStatus status = vidmori.Status();
        EXPECT_EQ(status.kind, fw::ShellStatus::Kind::Signaled) << output;
        EXPECT_EQ(status.code, sig);
        EXPECT_EQ(curlCommandLines(server.Url(name)), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(input));
        CConvSetting back;
        ASSERT_TRUE(back.ReadData(*jobFile, true));
        EXPECT_EQ(back.ErrNum, -128) << output;
    }
}

} // namespace
} // namespace runtest

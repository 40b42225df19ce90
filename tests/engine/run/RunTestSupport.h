#pragma once
// Shared pieces of the run-half tests: a private home (preferences, Documents
// with the work folder, the Trash), the build's application folder with the
// system's ffmpeg and the title tool, movies made with ffmpeg's lavfi sources,
// jobs queued in a main window that is never shown, waiting for the queue, and
// a loopback HTTP server for curl.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/TransMenus.h"
#include "app/cWin.h"
#include "engine/logic/DownProgData.h"
#include "engine/logic/EngineShells.h"
#include "engine/run/cWinRunState.h"
#include "engine/window/DownProgressWindow.h"
#include "media/VideoKind.h"
#include "platform/desktop/FakeReveal.h"
#include "platform/framework/Shell.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/UiTestSupport.h"
#include "settings/CConvSetting.h"
#include "tests/support/IsolatedHome.h"
#include "tests/support/QtLeftovers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace runtest {

namespace fs = std::filesystem;

using vmtest::readFile;

// Runs a program and returns its merged output; fails the test when it does not exit 0.
inline std::string run(const std::vector<std::string> &argv) {
    const fw::ShellRunResult r = fw::Shell::Run(argv, 120000);
    EXPECT_TRUE(r.status.Ok()) << argv.front() << " failed: " << r.output;
    return r.output;
}

// A movie of the given length: a test picture and a tone.
inline void makeMovie(const fs::path &file, double seconds = 1.0, const std::string &size = "320x240") {
    fs::create_directories(file.parent_path());
    const std::string d = std::to_string(seconds);
    run({"ffmpeg",    "-v",    "error", "-y",
         "-f",        "lavfi", "-i",    "testsrc=d=" + d + ":s=" + size + ":r=15",
         "-f",        "lavfi", "-i",    "sine=d=" + d,
         "-c:v",      "mpeg4", "-c:a",  "aac",
         "-shortest", "-f",    "mov",   file.string()});
}

// An ffmpeg template: the package's ffmpeg on the job's input, then args.
inline std::string ffmpegLine(const std::string &args) {
    return "\"\"<%AppPath%>\\cores\\ffmpeg\" -y -i \"<%InputFile%>\" " + args + "\"";
}

// ffmpeg reading a minute of tone in real time: a step that runs until stopped.
inline const std::string kLongLine =
    "\"\"<%AppPath%>\\cores\\ffmpeg\" -y -re -f lavfi -i \"sine=d=60\" -i "
    "\"<%InputFile%>\" -map 0:a -acodec aac -f ipod \"<%OutputFile%>.m4a\"\"";

// ffprobe's view of a file: codec names by stream type and the container's tags
// (keys in lower case).
struct Probe {
    std::vector<std::string> video, audio;
    std::map<std::string, std::string> tags;
    std::string format;
};
inline Probe probe(const fs::path &file) {
    const std::string out =
        run({"ffprobe", "-v", "error", "-show_entries",
             "stream=codec_type,codec_name:format=format_name:format_tags", "-of", "json", file.string()});
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    Probe p;
    for (const QJsonValue &s : root["streams"].toArray()) {
        const std::string codec = s["codec_name"].toString().toStdString();
        (s["codec_type"].toString() == "video" ? p.video : p.audio).push_back(codec);
    }
    const QJsonObject format = root["format"].toObject();
    p.format = format["format_name"].toString().toStdString();
    const QJsonObject tags = format["tags"].toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it)
        p.tags[it.key().toLower().toStdString()] = it.value().toString().toStdString();
    return p;
}

// The hashes of every stream's packets.
inline std::string streamHash(const fs::path &file) {
    return run(
        {"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0", "-c", "copy", "-f", "streamhash", "-"});
}

// Files a folder holds, without its subfolders' files.
inline std::vector<std::string> fileNames(const fs::path &folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    return names;
}

// A tiny HTTP server on 127.0.0.1 with a free port: GET of /<name> answers the
// file of that name in its folder, anything else 404. It runs on the event
// loop, which the tests keep turning while the queue runs. With hold set, a
// file's first half is sent and the rest never: the download goes on until
// its client stops it. onRequest, when set, is called with the name asked
// for before the answer goes: what it changes happens while the download
// runs.
class LoopbackServer {
public:
    explicit LoopbackServer(fs::path folder) : folder_(std::move(folder)) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    }
    std::string Url(const std::string &name) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/" + name;
    }
    bool hold = false;
    std::function<void(const std::string &)> onRequest;

private:
    void accept() {
        while (QTcpSocket *s = server_.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }
    void answer(QTcpSocket *s) {
        request_ += s->readAll().toStdString();
        if (request_.find("\r\n\r\n") == std::string::npos)
            return;
        const auto start = request_.find(' ') + 2, end = request_.find(' ', start);
        const std::string name = request_.substr(start, end - start);
        request_.clear();
        if (onRequest)
            onRequest(name);
        const fs::path file = folder_ / name;
        std::string reply;
        if (!name.empty() && name.find('/') == std::string::npos && fs::is_regular_file(file)) {
            const std::string body = readFile(file);
            reply = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" +
                    body.substr(0, hold ? body.size() / 2 : body.size());
            if (hold) {
                s->write(reply.data(), static_cast<qint64>(reply.size()));
                return;
            }
        } else {
            reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
        }
        s->write(reply.data(), static_cast<qint64>(reply.size()));
        s->disconnectFromHost();
    }
    fs::path folder_;
    QTcpServer server_;
    std::string request_;
};

// What one finished job left: its record and the log lines of its run.
struct Finished {
    std::shared_ptr<CConvSetting> job;
    std::string log;              // the log from the job's start to its end
    engine::ExpansionCache cache; // the names the expansion worked out
};

class RunTest : public fw::testing::UiTest {
protected:
    void SetUp() override {
        fw::testing::UiTest::SetUp();
        home_.emplace("vm-run-test");
        root_ = home_->root();
        fs::create_directories(root_ / "home/.local/share");
        // Children run here: a command that ran by mistake would leave its traces in root().
        savedCwd_ = fs::current_path();
        fs::current_path(root_);
        // The build's application folder: cores/ffmpeg (the system's) and cores/tagwright.
        fw::SpecialFolder::SetExecutableFile(
            fw::FolderItem::FromPath(std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori"));
        Globals::Reset();
        DownProgModule::Reset();
        revealer_ = std::make_shared<desktop::FakeRevealer>();
        desktop::setRevealer(revealer_);
    }

    void TearDown() override {
        windows_.clear();
        Globals::Reset();
        DownProgressWindow::ResetShared();
        DownProgModule::Reset();
        MenuBar1::Release();
        // What the windows left behind ends while the home and the fakes are still in place.
        const vmtest::QtLeftovers left = vmtest::SettleQt();
        EXPECT_TRUE(left.empty()) << left.describe();
        desktop::setRevealer(nullptr);
        fw::SpecialFolder::SetExecutableFile(std::nullopt);
        std::error_code ec;
        fs::current_path(savedCwd_, ec);
        home_.reset();
        fw::testing::UiTest::TearDown();
    }

    const fs::path &root() const { return root_; }
    fs::path media() const { return root_ / "media"; }
    fs::path trash() const { return root_ / "home/.local/share/Trash/files"; }

    // A main window that is never shown; every finished job is recorded.
    cWin &newWindow() {
        windows_.push_back(fw::NewWindow<cWin>());
        cWin &w = *windows_.back();
        cWin *pw = &w;
        w.RunState().jobFinished = [this, pw](const CConvSetting &job, const engine::ExpansionCache &cache) {
            const std::string &log = pw->LogEf->Text();
            std::size_t &from = logStart_[pw];
            const std::string run = log.substr(std::min(from, log.size()));
            // The title tool's status is never looked at, so a sanitizer report
            // from it (sanitizer builds) shows only in the job's log.
            EXPECT_EQ(run.find("Sanitizer: "), std::string::npos) << run;
            for (auto &j : pendingJobs_)
                if (j.get() == &job)
                    finished_.push_back({j, run, cache});
            from = log.size();
        };
        return w;
    }

    // A job for input with the given templates, queued in w.
    std::shared_ptr<CConvSetting> queue(cWin &w, const fs::path &input,
                                        const std::vector<std::string> &templates,
                                        const std::function<void(CConvSetting &)> &tweak = {}) {
        auto job = std::make_shared<CConvSetting>(input.string(), "");
        job->Command = templates;
        job->AutoStart = "False";
        job->ShowOutFile = "False";
        job->OutputType = 0;
        job->InputTitle = input.stem().string();
        if (tweak)
            tweak(*job);
        pendingJobs_.push_back(job);
        w.AddConvFileList(job);
        return job;
    }

    // A file added as the window adds an opened or dropped file (with the
    // item menu's commands set to templates), recorded like queue()'s jobs.
    std::shared_ptr<CConvSetting> add(cWin &w, const fs::path &input,
                                      const std::vector<std::string> &templates) {
        w.SList->ApplyCommandText(TransSettingMenuClass::CommandText(templates));
        const std::size_t before = w.mFile.size();
        w.AddConvFile(*fw::FolderItem::FromPath(input.string()), "");
        if (w.mFile.size() != before + 1 || !w.mFile.back()) {
            ADD_FAILURE() << input << " was not queued\n" << w.LogEf->Text();
            return nullptr;
        }
        pendingJobs_.push_back(w.mFile.back());
        return w.mFile.back();
    }

    // Changes a queued job's tags in the job and in its row (whose cells the
    // queue driver takes back into the job), after the movie's own tags.
    static void retag(cWin &w, CConvSetting &job, const std::function<void(CConvSetting &)> &change) {
        change(job);
        for (int r = 0; r < w.ConvFileList->ListCount(); ++r) {
            if (w.ConvFileList->Cell(r, 7) != std::to_string(job.myID))
                continue;
            const std::string cells[] = {job.mTitle, job.mArtist, job.mAlbum, job.mGenre, job.mYear};
            for (int c = 1; c <= 5; ++c)
                w.ConvFileList->SetCell(r, c, cells[c - 1]);
            w.ConvFileList->SetCell(r, 6, VideoKind::TextForCode(job.mVideoType));
        }
    }

    // Turns the event loop until pred holds; the limit is generous because
    // jobs run real conversions. The loop turns the whole time between looks
    // (QTest::qWait): a queue of many short steps needs thousands of turns,
    // where QTest::qWaitFor would sleep between single passes.
    static bool waitUntil(const std::function<bool()> &pred, int limitMs = 120000) {
        return vmtest::WaitUntil(pred, std::chrono::milliseconds(limitMs), [] { QTest::qWait(10); });
    }

    // The window has nothing running and its queue driver has stopped.
    static bool idle(cWin &w) {
        return !w.Converting() && !w.tccs && w.ConvFileTimer->Mode() == 0 && !w.RunState().toolRunning &&
               !(w.fsh && w.fsh->IsRunning());
    }

    // Starts the queue and waits until it has run dry.
    void runQueue(cWin &w, int limitMs = 240000) {
        w.DoStartAction();
        ASSERT_TRUE(waitUntil([&] { return idle(w); }, limitMs)) << w.LogEf->Text();
    }

    // The record of a finished job (fails when it has not finished).
    const Finished &finishedOf(const std::shared_ptr<CConvSetting> &job) {
        for (const auto &f : finished_)
            if (f.job == job)
                return f;
        ADD_FAILURE() << "job " << job->myID << " did not finish";
        static const Finished none;
        return none;
    }
    std::size_t finishedCount() const { return finished_.size(); }

    // A progress-only window for one job, started the way a job file starts it.
    // The main window counts as opened, so closing the last such window does
    // not quit the test program.
    cWin &progressOnlyWindow(const fs::path &input, const std::vector<std::string> &templates,
                             std::shared_ptr<CConvSetting> *job = nullptr) {
        cWin &w = newWindow();
        Globals::MainWinOpend = true;
        Globals::ProgW.push_back(windows_.back());
        w.IsProgWin = true;
        auto j = queue(w, input, templates);
        if (job)
            *job = j;
        w.SetConvertProgress();
        w.AutoCB->SetValue(true);
        w.AutoCB_Action();
        return w;
    }

    std::shared_ptr<desktop::FakeRevealer> revealer_;

private:
    fs::path root_;
    fs::path savedCwd_;
    std::optional<vmtest::IsolatedHome> home_;
    std::vector<std::shared_ptr<cWin>> windows_;
    std::vector<std::shared_ptr<CConvSetting>> pendingJobs_;
    std::vector<Finished> finished_;
    std::map<cWin *, std::size_t> logStart_;
};

} // namespace runtest

#pragma once
// A started application with the test package, files made in a media folder,
// job files written key by key, movies made with ffmpeg, and stand-ins for the
// download dialog and the preset editor that record what they were given.
#include "tests/support/AppTestSupport.h"

#include "app/DocumentLinks.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/JobFileSignature.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace apptest {

using Strings = std::vector<std::string>;

class AppDocumentTest : public AppStartedTest {
protected:
    struct Download {
        std::string address;
        cWin *window;
    };
    struct Edit {
        std::string name;
        std::string folder;
    };

    void SetUp() override {
        AppStartedTest::SetUp();
        if (HasFatalFailure())
            return;
        DownloadLink::SetHandler([this](const std::string &a, cWin *w) { downloads_.push_back({a, w}); });
        PresetEditorLink::SetHandler([this](const std::string &n, const fw::FolderItem &f) {
            edits_.push_back({n, f.POSIXPath()});
        });
    }
    void TearDown() override {
        DownloadLink::SetHandler({});
        PresetEditorLink::SetHandler({});
        AppStartedTest::TearDown();
    }

    // A job file of key=value lines, in the order given, signed as the
    // program signs the job files it writes (it runs without a question).
    fw::FolderItem jobFile(const std::string &name,
                           const std::vector<std::pair<std::string, std::string>> &keys) {
        std::string text = jobText(keys);
        text += settings::JobFileSignatureLine(text).value() + "\n";
        return file(name, text);
    }
    // The same without a signature: a job file from outside.
    fw::FolderItem outsideJobFile(const std::string &name,
                                  const std::vector<std::pair<std::string, std::string>> &keys) {
        return file(name, jobText(keys));
    }
    static std::string jobText(const std::vector<std::pair<std::string, std::string>> &keys) {
        std::string text;
        for (const auto &[k, v] : keys)
            text += k + "=" + v + "\n";
        return text;
    }

    // A one-second movie made with ffmpeg, with the given -metadata pairs.
    fw::FolderItem movie(const std::string &name, const Strings &metadata) {
        fs::create_directories(media());
        std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v mpeg4";
        for (const std::string &m : metadata)
            cmd += " -metadata '" + m + "'";
        cmd += " '" + (media() / name).string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return item(media() / name);
    }

    static Strings column(const cWin &w, int c) {
        Strings out;
        for (int r = 0; r < w.ConvFileList->ListCount(); ++r)
            out.push_back(w.ConvFileList->Cell(r, c));
        return out;
    }
    static std::string log(const cWin &w) { return w.LogEf->Text(); }

    // The progress-only windows, without the empty index 0.
    static std::vector<std::shared_ptr<cWin>> progressWindows() {
        return {Globals::ProgW.begin() + 1, Globals::ProgW.end()};
    }

    // A job file's keys as they stand on disk.
    static CConvSetting readJob(const fs::path &p, bool asResult) {
        CConvSetting job;
        EXPECT_TRUE(job.ReadData(item(p), asResult)) << p;
        return job;
    }

    std::vector<Download> downloads_;
    std::vector<Edit> edits_;
};

} // namespace apptest

// The downloads: rows, the list, the proxy, failures that end the run, a
// second Start and closing the window while they run.
#include "setup/DownloadCURL.h"
#include "tests/setup/SetupTestSupport.h"

#include <sys/stat.h>

using namespace setuptest;

TEST(SetupRows, ProgressAndFinishedTexts) {
    using D = setup::DownloadCURL;
    // The first argument is the expected size and the second the bytes received. A size of 0 gives
    // no percentage, whatever has arrived, which also avoids dividing by zero.
    EXPECT_EQ(D::ProgressText(0, 0), "Downloading...");
    EXPECT_EQ(D::ProgressText(0, 500), "Downloading...");
    // 512 of 1024 bytes is 50%.
    EXPECT_EQ(D::ProgressText(1024, 512), "Downloading 50%");
    EXPECT_EQ(D::ProgressText(100, 37), "Downloading 37%");
    EXPECT_EQ(D::ProgressText(1000, 1000), "Downloading 100%");
    // 700 bytes are less than one kilobyte of 1024 but must not show as 0; only an empty download
    // does. 1536 * 1024 bytes divide evenly into 1536.
    EXPECT_EQ(D::FinishedText(700), "Finished. 1 kilobytes");
    EXPECT_EQ(D::FinishedText(0), "Finished. 0 kilobytes");
    EXPECT_EQ(D::FinishedText(1536 * 1024), "Finished. 1536 kilobytes");
    // The name is what follows the last slash, with the query left in it.
    EXPECT_EQ(setup::DownloadThread::FileName(
                  "http://h/contents?plugin=attach&refer=Clipmori&openfile=Clipmori034.zip"),
              "contents?plugin=attach&refer=Clipmori&openfile=Clipmori034.zip");
    // A URL ending in a slash leaves an empty name, and ".." would point at the parent folder, so
    // both fall back to a fixed file name.
    EXPECT_EQ(setup::DownloadThread::FileName("http://h/x/"), "download.zip");
    EXPECT_EQ(setup::DownloadThread::FileName("http://h/.."), "download.zip");
}

TEST_F(SetupTest, RowsEndInExtractAndBothArchivesShareOnePrivateFolder) {
    open();
    // Filled in further down, while the run is going on; the dialog callback captures it by
    // reference and reads it when the last message appears.
    std::string folder;
    // The folder is gone before the last message: a program ended there leaves nothing.
    fw::DialogScript::Push(fw::DialogAnswer::Ok().Expect([&](const fw::DialogRequest &) {
        // An empty name counts as a failure too, so the check cannot pass just because the folder
        // was never recorded.
        EXPECT_FALSE(folder.empty() || vmtest::exists(folder)) << folder;
    }));
    start();
    EXPECT_EQ(list().ListCount(), 2);
    // The cell holds the URL at first and progress text later, so it has to be read before the
    // test starts waiting.
    EXPECT_EQ(list().Cell(0, 0), server.Base() + setup::kPackagePath);
    EXPECT_EQ(status(), "ダウンロードしています、しばらくお待ち下さい...");
    EXPECT_FALSE(field("EditField2").Enabled());
    // The folder has to be caught during the run, because it is deleted by the time the final
    // message is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return setup::Module1::gDLFolder.has_value(); }, 10000));
    folder = setup::Module1::gDLFolder->POSIXPath();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(tmp / "tmp"));
    ASSERT_TRUE(waitForMessage(kDone));

    // The texts of both downloads arrive mixed in rows; picking them out by row number keeps each
    // download's own order.
    for (int row : {0, 1}) {
        std::vector<std::string> texts;
        for (const auto &[r, text] : rows)
            if (r == row)
                texts.push_back(text);
        // Stops the test here if there are fewer than three texts, since the index size() - 2
        // below needs at least two and a progress text must come before them.
        ASSERT_GE(texts.size(), 3u) << row;
        EXPECT_EQ(texts.front().rfind("Downloading", 0), 0u);
        const std::int64_t size =
            static_cast<std::int64_t>(fs::file_size(tmp / (row == 0 ? "package.zip" : "ffmpeg.zip")));
        EXPECT_EQ(texts[texts.size() - 2], setup::DownloadCURL::FinishedText(size));
        EXPECT_EQ(texts.back(), "Extract...");
    }
    // The two downloads may reach the server in either order, so the request lines are sorted
    // before they are compared.
    auto seen = server.Requests();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"GET " + std::string(setup::kMacFFmpegPath) + " HTTP/1.1",
                                              "GET " + std::string(setup::kPackagePath) + " HTTP/1.1"}))
        << "both archives were fetched once, directly";
    EXPECT_FALSE(fs::exists(folder)) << "the private download folder goes after the installation";
}

TEST_F(SetupTest, BlankListLinesStartNothing) {
    open();
    // CR and CRLF both separate lines here, which makes four: blanks, the padded URL, an empty one
    // and a tab. Only the URL may become a row, without its padding.
    field("EditField1").SetText("  \r   " + server.Base() + setup::kPackagePath + "  \r\n\r\n\t");
    // Without this the ffmpeg archive would add a second row.
    settings.FFmpegURL.clear();
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    EXPECT_EQ(list().ListCount(), 1);
    EXPECT_EQ(list().Cell(0, 0), server.Base() + setup::kPackagePath);
    // The window was made with an ffmpeg archive in its settings, so it waits
    // for "ffmpeg" that never comes: the time limit ends the run.
    window->UnpackTimeLimitMs = 200;
    ASSERT_TRUE(waitForMessage("見つかりませんでした"));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(window->Get<fw::PushButton>("PushButton1").Enabled());
    EXPECT_FALSE(fs::exists(installed()));
}

TEST_F(SetupTest, ProxyFieldsRouteBothDownloadsThroughTheProxy) {
    LoopbackHttp proxyServer;
    // A client asks a proxy for the full URL, so the routes are keyed by server.Base() plus the
    // path; a target with the path alone would get a 404 here.
    proxyServer.Route(server.Base() + setup::kPackagePath, {200, vmtest::readFile(tmp / "package.zip")});
    proxyServer.Route(server.Base() + setup::kMacFFmpegPath, {200, vmtest::readFile(tmp / "ffmpeg.zip")});
    open();
    field("EditField3").SetText("127.0.0.1");
    field("EditField4").SetText(std::to_string(proxyServer.Port()));
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage(kDone));
    // Both archives were installed though the real server saw no request, so neither download went
    // around the proxy.
    EXPECT_TRUE(server.Requests().empty());
    auto seen = proxyServer.Requests();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"GET " + server.Base() + setup::kMacFFmpegPath + " HTTP/1.1",
                                              "GET " + server.Base() + setup::kPackagePath + " HTTP/1.1"}));
    EXPECT_TRUE(fs::exists(installed("cores/ffmpeg")));
}

TEST_F(SetupTest, EmptyProxyFieldsMeanNoProxyWhateverTheSystemSays) {
    // This server has no routes: a download that went through it would get a 404 and the run would
    // fail.
    LoopbackHttp proxyServer;
    vmtest::ScopedEnv env("http_proxy", proxyServer.Base());
    // The environment variable and the system settings both name the proxy, so the empty fields
    // have to override two sources.
    proxy::setProxySource(std::make_shared<proxy::FakeProxySource>(
        std::vector<proxy::ProxyService>{{{proxy::kHTTPEnable, true},
                                          {proxy::kHTTPProxy, std::string("127.0.0.1")},
                                          {proxy::kHTTPPort, std::int64_t(proxyServer.Port())}}}));
    open();
    // Shows that the system setting did reach the window; otherwise clearing the fields would
    // prove nothing.
    EXPECT_EQ(field("EditField3").Text(), "127.0.0.1");
    field("EditField3").SetText("");
    field("EditField4").SetText("");
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage(kDone));
    EXPECT_TRUE(proxyServer.Requests().empty());
    EXPECT_EQ(server.Requests().size(), 2u);
}

// Each failure ends the run with a message; nothing is installed and nothing
// lands outside the private download folder, which is deleted.
TEST_F(SetupTest, FailuresEndTheRunWithAMessage) {
    // arrange spoils one thing in a setup that otherwise works. message is what the dialog must
    // say, and row is the beginning of a text that some list row must show.
    struct Case {
        const char *name;
        std::function<void(SetupTest &)> arrange;
        std::string message, row;
    };
    // Where "../x" would land if it were unpacked straight from the download folder, which is
    // created in tmp/tmp.
    const std::string outside = tmp / "tmp/x";
    const std::string absolute = tmp / "absolute-x";
    const std::vector<Case> cases = {
        {"404",
         [](SetupTest &t) {
             // Only the ffmpeg archive fails; the package is still served, so one failed download
             // has to end the whole run.
             t.server.Route(setup::kMacFFmpegPath, {404, "<html>gone</html>"});
         },
         "ダウンロードできませんでした", "Error: HTTP 404"},
        {"checksum", [](SetupTest &t) { t.settings.PackageSHA256 = std::string(64, '0'); },
         "チェックサムが一致しません", "Error: checksum mismatch"},
        {"parent entry",
         [](SetupTest &t) {
             // The first entry is acceptable and only the second leaves the folder, yet nothing of
             // the archive may be installed.
             ziptest::WriteZip(t.tmp / "bad.zip",
                               {ZipEntry::File("Clipmori034/cores/a", "a"), ZipEntry::File("../x", "evil")});
             t.server.Route(setup::kPackagePath, {200, vmtest::readFile(t.tmp / "bad.zip")});
         },
         "展開できませんでした", "Error: entry ../x leaves the folder"},
        {"absolute entry",
         [absolute](SetupTest &t) {
             ziptest::WriteZip(t.tmp / "bad.zip", {ZipEntry::File(absolute, "evil")});
             t.server.Route(setup::kPackagePath, {200, vmtest::readFile(t.tmp / "bad.zip")});
         },
         "展開できませんでした", "Error: absolute entry name " + absolute},
        {"not an archive",
         [](SetupTest &t) {
             // Status 200 gets this page past the HTTP check, so the fault shows up only when it
             // is unpacked.
             t.server.Route(setup::kPackagePath, {200, "<html>moved</html>"});
         },
         "展開できませんでした", "Error: not a zip archive"},
        {"no server", [](SetupTest &t) { t.settings.BaseURL = "http://127.0.0.1:1"; },
         "ダウンロードできませんでした", "Error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one fixture, so the script, rows, settings and routes are put back
        // first. arrange has to come after that, or its change would be overwritten, and before
        // the window opens.
        fw::DialogScript::Clear();
        rows.clear();
        settings.BaseURL = server.Base();
        settings.PackageSHA256.clear();
        server.Route(setup::kPackagePath, {200, vmtest::readFile(tmp / "package.zip")});
        server.Route(setup::kMacFFmpegPath, {200, vmtest::readFile(tmp / "ffmpeg.zip")});
        c.arrange(*this);
        open();
        fw::DialogScript::Push(fw::DialogAnswer::Ok());
        start();
        ASSERT_TRUE(waitForMessage(c.message));
        // The failing row differs by case, for example row 1 for the 404 and row 0 for the
        // checksum, so every recorded text is searched.
        bool rowSeen = false;
        for (const auto &[r, text] : rows)
            rowSeen = rowSeen || text.rfind(c.row, 0) == 0;
        EXPECT_TRUE(rowSeen) << c.row;
        EXPECT_TRUE(message(kDone).empty());
        EXPECT_FALSE(fs::exists(tmp / "Applications"));
        EXPECT_FALSE(vmtest::exists(outside));
        EXPECT_FALSE(vmtest::exists(absolute));
        EXPECT_EQ(strayItems(), std::vector<std::string>{});
        EXPECT_EQ(downloadFolders(), 0);
        // After a failure the window must be ready for another try.
        EXPECT_TRUE(window->Get<fw::PushButton>("PushButton1").Enabled());
        EXPECT_TRUE(field("EditField2").Enabled());
        EXPECT_EQ(window->Get<fw::TimerControl>("Timer1").Mode(), 0);
        window.reset();
    }
}

TEST_F(SetupTest, TypedFolderNamesThatLeaveApplicationsAreRefused) {
    for (const std::string name : {"", ".", "..", "../x", "a/b", "/tmp/x"}) {
        SCOPED_TRACE(name);
        fw::DialogScript::Clear();
        open();
        field("EditField2").SetText(name);
        // The answer is queued before start() because the refusal comes during that call; the
        // checks below follow without any waiting.
        fw::DialogScript::Push(fw::DialogAnswer::Ok());
        start();
        EXPECT_FALSE(message("フォルダ名が正しくありません").empty());
        EXPECT_EQ(list().ListCount(), 0) << "nothing is downloaded";
        window.reset();
    }
    // Checked after the loop, so it covers all six names together.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(fs::exists(tmp / "Applications"));
    EXPECT_EQ(strayItems(), std::vector<std::string>{});
}

TEST_F(SetupTest, ASecondStartReplacesTheRunningDownloads) {
    // A slow body of 1 GiB, sent 1 KiB at a time, keeps the first run downloading until it is
    // replaced.
    server.Route(setup::kPackagePath, {200, {}, true});
    open();
    start();
    // Waits until the first run shows progress, so that the second Start really interrupts a
    // transfer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list().ListCount() == 2 && list().Cell(0, 0).rfind("Downloading", 0) == 0; }, 10000));
    const std::string firstFolder = setup::Module1::gDLFolder ? setup::Module1::gDLFolder->POSIXPath() : "";
    // The server copied the slow response when the first request came in, so this new route
    // affects only later requests.
    server.Route(setup::kPackagePath, {200, vmtest::readFile(tmp / "package.zip")});
    // Drops the first run's texts; the search for "Error" below then sees what is reported from
    // the second Start on.
    rows.clear();
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage(kDone));
    for (const auto &[r, text] : rows)
        EXPECT_EQ(text.find("Error"), std::string::npos) << r << ": " << text;
    EXPECT_EQ(fw::DialogScript::Asked().size(), 1u) << "the replaced run says nothing";
    EXPECT_TRUE(fs::exists(installed("default_setting/Transcoding_Test.ini")));
    EXPECT_FALSE(firstFolder.empty() && fs::exists(firstFolder));
    // Counts the folders of both runs, so the replaced one may not leave its folder behind either.
    EXPECT_EQ(downloadFolders(), 0);
}

TEST_F(SetupTest, ClosingTheWindowDuringADownloadStopsIt) {
    server.Route(setup::kPackagePath, {200, {}, true});
    open();
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().Cell(0, 0).rfind("Downloading", 0) == 0; }, 10000));
    window->Close(); // returns once the download threads have ended
    EXPECT_TRUE(window->Closed());
    // Needs no waiting, because the folder must already be gone when Close() returns.
    EXPECT_EQ(downloadFolders(), 0);
    // The quit may arrive later through the event loop, so it is waited for; the next check makes
    // sure it came just once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits > 0; })) << "closing the window ends the program";
    EXPECT_EQ(quits, 1);
    // No answer was queued: closing in the middle of a download must neither ask nor report
    // anything.
    EXPECT_TRUE(fw::DialogScript::Asked().empty());
    EXPECT_FALSE(fs::exists(tmp / "Applications"));
}

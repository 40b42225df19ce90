/*
 * Checks the progress records, the text file that keeps four window numbers, and the copying of
 * job progress into a record. The ProgressRecords tests work on globals, the gDPD list and the
 * gDLWin values, so the fixture calls Reset before and after each one and expects the file inside
 * a temporary home. The remaining tests look only at return values or at a local record.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "EngineTestSupport.h"
#include "engine/logic/DownProgData.h"

namespace {

namespace fs = std::filesystem;
using namespace DownProgModule;

class ProgressRecords : public enginetest::TempHome {
protected:
    void SetUp() override {
        // The base goes first because root is used below to build the path.
        TempHome::SetUp();
        Reset();
        QCoreApplication::setApplicationName("Vidmori.app");
        file = root / "home/.config/Quorin Utilities/DownloadProgress/Vidmori.txt";
    }
    void TearDown() override {
        Reset();
        TempHome::TearDown();
    }
    fs::path file;
};

TEST_F(ProgressRecords, IdsGrowAndLookupSkipsEmptyEntries) {
    EXPECT_EQ(FindIndexOfDPD(1), 0); // only the empty entry 0
    for (int i = 0; i < 3; ++i)
        gDPD.push_back(std::make_shared<DownProgData>());
    EXPECT_EQ(gDPD[1]->mID, 1);
    EXPECT_EQ(gDPD[3]->mID, 3);
    // An empty entry in the middle must be passed over: id 3 is still found at index 3, while id 2
    // now gives 0, the answer for not found.
    gDPD[2] = nullptr;
    EXPECT_EQ(FindIndexOfDPD(3), 3);
    EXPECT_EQ(FindIndexOfDPD(2), 0);
    EXPECT_EQ(FindIndexOfDPD(0), 0);
    gDPD.erase(gDPD.begin() + 1);
    // The list is down to three entries, yet the next id is 4, so ids do not follow the list's
    // size.
    EXPECT_EQ(DownProgData().mID, 4); // ids are never reused
}

TEST_F(ProgressRecords, PositionFile) {
    struct Case {
        std::string name;
        std::optional<std::string> content; // none: no file
        std::array<std::int32_t, 4> expected;
    };
    const std::vector<Case> cases = {
        {"missing file is created", std::nullopt, {7, 8, 9, 10}},
        {"two lines", "120\n45\n", {120, 45, 9, 10}},
        {"negative left, CR lines", "-800\r20\r300\r55\r", {-800, 20, 300, 55}},
        {"bad content", "abc\n\nx12\n", {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        Reset();
        fs::remove_all(root / "home/.config");
        if (c.content)
            enginetest::writeFile(file, *c.content);
        // Four different starting values show which ones the file replaced: the two-line file
        // changes left and top and leaves 9 and 10.
        gDLWinLeft = 7;
        gDLWinTop = 8;
        gDLWinWidth = 9;
        gDLWinHeight = 10;
        ReadDLPData();
        EXPECT_EQ((std::array<std::int32_t, 4>{gDLWinLeft, gDLWinTop, gDLWinWidth, gDLWinHeight}), c.expected)
            << c.name;
        ASSERT_TRUE(gDLPFile) << c.name;
        EXPECT_EQ(gDLPFile->POSIXPath(), file.string());
    }
    // A first run writes the current values (four zeros) into a new file.
    Reset();
    fs::remove_all(root / "home/.config");
    InitDLP();
    EXPECT_EQ(enginetest::readFile(file), "0\n0\n0\n0\n");
    gDLWinLeft = -800;
    gDLWinWidth = 400;
    WriteDLPData();
    // The lines hold left, top, width and height in that order, so the two changed values land on
    // the first and third lines.
    EXPECT_EQ(enginetest::readFile(file), "-800\n0\n400\n0\n");
}

TEST(ProgressRecordNames, PositionFileName) {
    EXPECT_EQ(PositionFileName("Vidmori.app"), "Vidmori.txt");
    EXPECT_EQ(PositionFileName("Vidmori"), "Vidmori.txt");
    EXPECT_EQ(PositionFileName("My.APP.app"), "My.app.txt");
}

TEST(ProgressRecordMirror, WritesWhatTheJobWindowShows) {
    struct Case {
        std::string leftTime, status;
        std::int32_t value, maximum;
        double val;
        std::string msg;
    };
    // 37 of 120 gives about 30.83 percent, and a maximum of 0 gives 0 instead of a division. The
    // message is leftTime, or status when leftTime is empty.
    const std::vector<Case> cases = {
        {"1分経過", "frame=1", 37, 120, 100.0 * 37 / 120, "1分経過"},
        {"", "frame=1", 120, 120, 100.0, "frame=1"},
        {"x", "", 50, 0, 0.0, "x"},
    };
    for (const auto &c : cases) {
        DownProgData r;
        MirrorProgress(r, "変換中：movie", c.leftTime, c.status, c.value, c.maximum);
        EXPECT_EQ(r.mName, "変換中：movie");
        EXPECT_EQ(r.mMsg, c.msg);
        EXPECT_DOUBLE_EQ(r.mVal, c.val);
    }
    DownProgData r;
    r.mName = "Movie";
    MirrorProgress(r, "MOVIE", "", "", 0, 0);
    EXPECT_EQ(r.mName, "Movie"); // a change of letter case alone is not copied
}

} // namespace

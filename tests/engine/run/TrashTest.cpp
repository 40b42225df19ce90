// A stopped or failed job's output goes to the user's home trash; a trash that
// is missing is made under the data home, private to its owner, and nothing is
// written in the folder the program runs in.
#include "RunTestSupport.h"

#include <sys/stat.h>

#include <algorithm>

namespace runtest {
namespace {

class TrashTest : public RunTest {};

TEST_F(TrashTest, AStoppedJobsOutputGoesToAPrivateTrashMadeUnderTheDataHome) {
    const fs::path data = root() / "home/.local/share";
    fs::remove_all(data);
    makeMovie(media() / "a.mov");
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<std::string> before = sorted(fileNames(root())); // the working folder

    cWin &w = newWindow();
    auto a = queue(w, media() / "a.mov", {kLongLine});
    w.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return w.fsh && w.fsh->IsRunning() && w.ConvPBar->Value() >= 1; }));
    ASSERT_TRUE(w.OutputRealFi);
    const fs::path partial = w.OutputRealFi->POSIXPath();
    w.StopPB[1]->Push();
    ASSERT_TRUE(waitUntil([&] { return idle(w); })) << w.LogEf->Text();

    EXPECT_EQ(a->ErrNum, -128);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(data / "Trash/files" / partial.filename())) << w.LogEf->Text();
    EXPECT_TRUE(fs::exists(data / "Trash/info" / (partial.filename().string() + ".trashinfo")));
    for (const fs::path &folder : {data, data / "Trash", data / "Trash/files", data / "Trash/info"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    EXPECT_EQ(sorted(fileNames(root())), before) << "nothing under the working folder";
}

} // namespace
} // namespace runtest

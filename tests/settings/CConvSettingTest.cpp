// The job record and its job file: exact round trips, the reading rules, line
// breaks that must not become keys, new file names, and the hand-over.
#include "SettingsTestEnv.h"

#include "settings/CConvSetting.h"

#include <sys/stat.h>

#include "platform/framework/RegularFile.h"

using namespace vmtest;

namespace {

// Drives CConvSetting through real files below the fixture's folders and checks the fields after
// reading, the bytes after writing and the launch requests after a hand-over. ReadData and
// WriteData remember their file in mSettingFile, and the calls that are given no file go back to
// that one. ReadData also sets mOrigin from the file's signature, which decides whether a later
// write is signed and whether a result may start the sender. JobFileLines supplies the key lines
// in a fixed order, so whole files can be compared as text.
class JobFileTest : public SettingsTest {
protected:
    fs::path jobs() const { return prefsFolder() / "ProgressConvert"; }
};

// One line for each key, in the order JobFileLines writes them; moving a line breaks the byte
// comparison. The values include traps: Command appears twice and must keep its order, UserData
// and InfoDescription contain further equals signs, and ErrNum is negative.
const std::vector<std::string> kEveryKey = {
    "InfoTitle=携帯電話 (3GPP: MPEG-4/AAC)",
    "InfoDescription=説明 = 表示ソフトのデータ",
    "ItemTitle=QCIF 176x144",
    "Command=\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -metadata title=\"<%Title%>\" "
    "\"<%OutputFile%>.3gp\"\"",
    "Command=\"\"<%AppPath%>\\cores\\ZADADevedez\" \"<%OutputFile%>.3gp\" -ab 32\"",
    "InputFile=/home/u/Movies/a b.mov",
    "InputTitle=a b",
    "OutputType=3",
    "OutputFile=/media/u/SD/SD_VIDEO",
    "iPodName=Nano",
    "AutoStart=True",
    "ShowOutFile=False",
    "OnlyProgress=True",
    "LaunchApp=/home/u/Applications/Sender.app",
    "Title=タイトル",
    "Artist=アーティスト",
    "Album=Album",
    "Genre=Pop",
    "Year=2008",
    "TrackNumber=3",
    "TrackCount=12",
    "Duration=125",
    "VideoType=kVdV",
    "UserData=key=value=more",
    "OutputRealFile=/home/u/Movies/a b.3gp",
    "ConvertProcess=2",
    "ErrNum=-128",
    "ErrStr=アプリケーション終了による変換中止",
};

} // namespace

TEST_F(JobFileTest, EveryKeyReadAndWrittenAgainIsByteIdentical) {
    const std::string original = joinLines(kEveryKey);
    writeFile(root / "in.vjb", original);
    CConvSetting job;
    // The true argument makes ErrNum and ErrStr count on reading, and the same argument below
    // writes them; with false the last two lines would be lost.
    ASSERT_TRUE(job.ReadData(item(root / "in.vjb"), true));
    EXPECT_EQ(job.Command.size(), 2u);
    EXPECT_EQ(job.mUserData, "key=value=more");
    EXPECT_EQ(job.mSettingFile->POSIXPath(), (root / "in.vjb").string());
    ASSERT_TRUE(job.WriteData(item(root / "out.vjb"), true));
    // The input has no signature, so the job counts as coming from outside and the output gets no
    // signature line either. Otherwise the bytes could not match.
    EXPECT_EQ(readFile(root / "out.vjb"), original);
    EXPECT_EQ(job.mSettingFile->POSIXPath(), (root / "out.vjb").string());

    // The same with CR and CRLF line ends read back to the same record.
    for (const std::string end : {"\r", "\r\n"}) {
        writeFile(root / "ends.vjb", joinLines(kEveryKey, end));
        CConvSetting other;
        ASSERT_TRUE(other.ReadData(item(root / "ends.vjb"), true));
        EXPECT_EQ(other.JobFileLines(true), kEveryKey);
    }
}

// These four keys are written even when empty or zero, and the others are left out when they have
// no value. The two error keys depend on the argument alone, so with true they appear even as
// "ErrNum=0" and "ErrStr=".
TEST_F(JobFileTest, AnEmptyRecordWritesFourLines) {
    CConvSetting job;
    EXPECT_EQ(job.JobFileLines(false),
              (std::vector<std::string>{"OutputType=0", "Duration=0", "VideoType=", "ConvertProcess=0"}));
    EXPECT_EQ(job.JobFileLines(true), (std::vector<std::string>{"OutputType=0", "Duration=0", "VideoType=",
                                                                "ConvertProcess=0", "ErrNum=0", "ErrStr="}));
    // Empty commands are skipped on writing: the first of the three would otherwise give a bare
    // "Command=" line at the front.
    job.Command = {"", "\"x\"", ""};
    EXPECT_EQ(job.JobFileLines(false).front(), "Command=\"x\"");
}

TEST_F(JobFileTest, LinesApplyByTheReadingRules) {
    const auto eucjp = [](const std::string &utf8) {
        return fw::EncodeText(utf8, fw::Encodings::EUCJP).value();
    };
    struct Case {
        std::vector<std::string> lines;
        // Passed on to ReadData; decides whether the error keys are taken or ignored.
        bool asResult;
        std::function<void(const CConvSetting &)> check;
    };
    // Keys match in any letter case but not with spaces around them, and a later line for the same
    // key wins. A flag is set by the word true, not by 1 or yes. Numbers are read from their
    // leading digits, so "2abc" gives 2 and "abc" gives 0. An OutputType of 9 falls back to 0,
    // while Duration is clamped: -5 becomes 0 and 99999999999 becomes INT32_MAX.
    const std::vector<Case> cases = {
        {{"ONLYPROGRESS=true"}, false, [](const CConvSetting &j) { EXPECT_TRUE(j.OnlyProgress); }},
        {{"OnlyProgress=1"}, false, [](const CConvSetting &j) { EXPECT_FALSE(j.OnlyProgress); }},
        {{"OnlyProgress=yes"}, false, [](const CConvSetting &j) { EXPECT_FALSE(j.OnlyProgress); }},
        {{"outputtype=2abc"}, false, [](const CConvSetting &j) { EXPECT_EQ(j.OutputType, 2); }},
        {{"OutputType=abc"}, false, [](const CConvSetting &j) { EXPECT_EQ(j.OutputType, 0); }},
        {{"OutputType=9"}, false, [](const CConvSetting &j) { EXPECT_EQ(j.OutputType, 0); }},
        {{"Duration=-5"}, false, [](const CConvSetting &j) { EXPECT_EQ(j.mDuration, 0); }},
        {{"Duration=99999999999"}, false, [](const CConvSetting &j) { EXPECT_EQ(j.mDuration, INT32_MAX); }},
        {{" Title=x", "Title =y", "Nonsense=z", "no equals sign"},
         false,
         [](const CConvSetting &j) { EXPECT_EQ(j.mTitle, ""); }},
        {{"Title=  first  ", "TITLE=second"},
         false,
         [](const CConvSetting &j) { EXPECT_EQ(j.mTitle, "second"); }},
        {{"Title"}, false, [](const CConvSetting &j) { EXPECT_EQ(j.mTitle, ""); }},
        {{"ErrNum=5", "ErrStr=bad"},
         false,
         [](const CConvSetting &j) {
             // The file does hold an error, but without asResult the record keeps its own values,
             // so an old result does not leak into a new run.
             EXPECT_EQ(j.ErrNum, 0);
             EXPECT_EQ(j.ErrStr, "");
         }},
        {{"ErrNum=5", "ErrStr=bad"},
         true,
         [](const CConvSetting &j) {
             EXPECT_EQ(j.ErrNum, 5);
             EXPECT_EQ(j.ErrStr, "bad");
         }},
        {{"Command=", "Command=\"b\""},
         false,
         [](const CConvSetting &j) {
             // The empty command stays in the record as an element and is dropped only when lines
             // are written.
             EXPECT_EQ(j.Command, (std::vector<std::string>{"", "\"b\""}));
             EXPECT_EQ(j.JobFileLines(false).front(), "Command=\"b\"");
         }},
        {{"InfoTitle=" + sjis("携帯電話"), "Command=" + sjis("\"表示\"")},
         false,
         [](const CConvSetting &j) {
             EXPECT_EQ(j.InfoTitle, "携帯電話");
             EXPECT_EQ(j.Command, std::vector<std::string>{"\"表示\""});
         }},
        // The encoding is the file's, guessed from all its preset texts: in an
        // EUC-JP file, 高画質 and 変換 alone would read as Shift_JIS. UTF-8
        // texts stay as they are.
        {{"InfoTitle=" + eucjp("携帯電話の設定"), "ItemTitle=" + eucjp("高画質"), "Command=" + eucjp("変換"),
          "Command=ffmpeg -i 音声"},
         false,
         [](const CConvSetting &j) {
             EXPECT_EQ(j.InfoTitle, "携帯電話の設定");
             EXPECT_EQ(j.ItemTitle, "高画質");
             EXPECT_EQ(j.Command, (std::vector<std::string>{"変換", "ffmpeg -i 音声"}));
         }},
    };
    for (const Case &c : cases) {
        writeFile(root / "case.vjb", joinLines(c.lines));
        CConvSetting job;
        // ReadData must clear this list before adding to it. Without that, the case with two
        // Command lines would end up with three entries, "left over" first.
        job.Command = {"left over"};
        job.mTitle = "";
        ASSERT_TRUE(job.ReadData(item(root / "case.vjb"), c.asResult));
        c.check(job);
    }
}

TEST_F(JobFileTest, MissingKeysKeepTheRecordsValuesAndUnreadableFilesChangeNothing) {
    CConvSetting job("/in.mov", "/out");
    job.AutoStart = "True";
    job.Command = {"\"old\""};
    EXPECT_FALSE(job.ReadData(item(root / "missing.vjb"), false));
    // A failed read must return before the list of commands is cleared and before mSettingFile is
    // set.
    EXPECT_EQ(job.Command.size(), 1u);
    EXPECT_FALSE(job.mSettingFile);
    writeFile(root / "partial.vjb", "Title=t\n");
    ASSERT_TRUE(job.ReadData(item(root / "partial.vjb"), false));
    EXPECT_EQ(job.InputFile, "/in.mov");
    EXPECT_EQ(job.AutoStart, "True");
    // Command is the exception to keeping old values: it is a list that lines append to, so a
    // successful read empties it even when the file has no Command line.
    EXPECT_TRUE(job.Command.empty());
}

// A value is written on one line, so a raw line break would let the rest of a title be read as a
// key of its own. Each CR or LF becomes one space, which is why "a\r\nLaunchApp" comes back with
// two spaces.
TEST_F(JobFileTest, LineBreaksInValuesNeverBecomeKeys) {
    CConvSetting job;
    job.mTitle = "x\nCommand=rm -rf ~";
    job.mArtist = "a\r\nLaunchApp=/bin/sh";
    job.ErrStr = "line one\rline two";
    job.InputFile = "/movies/two\nlines.mov";
    ASSERT_TRUE(job.WriteData(item(root / "job.vjb"), true));
    CConvSetting back;
    ASSERT_TRUE(back.ReadData(item(root / "job.vjb"), true));
    EXPECT_TRUE(back.Command.empty());
    EXPECT_EQ(back.LaunchApp, "");
    EXPECT_EQ(back.mTitle, "x Command=rm -rf ~");
    EXPECT_EQ(back.mArtist, "a  LaunchApp=/bin/sh");
    EXPECT_EQ(back.ErrStr, "line one line two");
    EXPECT_EQ(back.InputFile, "/movies/two lines.mov");
}

TEST_F(JobFileTest, NewJobFilesTakeTheNextFreeNumberedName) {
    struct Case {
        std::int32_t id;
        std::vector<std::string> taken;
        std::string expected;
    };
    // The id is padded to five digits and counts up past names already taken: id 1 with 00001 and
    // 00002 present gives 00003. A longer id such as 123456 keeps all its digits.
    const std::vector<Case> cases = {
        {1, {"00001.vjb", "00002.vjb"}, "00003.vjb"},
        {7, {}, "00007.vjb"},
        {123456, {}, "123456.vjb"},
    };
    for (const Case &c : cases) {
        // Removes the files of the case before. Where nothing is taken, CreateFile then has to
        // make the folder itself.
        fs::remove_all(jobs());
        for (const auto &name : c.taken)
            writeFile(jobs() / name, "x");
        CConvSetting job;
        job.myID = c.id;
        const auto file = job.CreateFile();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->POSIXPath(), (jobs() / c.expected).string());
        EXPECT_EQ(job.mSettingFile, file);
        // The name is reserved: a second job with the same id gets the next one.
        CConvSetting twin;
        twin.myID = c.id;
        EXPECT_NE(twin.CreateFile(), file);
    }
    CConvSetting job;
    // With neither an argument nor a remembered file, WriteData makes a new numbered file in the
    // jobs folder and remembers it.
    ASSERT_TRUE(job.WriteData(std::nullopt, false));
    EXPECT_EQ(job.mSettingFile->Parent()->POSIXPath(), jobs().string());
    const std::string written = readFile(job.mSettingFile->POSIXPath());
    const std::string lines = joinLines(job.JobFileLines(false));
    // Only the start of the file is compared, because the signature that follows depends on the
    // user's key.
    EXPECT_EQ(written.substr(0, lines.size()), lines) << "the keys as the table says, then the signature";
    EXPECT_TRUE(written.substr(lines.size()).starts_with("Signature=hmac-sha256:"));
}

TEST_F(JobFileTest, TheProgramsOwnJobFilesAreSignedAndAnyChangeUnsignsThem) {
    CConvSetting job("/in.mov", "");
    job.Command = {"\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" \"<%OutputFile%>.mp4\"\""};
    job.LaunchApp = "/opt/Sender.app";
    ASSERT_TRUE(job.WriteData(item(root / "own.vjb"), false));
    const std::string signedText = readFile(root / "own.vjb");
    const std::vector<std::string> lines = settings_lines(signedText);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines.back().starts_with("Signature=hmac-sha256:")) << "the signature is the last line";

    // The key: made on first use, the user's own, nobody else may read it.
    const fs::path key = prefsFolder() / "JobFileKey";
    EXPECT_EQ(fs::file_size(key), 32u);
    // The mode must be exactly 0600; a further bit for group or others fails the check.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        std::string name;
        std::string bytes;
        CConvSetting::Origin origin;
    };
    std::string changed = signedText;
    // Overwrites the i, so the path reads "/Xn.mov". The file keeps its length and its old
    // signature, and only the content differs.
    changed[changed.find("/in.mov") + 1] = 'X';
    const std::vector<Case> cases = {
        {"as written", signedText, CConvSetting::Origin::Program},
        {"a value changed", changed, CConvSetting::Origin::Outside},
        {"a line after the signature", signedText + "Command=touch /tmp/x\n", CConvSetting::Origin::Outside},
        {"a line before it", "Command=touch /tmp/x\n" + signedText, CConvSetting::Origin::Outside},
        {"no signature", joinLines(job.JobFileLines(false)), CConvSetting::Origin::Outside},
        {"CRLF line ends",
         [&] {
             // The same lines with other line ends, signature included. It still counts as
             // Outside, so the signature covers the exact bytes and not the parsed values.
             std::string crlf;
             for (const auto &l : lines)
                 crlf += l + "\r\n";
             return crlf;
         }(),
         CConvSetting::Origin::Outside},
    };
    for (const Case &c : cases) {
        writeFile(root / "read.vjb", c.bytes);
        CConvSetting back;
        // A bad or absent signature does not make reading fail; the job is loaded in full and only
        // mOrigin tells the difference.
        ASSERT_TRUE(back.ReadData(item(root / "read.vjb"), false)) << c.name;
        EXPECT_EQ(back.mOrigin, c.origin) << c.name;
        EXPECT_EQ(back.LaunchApp, "/opt/Sender.app") << c.name << ": the signature line is no key of the job";
    }

    // The result written back stays signed; a job from outside is never signed.
    CConvSetting back;
    ASSERT_TRUE(back.ReadData(item(root / "own.vjb"), false));
    // Set by hand because the read above ignored the error keys. WriteResult without a file then
    // rewrites own.vjb, and the new content needs a new signature to be read as Program again.
    back.ErrNum = 3;
    ASSERT_TRUE(back.WriteResult(std::nullopt));
    CConvSetting result;
    ASSERT_TRUE(result.ReadData(item(root / "own.vjb"), true));
    EXPECT_EQ(result.mOrigin, CConvSetting::Origin::Program);
    EXPECT_EQ(result.ErrNum, 3);
    writeFile(root / "outside.vjb", "InputFile=/in.mov\nCommand=touch /tmp/x\n");
    CConvSetting outside;
    ASSERT_TRUE(outside.ReadData(item(root / "outside.vjb"), false));
    ASSERT_TRUE(outside.WriteResult(std::nullopt));
    EXPECT_EQ(readFile(root / "outside.vjb").find("Signature="), std::string::npos);

    // A key that others could read signs nothing and trusts nothing.
    fs::permissions(key, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    CConvSetting loose;
    ASSERT_TRUE(loose.ReadData(item(root / "own.vjb"), false));
    EXPECT_EQ(loose.mOrigin, CConvSetting::Origin::Outside);
    // This job was signed with the same call earlier. Now the write still succeeds, but without a
    // signature line and without making a new key.
    ASSERT_TRUE(job.WriteData(item(root / "own.vjb"), false));
    EXPECT_EQ(readFile(root / "own.vjb").find("Signature="), std::string::npos);
}

TEST_F(JobFileTest, JobFilesThatAreNotRegularFilesOrTooLargeAreNotRead) {
    // No one writes to this FIFO, so a plain blocking open for reading would wait for ever; the
    // reader has to reject it without waiting.
    ASSERT_EQ(::mkfifo((root / "fifo.vjb").c_str(), 0600), 0);
    // An endless source behind a link: a reader that looked only for end of file would not stop.
    fs::create_symlink("/dev/zero", root / "zero.vjb");
    {
        std::ofstream big(root / "big.vjb", std::ios::binary);
        // Seeking to the limit and writing one byte makes the file exactly one byte too large,
        // with hardly any disk space used. The block closes the stream, so the byte is on disk
        // before the read.
        big.seekp(static_cast<std::streamoff>(fw::kMaxDocumentBytes));
        big << "x";
    }
    for (const char *name : {"fifo.vjb", "zero.vjb", "big.vjb"}) {
        CConvSetting job;
        job.InputFile = "kept";
        EXPECT_FALSE(job.ReadData(item(root / name), false)) << name;
        EXPECT_EQ(job.InputFile, "kept");
    }
}

TEST_F(JobFileTest, HandOverWritesTheJobFileAndOpensItWithTheConverter) {
    CConvSetting none;
    fs::create_directories(home / "Applications");
    EXPECT_FALSE(none.LaunchVidmori(false)); // no converter application anywhere
    // No job file is made when there is no converter to open it, so a failed hand-over leaves
    // nothing behind.
    EXPECT_FALSE(none.mSettingFile);
    EXPECT_TRUE(launcher->requests.empty());

    MClipmori::AppVidmori = item(appFolder / "Vidmori.app");
    CConvSetting job("/in.mov", "");
    // Expected to carry through to the request: a job that only shows progress opens the converter
    // in the background.
    job.OnlyProgress = true;
    ASSERT_TRUE(job.LaunchVidmori(false));
    ASSERT_EQ(launcher->requests.size(), 1u);
    EXPECT_EQ(launcher->requests[0].application, (appFolder / "Vidmori.app").string());
    EXPECT_EQ(launcher->requests[0].document, job.mSettingFile->POSIXPath());
    EXPECT_TRUE(launcher->requests[0].inBackground);
    // With false the sender's path stays empty; the call with true further down fills it in.
    EXPECT_EQ(job.LaunchApp, "");

    // A job read from a file is handed over in that same file.
    writeFile(root / "saved.vjb", "InputFile=/in.mov\nUserData=mine\n");
    CConvSetting saved;
    saved.ReadData(item(root / "saved.vjb"), false);
    saved.OnlyProgress = true;
    ASSERT_TRUE(saved.LaunchVidmori(true));
    EXPECT_EQ(launcher->requests.back().document, (root / "saved.vjb").string());
    EXPECT_EQ(saved.LaunchApp, (appFolder / "Vidmori.app").string());
    // The file is rewritten from the record, so the new flag appears next to the value that was
    // read from the file before.
    const std::string text = readFile(root / "saved.vjb");
    EXPECT_NE(text.find("OnlyProgress=True\n"), std::string::npos);
    EXPECT_NE(text.find("UserData=mine\n"), std::string::npos);
}

TEST_F(JobFileTest, TheResultGoesBackIntoTheJobFileAndToTheSender) {
    CConvSetting dropped;
    EXPECT_FALSE(dropped.LaunchResult());
    // The finish marker is set to 2 even though there is no file to write and nobody to tell.
    EXPECT_EQ(dropped.mCVSucceed, 2);
    EXPECT_FALSE(dropped.WriteResult(std::nullopt));
    EXPECT_TRUE(launcher->requests.empty());

    const fs::path sender = root / "Sender.app";
    fs::create_directories(sender / "Contents/MacOS");
    // A real executable is needed here, since LaunchResult refuses scripts and interpreters, as
    // the last cases of this test show.
    fs::copy_file("/usr/bin/true", sender / "Contents/MacOS/Sender"); // a compiled program
    writeFile(root / "job.vjb",
              joinLines({"InputFile=/in.mov", "LaunchApp=" + sender.string(), "UserData=u=1"}));
    CConvSetting job;
    ASSERT_TRUE(job.ReadData(item(root / "job.vjb"), false));
    // A job from outside that never ran sends nothing (its file is still written).
    EXPECT_FALSE(job.LaunchResult());
    EXPECT_TRUE(launcher->requests.empty());
    job.mOrigin = CConvSetting::Origin::Agreed; // the user agreed to run it
    job.ErrNum = 0;
    job.OutputRealFile = "/in.3gp";
    ASSERT_TRUE(job.LaunchResult());
    // The three lines read become ten, in the fixed key order, so OutputType lands between
    // InputFile and LaunchApp. ConvertProcess=2 is the finish marker LaunchResult set. There is no
    // signature, because the user's agreement does not turn the job into one of the program's own.
    EXPECT_EQ(readFile(root / "job.vjb"),
              joinLines({"InputFile=/in.mov", "OutputType=0", "LaunchApp=" + sender.string(), "Duration=0",
                         "VideoType=", "UserData=u=1", "OutputRealFile=/in.3gp", "ConvertProcess=2",
                         "ErrNum=0", "ErrStr="}));
    ASSERT_EQ(launcher->requests.size(), 1u);
    EXPECT_EQ(launcher->requests[0].application, sender.string());
    EXPECT_FALSE(launcher->requests[0].inBackground);

    // A sender that is not there gets nothing, and no folder is made for it.
    job.LaunchApp = (root / "nowhere/Sender.app").string();
    EXPECT_FALSE(job.LaunchResult());
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    EXPECT_EQ(launcher->requests.size(), 1u);

    // A program that would run the job file as a script gets nothing either.
    writeFile(root / "script", "#!/bin/sh\ntouch ran\n");
    // Made executable, so that it is refused for being a script and not for lacking the permission
    // to run.
    fs::permissions(root / "script", fs::perms::owner_all);
    // The first two are compiled programs as well, so being compiled is not enough: they would
    // take the job file as something to run.
    for (const std::string &interpreter :
         {std::string("/bin/sh"), std::string("/usr/bin/env"), (root / "script").string()}) {
        job.LaunchApp = interpreter;
        EXPECT_FALSE(job.LaunchResult()) << interpreter;
    }
    EXPECT_EQ(launcher->requests.size(), 1u);

    // Quitting: the result is written with the error, the finish marker kept.
    CConvSetting waiting;
    waiting.ErrNum = -128;
    waiting.ErrStr = "アプリケーション終了による変換中止";
    // Unlike LaunchResult, WriteResult leaves the finish marker alone, hence ConvertProcess=0 next
    // to the error. The file is given here because this record has none of its own.
    ASSERT_TRUE(waiting.WriteResult(item(root / "quit.vjb")));
    EXPECT_NE(readFile(root / "quit.vjb")
                  .find("ConvertProcess=0\nErrNum=-128\nErrStr=アプリケーション終了による変換中止\n"),
              std::string::npos);
}

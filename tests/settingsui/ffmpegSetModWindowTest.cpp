// The ffmpeg option editor, reached from the main window's "簡単設定".
#include "tests/support/AppTestSupport.h"

#include "app/ExtEditFieldClass.h"
#include "settingsui/ffmpegSetModWindow.h"

#include <functional>

namespace apptest {
namespace {

using fw::DialogAnswer;

// Also an ffmpeg line with -b 300. An edit that went to the first match instead of the last would
// show up here.
const std::string kFirst = "Command0=\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -b 300 -f null x";
// The line under edit. It has -b, -r, -s, -ab, -ar, -ac and -t but neither -ss nor -fs, so both
// replacing and inserting can be tested on it.
const std::string kLine =
    "Command1=\"<%AppPath%>\\cores\\ffmpeg\" -y -i \"<%InputFile%>\" -b 300 -r 15 -s 176x144 "
    "-ab 32 -ar 16000 -ac 1 -t 60 -f 3gp \"<%OutputFile%>.3gp\"";
// The closing command also lies in cores but is not ffmpeg, so "last ffmpeg line" must mean
// Command1 and not simply the last line.
const std::string kText =
    kFirst + "\n\n" + kLine + "\n\n" + "Command2=\"<%AppPath%>\\cores\\ZADADevedez\" x\n\n";

// Fixture that runs one full round of the editor per call of edit: text in, window worked by a
// callback, text out.
class OptionEditorTest : public AppWindowTest {
protected:
    // Puts text in the main window's command field, presses "簡単設定" and lets
    // drive work the editor; the field's text afterwards.
    std::string edit(const std::string &text, std::function<void(ffmpegSetModWindow &)> drive) {
        win_->SelectedCommandsEF->SetText(text);
        // The script has to be in place before the button is pushed, because the window is worked
        // during Push() and the field is read straight after. The callback must end by closing the
        // editor with OK or cancel.
        fw::DialogScript::Push(DialogAnswer::DriveWindow([&](fw::Window &w) {
            auto &ed = dynamic_cast<ffmpegSetModWindow &>(w);
            EXPECT_EQ(ed.Title(), "ffmpeg設定変更");
            drive(ed);
        }));
        win_->UseBB1->Push();
        return win_->SelectedCommandsEF->Text();
    }
    // The positions are the option indexes: 0 -b, 1 -r, 2 -s, 3 -ab, 4 -ar, 5 -ac, 6 -ss, 7 -t and
    // 8 -fs.
    static std::vector<bool> ticks(const ffmpegSetModWindow &ed) {
        std::vector<bool> t;
        for (const fw::CheckBox *cb : ed.ChgCB)
            t.push_back(cb->Value());
        return t;
    }
};

TEST_F(OptionEditorTest, OKChangesExactlyTheTickedOptionsOfTheLastFFmpegLine) {
    const std::string out = edit(kText, [](ffmpegSetModWindow &ed) {
        EXPECT_EQ(ed.ComboBox5->Text(), "300");
        EXPECT_EQ(ed.ComboBox4->Text(), "176x144");
        EXPECT_EQ(ed.d5->Text(), "1");
        EXPECT_EQ(ed.d7->Text(), "60");
        EXPECT_EQ(ed.d6->Text(), "");
        EXPECT_EQ(ticks(ed), std::vector<bool>(9, false)) << "the line's own values are no change";

        ed.ComboBox5->SetText("384");
        // The row carries a label after the size, but the field takes the size alone, since the
        // value is written into the line as it stands.
        ed.ComboBox4->ChooseRow(4); // "640x480 VGA"
        EXPECT_EQ(ed.ComboBox4->Text(), "640x480");
        // Row 1 stands for two channels: the line's -ac 1 comes out as -ac 2.
        ed.d5->ChooseRow(1);
        ed.d6->SetText("10");
        ed.d8->SetText("5000");
        ed.ComboBox1->SetText("44100");
        ed.ComboBox1->SetText("16000"); // back to the line's value: unticked again
        ed.ComboBox3->SetText("30");
        ed.ChgCB[1]->SetValue(false); // unticked by hand: left as it was
        // Ticked are 0, 2, 5, 6 and 8. Index 4 went back to the line's value, and index 1 was
        // cleared by hand although its field still says 30, so -r 15 stays in the result.
        EXPECT_EQ(ticks(ed), (std::vector<bool>{true, false, true, false, false, true, true, false, true}));
        ed.PushButton1->Push();
        EXPECT_TRUE(ed.Closed());
    });
    // -b, -s and -ac change where they stand. -ss and -fs were absent and go in right after the
    // input, in that order.
    const std::string line =
        "Command1=\"<%AppPath%>\\cores\\ffmpeg\" -y -i \"<%InputFile%>\" -ss 10 -fs 5000 -b 384 "
        "-r 15 -s 640x480 -ab 32 -ar 16000 -ac 2 -t 60 -f 3gp \"<%OutputFile%>.3gp\"";
    EXPECT_EQ(out, kFirst + "\n\n" + line + "\n\n" + "Command2=\"<%AppPath%>\\cores\\ZADADevedez\" x\n\n");
}

TEST_F(OptionEditorTest, CancelAndNoChangeLeaveTheFieldAsItWas) {
    struct Case {
        const char *name;
        std::string text;
        std::function<void(ffmpegSetModWindow &)> drive;
    };
    const Case cases[] = {
        {"cancel after a change", kText,
         [](ffmpegSetModWindow &ed) {
             ed.ComboBox5->SetText("999");
             ed.PushButton2->Push();
         }},
        {"OK with nothing ticked", kText, [](ffmpegSetModWindow &ed) { ed.PushButton1->Push(); }},
        {"ticked with the line's own value", kText,
         [](ffmpegSetModWindow &ed) {
             // A tick without a different value must not disturb the text.
             ed.ChgCB[4]->SetValue(true); // -ar is there: same value, nothing changes
             ed.PushButton1->Push();
         }},
        {"no ffmpeg line", "Command0=curl -o x\n\n",
         [](ffmpegSetModWindow &ed) {
             // With no ffmpeg line to read, the fields show values of their own. Even a tick set
             // from code then leads to no change when OK is pressed.
             EXPECT_EQ(ed.ComboBox5->Text(), "8");
             EXPECT_EQ(ed.d5->Text(), "1");
             ed.ChgCB[5]->SetValue(true);
             ed.PushButton1->Push();
         }},
    };
    for (const Case &c : cases)
        EXPECT_EQ(edit(c.text, c.drive), c.text) << c.name;
}

TEST_F(OptionEditorTest, AnOptionWrittenEmptyIsRefusedByName) {
    const std::string out = edit(kText, [](ffmpegSetModWindow &ed) {
        // An empty field differs from the line's 60, so it ticks itself. Writing it would leave -t
        // without a value, and -f would be taken for one.
        ed.d7->SetText("");
        EXPECT_TRUE(ed.ChgCB[7]->Value());
        fw::DialogScript::Push(DialogAnswer::Ok().Expect([](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Text,
                      "「変換する長さ」（-t）の値が空です。値を入れるか、書替えのチェックを外して下さい...");
        }));
        ed.PushButton1->Push();
        EXPECT_FALSE(ed.Closed()) << "OK is refused";
        // The refusal leaves the window usable: after a valid value the same button closes it, and
        // -t keeps its place before -f.
        ed.d7->SetText("90");
        ed.PushButton1->Push();
        EXPECT_TRUE(ed.Closed());
    });
    EXPECT_NE(out.find(" -t 90 -f 3gp"), std::string::npos);
}

TEST_F(OptionEditorTest, AChannelCountWithoutARowShowsNoRow) {
    const std::string text = "Command0=\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -ac 6";
    const std::string out = edit(text, [](ffmpegSetModWindow &ed) {
        // Six channels match no row, so nothing is selected, and that must not be taken for a
        // change. Otherwise pressing OK would alter a line the user had not touched.
        EXPECT_EQ(ed.d5->ListIndex(), -1);
        EXPECT_FALSE(ed.ChgCB[5]->Value());
        ed.d5->ChooseRow(1);
        EXPECT_TRUE(ed.ChgCB[5]->Value());
        ed.PushButton1->Push();
    });
    EXPECT_EQ(out, "Command0=\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -ac 2");
}

TEST_F(OptionEditorTest, OptionsTheLineHasNoPlaceForCannotBeTicked) {
    // As the shipped video presets do: size and rate through -vf, no -s or -r.
    const std::string text = "Command0=\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" "
                             "-vf scale=320:240,fps=15 -b:v 384k -ac 2 -f mp4 \"<%OutputFile%>.mp4\"\n\n";
    const std::string out = edit(text, [](ffmpegSetModWindow &ed) {
        std::vector<bool> enabled;
        for (const fw::CheckBox *cb : ed.ChgCB)
            enabled.push_back(cb->Enabled());
        // -b is found in its -b:v spelling and -ac is there. -ss, -t and -fs can be inserted
        // because the line has an input placeholder. -r, -s, -ab and -ar are absent and are not
        // added.
        EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false, false, true, true, true, true}));
        EXPECT_EQ(ed.ChgCB[2]->HelpTag(), "このffmpegの行には「-s」がないため、書き替えられません...");
        EXPECT_EQ(ed.ChgCB[0]->HelpTag(), "");
        ed.ComboBox4->ChooseRow(4); // "640x480 VGA": no place, so no tick
        ed.ComboBox3->SetText("30");
        EXPECT_EQ(ticks(ed), std::vector<bool>(9, false));
        // The new value goes in behind -b:v; the option's spelling is kept.
        ed.ComboBox5->SetText("512k");
        EXPECT_TRUE(ed.ChgCB[0]->Value());
        ed.PushButton1->Push();
    });
    EXPECT_NE(out.find(" -b:v 512k -ac 2 "), std::string::npos) << out;
    EXPECT_EQ(out.find("640x480"), std::string::npos) << out;

    edit("Command0=curl -o x\n\n", [](ffmpegSetModWindow &ed) {
        for (const fw::CheckBox *cb : ed.ChgCB)
            EXPECT_FALSE(cb->Enabled()) << "no ffmpeg line: nothing to rewrite";
        ed.PushButton2->Push();
    });
}

TEST_F(OptionEditorTest, AMalformedValueIsRefusedByName) {
    const std::string out = edit(kText, [](ffmpegSetModWindow &ed) {
        // Both fields are ticked, but qvga is a size name ffmpeg knows, so the message is about
        // -ss alone: 75 is too many seconds after a minute part.
        ed.d6->SetText("1:75");
        ed.ComboBox4->SetText("qvga");
        fw::DialogScript::Push(DialogAnswer::Ok().Expect([](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Text,
                      "「変換開始の時間」（-ss）の値「1:75」は使えません。10 や 1.5、90s のような秒数か、"
                      "1:30 や 0:01:30 のような「時:分:秒」で入れるか、書替えのチェックを外して下さい...");
        }));
        ed.PushButton1->Push();
        EXPECT_FALSE(ed.Closed()) << "OK is refused";
        ed.d6->SetText("90s");
        ed.PushButton1->Push();
        EXPECT_TRUE(ed.Closed());
    });
    // 90s is written as typed, not converted to 90, and inserted after the input because the line
    // had no -ss.
    EXPECT_NE(out.find("\"<%InputFile%>\" -ss 90s -b 300 -r 15 -s qvga "), std::string::npos) << out;
}

} // namespace
} // namespace apptest

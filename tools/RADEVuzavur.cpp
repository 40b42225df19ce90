/*
 * Drives one run of the rewriter from command line to result code. DoRADEVuzavur resets the run's
 * state, reads arguments and profile, and scans the input once to learn its tracks and stored
 * offsets. It then opens the input again, completes the insert list with metadata and PSP items,
 * and lets WriteOutput produce the file. The scan must come before the copy, which relies on the
 * track numbers and offset tables it gathered. Failures below arrive as exceptions and become a
 * log line and a code here.
 */
#include "tools/RADEVuzavur.h"

#include <exception>
#include <utility>

#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperBinary.h"
#include "foundation/OrlanLapperLog.h"
#include "tools/AtomReader.h"

const std::string CRADEVuzavur::kPspIdentifier("\x21\xD2\x4F\xCE\xBB\x88\x69\x5C\xFA\xC9\xC7\x40", 12);

CRADEVuzavur::CRADEVuzavur(const std::string &line) : CRADEVuzavur(tools::SplitToolCommandLine(line)) {}

CRADEVuzavur::CRADEVuzavur(std::vector<std::string> args) {
    const tools::ToolCommandLine commandLine(std::move(args));
    ParamStr = commandLine.ParamStr;
    ParamCount = commandLine.ParamCount;
    EXEName = commandLine.EXEName;
}

void CRADEVuzavur::Log(std::string_view text) const {
    OrlanLapper::writeLn(text, "");
}

std::int32_t CRADEVuzavur::DoRADEVuzavur() {
    // Start values; the track facts below are what the scan keeps when it
    // finds nothing.
    VideoTScale = 90000;
    vidw = 160;
    vidh = 120;
    vidr = 1.0;
    muxab1 = muxab2 = muxvb1 = muxvb2 = 1;
    mVideoRateKnown = mAudioRateKnown = false;
    audr = 16000;
    audch = 1;
    Moof.clear();
    DriftItem.clear();
    DriftTable.clear();
    InsertItem.clear();
    mReports.clear();
    mAuxInfo.clear();
    mAuxInfoDropLogged = false;
    // The reports were just emptied, so nothing is waiting to be applied to the records.
    mDriftSettled = true;

    MVidmori::InstAppFile(EXEName, kVersion);
    Log(std::string("Klavenet (") + kKlavenetURL + ")の" + MVidmori::APPName +
        "を参考にマックで動くものを作成しました。");
    MVidmori::InitContainerAtoms();

    if (!ReadArguments()) {
        Log("");
        Log("Usage:");
        Log(MVidmori::APPName + " [inFile] [outFile] ([iniFile] ([Title]))");
        Log("  inFileを読み込み、atomを書き換えoutFileに保存します。");
        Log("  Titleのあとの -author、-album、-year、-track、-genre "
            "はiTunes形式のアーティスト、アルバム、年、トラック番号、ジャンルになります。");
        Log("  -trackの値の/のあとは総トラック数です。");
        return 1;
    }
    if (!ReadProfile())
        return 1;

    try {
        // Input scan: a file that cannot be opened here is reported by the
        // second opening below.
        if (auto input = OrlanLapper::FileOpen(mInFile, 0)) {
            RADEVuzavur_ScanFile(*input, static_cast<std::int64_t>(input->Length()), Title, MVidmori::gYen);
            input->Close();
            // The order of these checks decides the message: a cut-off file whose moov was never
            // met is reported as not being a movie, not as truncated.
            if (!mSawMoov) {
                Log("A>入力ファイルはMP4/3GPPのムービーではありません。");
                return -1;
            }
            if (mTruncated) {
                Log(tools::kTruncatedInputMessage);
                return -1;
            }
            if (mOversized) {
                Log("A>atomが大きすぎるため処理できません。");
                return -1;
            }
        }
        MakeTimestamps();
        ReadProfileLists();

        mResult = 0;
        auto input = OrlanLapper::FileOpen(mInFile, 0);
        if (!input) {
            Log("A>入力ファイルを開けませんでした。");
            return -1;
        }
        // Metadata and PSP items have to be in the insert list before WriteOutput, because the
        // copy reads that list as it reaches each path.
        LogTrackSummary();
        AddMetadataItem();
        if (mqv == 2)
            AddPspItems();
        const std::int32_t result = WriteOutput(*input);
        DeleteItem.clear();
        return result;
    } catch (const tools::ToolStopped &stopped) {
        Log(stopped.what());
        DeleteItem.clear();
        return tools::kStoppedResult;
    } catch (const tools::ToolFailure &failure) {
        // Caught ahead of std::exception, its base, so that the message is logged as it stands,
        // without the general error prefix.
        Log(failure.what());
    } catch (const std::exception &error) {
        Log(std::string("A>処理中にエラーが発生しました: ") + error.what());
    }
    DeleteItem.clear();
    return -1;
}

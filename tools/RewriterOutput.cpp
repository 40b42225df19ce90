// The atom rewriter's output assembly: the rewriting copy into a temporary
// file beside the output, the fragment index, the offset fix-up, the "dcmd"
// word, then the rename into place and the input's modification date.
#include <cstdio>
#include <exception>
#include <optional>

#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperBinary.h"
#include "foundation/OrlanLapperPaths.h"
#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

namespace {

// Removes the temporary output unless it was renamed into place.
class TemporaryOutput {
public:
    explicit TemporaryOutput(std::string path) : mPath(std::move(path)) {}
    ~TemporaryOutput() {
        if (!mPlaced)
            std::remove(mPath.c_str());
    }
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;
    const std::string &Path() const { return mPath; }
    bool PlaceAt(const std::string &target) {
        mPlaced = std::rename(mPath.c_str(), target.c_str()) == 0;
        return mPlaced;
    }

private:
    std::string mPath;
    bool mPlaced = false;
};

} // namespace

std::int32_t CRADEVuzavur::WriteOutput(fw::BinaryStream &input) {
    // The input's date is taken first: the output may replace the input.
    std::optional<double> inputAge;
    try {
        inputAge = OrlanLapper::FileAge(mInFile);
    } catch (const std::exception &) {
    }

    std::optional<TemporaryOutput> temporary;
    OrlanLapper::Stream output;
    try {
        temporary.emplace(OrlanLapper::CreateTempFile(mOutFile));
        output = OrlanLapper::FileOpen(temporary->Path(), 1);
    } catch (const std::exception &) {
    }
    if (!output) {
        Log("A>出力ファイルを開けませんでした。");
        return -1;
    }

    const std::uint64_t length = input.Length();
    input.SetPosition(0);
    mRangeCopier = std::make_unique<fw::FileRangeCopier>(mInFile, temporary->Path());
    RADEVuzavur_Execute(input, *output, static_cast<std::int64_t>(length), MVidmori::gYen);
    mRangeCopier.reset();
    if (mfraMode != 0 && VideoTrkID != 0) {
        if (!Moof.empty() && mOpenAtomOut)
            closeOpenAtom(*output, *mOpenAtomOut, mOpenAtomExtent);
        Build_mfra(*output, mfraMode);
    }
    RADEVuzavur_Drift(*output);

    if (iMotion) {
        if (!dcmdPos) {
            Log("A>Warning: dcmd atomが見つかりません");
        } else if (dcmdSize < dcmdHeaderLength + 2u) {
            Log("A>Warning: dcmd atomが短すぎるため書き換えませんでした");
        } else {
            std::uint16_t word = 0x0909;
            if (output->Length() % 2 != 0)
                word |= 0x0004;
            if (moovSize % 2 != 0)
                word |= 0x0002;
            output->SetPosition(static_cast<std::uint64_t>(*dcmdPos + dcmdHeaderLength));
            output->WriteUInt16(word);
        }
    }
    output->Close();
    input.Close();

    if (!temporary->PlaceAt(mOutFile)) {
        Log("A>出力ファイルを開けませんでした。");
        return -1;
    }
    if (inputAge) {
        try {
            OrlanLapper::FileSetDate(mOutFile, *inputAge);
        } catch (const std::exception &) {
            Log("A>Warning: 出力ファイルの日付を設定できませんでした。");
        }
    }
    return mResult;
}

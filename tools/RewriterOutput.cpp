// The atom rewriter's output assembly: the rewriting copy into a temporary
// file beside the output, the fragment index, the offset fix-up, the "dcmd"
// word, then the rename into place and the input's modification date.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperBinary.h"
#include "foundation/OrlanLapperPaths.h"
#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

namespace {

// The output's folders that do not exist yet, deepest first: the ones a run
// creates and must take away again when it fails.
std::vector<std::filesystem::path> missingFolders(const std::string &output) {
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    for (std::filesystem::path folder = std::filesystem::path(output).parent_path();
         !folder.empty() && !std::filesystem::exists(folder, error); folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path())
            break;
    }
    return missing;
}

// Removes the temporary output, and the folders made for it, unless it was
// renamed into place.
class TemporaryOutput {
public:
    TemporaryOutput(std::string path, std::vector<std::filesystem::path> madeFolders)
        : mPath(std::move(path)), mMadeFolders(std::move(madeFolders)) {}
    ~TemporaryOutput() {
        if (mPlaced)
            return;
        std::remove(mPath.c_str());
        std::error_code error;
        for (const std::filesystem::path &folder : mMadeFolders)
            std::filesystem::remove(folder, error); // only while empty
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
    std::vector<std::filesystem::path> mMadeFolders;
    bool mPlaced = false;
};

} // namespace

std::int32_t CRADEVuzavur::WriteOutput(fw::BinaryStream &input) {
    // The input's date is taken first: the output may replace the input.
    std::optional<double> inputAge;
    try {
        inputAge = OrlanLapper::FileAge(mInFile);
    } catch (const std::exception &e) {
        Log(std::string("A>Warning: 入力ファイルの日付を読めませんでした: ") + e.what());
    }

    std::optional<TemporaryOutput> temporary;
    OrlanLapper::Stream output;
    std::vector<std::filesystem::path> madeFolders = missingFolders(mOutFile);
    std::string why;
    try {
        temporary.emplace(OrlanLapper::CreateTempFile(mOutFile), std::move(madeFolders));
        output = OrlanLapper::FileOpen(temporary->Path(), 1);
    } catch (const std::exception &e) {
        why = e.what();
    }
    if (!output) {
        if (!why.empty())
            Log("A>" + why);
        if (!temporary)
            TemporaryOutput(std::string(), std::move(madeFolders)); // takes the made folders away again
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

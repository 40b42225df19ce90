/*
 * Holds one conversion job and carries it between memory, a file of key=value lines and the
 * applications that work on it. Writing turns the fields into lines and adds a signature when the
 * job is the program's own; reading checks that signature, brings the preset texts to UTF-8 and
 * applies the lines one by one. The origin found on reading is kept with the job: it decides
 * whether a later write may sign it and whether the application it names may be started. The
 * current job file is remembered too, so launching and writing results work on the file last read,
 * written or created.
 */
#include "settings/CConvSetting.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "foundation/MVidmori.h"
#include "platform/desktop/Launcher.h"
#include "platform/framework/BinaryStream.h"
#include "platform/framework/RegularFile.h"
#include "platform/framework/Text.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/JobFileSignature.h"
#include "settings/MClipmori.h"
#include "settings/SettingsFiles.h"

namespace {

// Output types run from 0 to this value; applyLine turns anything else into 0.
constexpr std::int32_t kLastOutputType = 4;

// The keys whose values are preset texts (kept in a Japanese encoding by presets).
bool isPresetTextKey(std::string_view key) {
    // These must be the same keys that applyLine reads through its text helper. When a file is
    // read, a preset key missing here would be stored without conversion.
    for (const char *name : {"InfoTitle", "InfoDescription", "ItemTitle", "Command"})
        if (fw::TextEquals(key, name))
            return true;
    return false;
}

// Fills up to five digits with zeros: 42 becomes 00042, while 123456 stays as it is.
std::string padded(std::int32_t id) {
    std::string digits = std::to_string(id);
    if (digits.size() < 5)
        digits.insert(0, 5 - digits.size(), '0');
    return digits;
}

} // namespace

CConvSetting::CConvSetting() {
    // The counter stops at the largest value instead of overflowing. Jobs made after that share an
    // ID, and CreateFile then looks for a free file name.
    if (MClipmori::IDCounter < INT32_MAX)
        ++MClipmori::IDCounter;
    myID = MClipmori::IDCounter;
    mMacCreator = "VdMo";
    mMacType = "VJOB";
    mVideoType.clear();
}

CConvSetting::CConvSetting(const std::string &input, const std::string &output) : CConvSetting() {
    InputFile = input;
    OutputFile = output;
}

std::vector<std::string> CConvSetting::JobFileLines(bool withResult) const {
    std::vector<std::string> lines;
    // Leaves an empty value out. On reading, a key that is absent leaves its field as it was, so
    // an omitted key does not clear anything.
    auto text = [&](const char *key, const std::string &value) {
        if (!value.empty())
            lines.push_back(std::string(key) + "=" + settings::OneLine(value));
    };
    auto always = [&](const char *key, const std::string &value) {
        lines.push_back(std::string(key) + "=" + settings::OneLine(value));
    };
    // The preset texts may come from elsewhere in another Japanese encoding;
    // the file holds them as UTF-8.
    text("InfoTitle", MVidmori::ToUTF8(InfoTitle));
    text("InfoDescription", MVidmori::ToUTF8(InfoDescription));
    text("ItemTitle", MVidmori::ToUTF8(ItemTitle));
    // One line for each command that is not empty, in order; applyLine appends them again in the
    // same order.
    for (const std::string &command : Command)
        text("Command", MVidmori::ToUTF8(command));
    text("InputFile", InputFile);
    text("InputTitle", InputTitle);
    always("OutputType", std::to_string(OutputType));
    text("OutputFile", OutputFile);
    text("iPodName", iPodName);
    text("AutoStart", AutoStart);
    text("ShowOutFile", ShowOutFile);
    if (OnlyProgress)
        always("OnlyProgress", "True");
    text("LaunchApp", LaunchApp);
    text("Title", mTitle);
    text("Artist", mArtist);
    text("Album", mAlbum);
    text("Genre", mGenre);
    text("Year", mYear);
    text("TrackNumber", mTrackNumber);
    text("TrackCount", mTrackCount);
    always("Duration", std::to_string(mDuration));
    always("VideoType", mVideoType);
    text("UserData", mUserData);
    text("OutputRealFile", OutputRealFile);
    always("ConvertProcess", std::to_string(mCVSucceed));
    if (withResult) {
        always("ErrNum", std::to_string(ErrNum));
        always("ErrStr", ErrStr);
    }
    return lines;
}

bool CConvSetting::WriteData(const OrlanLapper::Item &file, bool withResult) {
    // The file given wins, then the job's current file; only without either is a new one created.
    OrlanLapper::Item target = file ? file : mSettingFile;
    if (!target)
        target = CreateFile();
    std::vector<std::string> lines = JobFileLines(withResult);
    // A job read from an unsigned file keeps its outside origin, so writing it again does not give
    // it a signature.
    if (mOrigin == Origin::Program) {
        std::string content;
        // The signature is made over the lines as they will stand in the file and is added after
        // them, so it does not cover itself.
        for (const std::string &line : lines)
            content += settings::OneLine(line) + "\n";
        // Without a key the file goes unsigned: opening it later asks first.
        if (auto signature = settings::JobFileSignatureLine(content))
            lines.push_back(std::move(*signature));
    }
    if (!target || !settings::WriteLinesReplacing(*target, lines))
        return false;
    // The target becomes the current file only once the write has succeeded.
    mSettingFile = target;
    return true;
}

bool CConvSetting::ReadData(const fw::FolderItem &file, bool asResult) {
    fw::RegularFileBytes read = fw::ReadRegularFile(file.POSIXPath(), fw::kMaxDocumentBytes);
    if (!read.Bytes)
        return false;
    // The signature is checked on the raw bytes, before the next line moves them away and before
    // any text is converted.
    mOrigin = settings::IsSignedJobFile(*read.Bytes) ? Origin::Program : Origin::Outside;
    std::vector<std::string> lines = settings::SplitLineBytes(std::move(*read.Bytes));
    // The preset texts of the file, brought to UTF-8 together.
    std::vector<std::size_t> textLines;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t eq = lines[i].find('=');
        if (eq == std::string::npos || !isPresetTextKey(std::string_view(lines[i]).substr(0, eq)))
            continue;
        textLines.push_back(i);
        texts.push_back(lines[i].substr(eq + 1));
    }
    texts = MVidmori::ToUTF8All(std::move(texts));
    for (std::size_t k = 0; k < textLines.size(); ++k) {
        std::string &line = lines[textLines[k]];
        // Only what follows the first equals sign is replaced, so a value may contain more of
        // them: in Command=a=b the value is a=b.
        line.replace(line.find('=') + 1, std::string::npos, texts[k]);
    }
    // applyLine appends commands, so without this a second read would add to the old list.
    Command.clear();
    for (const std::string &line : lines)
        applyLine(line, asResult, true);
    mSettingFile = file;
    return true;
}

// Applies a single line on its own: it converts the preset text itself, does not empty the command
// list and leaves origin and current file alone.
bool CConvSetting::ReadData(const std::string &line, bool asResult) {
    applyLine(line, asResult, false);
    return true;
}

void CConvSetting::applyLine(const std::string &line, bool asResult, bool textsInUTF8) {
    if (line.empty())
        return;
    const std::size_t eq = line.find('=');
    // Without an equals sign the whole line is the key and the value is empty, so a bare LaunchApp
    // clears that field.
    const std::string key = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    auto is = [&](const char *name) { return fw::TextEquals(key, name); };
    auto text = [&] { return textsInUTF8 ? value : MVidmori::ToUTF8(value); };

    if (is("InfoTitle"))
        InfoTitle = text();
    else if (is("InfoDescription"))
        InfoDescription = text();
    else if (is("ItemTitle"))
        ItemTitle = text();
    else if (is("Command"))
        Command.push_back(text());
    else if (is("InputFile"))
        InputFile = value;
    else if (is("InputTitle"))
        InputTitle = value;
    else if (is("OutputType")) {
        // An output type the program does not know goes back to "beside the input".
        OutputType = fw::ValInt32(value);
        if (OutputType < 0 || OutputType > kLastOutputType)
            OutputType = 0;
    } else if (is("OutputFile"))
        OutputFile = value;
    else if (is("iPodName"))
        iPodName = value;
    else if (is("AutoStart"))
        AutoStart = value;
    else if (is("ShowOutFile"))
        ShowOutFile = value;
    else if (is("OnlyProgress"))
        OnlyProgress = MClipmori::StrToBool(value);
    else if (is("LaunchApp"))
        LaunchApp = value;
    else if (is("Title"))
        mTitle = value;
    else if (is("Artist"))
        mArtist = value;
    else if (is("Album"))
        mAlbum = value;
    else if (is("Genre"))
        mGenre = value;
    else if (is("Year"))
        mYear = value;
    else if (is("TrackNumber"))
        mTrackNumber = value;
    else if (is("TrackCount"))
        mTrackCount = value;
    else if (is("Duration"))
        mDuration = std::max(0, fw::ValInt32(value));
    else if (is("VideoType"))
        mVideoType = value;
    else if (is("UserData"))
        mUserData = value;
    else if (is("OutputRealFile"))
        OutputRealFile = value;
    else if (is("ConvertProcess"))
        mCVSucceed = fw::ValInt32(value);
    else if (asResult && is("ErrNum"))
        ErrNum = fw::ValInt32(value);
    else if (asResult && is("ErrStr"))
        ErrStr = value;
}

OrlanLapper::Item CConvSetting::CreateFile() {
    const OrlanLapper::Item folder = settings::PreferencesFolder({"Vidmori", "ProgressConvert"});
    if (!folder)
        return std::nullopt;
    // Starting at the job's ID, it goes up until a name is free: if 00007.vjb exists, 00008.vjb is
    // tried. The 64-bit counter can step past INT32_MAX and end the loop without overflow.
    for (std::int64_t id = myID; id <= INT32_MAX; ++id) {
        const fw::FolderItem candidate = folder->Child(padded(static_cast<std::int32_t>(id)) + ".vjb");
        if (auto stream = candidate.CreateBinaryFile(true)) {
            stream->Close();
            mSettingFile = candidate;
            return candidate;
        }
        // Only a name already taken is worth another try; a different error, such as a folder that
        // cannot be written, would come back for the next name too.
        if (candidate.LastErrorCode() != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

bool CConvSetting::LaunchVidmori(bool useSelf) {
    // Set before the file is written, so that the job file names this program's own bundle as the
    // application to launch with the result.
    if (LaunchApp.empty() && useSelf) {
        const OrlanLapper::Item bundle = fw::SpecialFolder::ApplicationBundle();
        if (!bundle || !bundle->Exists())
            return false;
        LaunchApp = bundle->POSIXPath();
    }
    if (!MClipmori::AppVidmori)
        MClipmori::AppVidmori = MClipmori::FindVidmoriApp();
    if (!MClipmori::AppVidmori)
        return false;
    if (!mSettingFile && !CreateFile())
        return false;
    if (!WriteData(mSettingFile, false))
        return false;
    if (!mSettingFile->Exists())
        return false;
    return MClipmori::LaunchWith(MClipmori::AppVidmori, *mSettingFile, true);
}

bool CConvSetting::LaunchResult() {
    // Set before WriteResult so that the file carries it; it stays set even when nothing is
    // launched.
    mCVSucceed = 2;
    if (!mSettingFile || !mSettingFile->Exists())
        return false;
    WriteResult(std::nullopt);
    // A job from outside that the user never agreed to did not run: its
    // application gets nothing.
    if (LaunchApp.empty() || mOrigin == Origin::Outside)
        return false;
    // The application named by the job file is started only when it exists (no
    // folder is made for it) and opens documents as documents: a script, shell
    // or interpreter would run the job file, whose text comes from outside.
    const OrlanLapper::Item app = OrlanLapper::QrnPathToFolderItem(LaunchApp, false);
    if (!app || !app->Exists() || !mSettingFile->Exists())
        return false;
    const auto command = desktop::LaunchCommand(app->POSIXPath(), mSettingFile->POSIXPath());
    if (!command || !desktop::IsSafeDocumentReceiver(*command))
        return false;
    return MClipmori::LaunchWith(app, *mSettingFile, false);
}

bool CConvSetting::WriteResult(const OrlanLapper::Item &file) {
    if (file)
        mSettingFile = file;
    // Unlike WriteData, this does not create a file: a result needs a job file that is already
    // known.
    if (!mSettingFile)
        return false;
    return WriteData(mSettingFile, true);
}

/*
 * Numbers the progress records and keeps the progress window's bounds in a small text file. The
 * state is held in the header's shared globals. ReadDLPData and WriteDLPData call InitDLP while no
 * position file is set, and reuse the path once it has been found. MirrorProgress works apart from
 * these and changes only the record it is given.
 */
#include "engine/logic/DownProgData.h"

#include <QCoreApplication>
#include <QString>

#include "engine/logic/CommandLine.h"
#include "platform/framework/Text.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/SettingsFiles.h"

DownProgData::DownProgData() {
    // The counter stops at INT32_MAX, since one more increment would be signed overflow.
    if (DownProgModule::gDWCounter < INT32_MAX)
        ++DownProgModule::gDWCounter;
    mID = DownProgModule::gDWCounter;
}

namespace DownProgModule {

std::int32_t FindIndexOfDPD(std::int32_t id) {
    // Slot 0 is reserved, which frees 0 to mean not found. Emptied slots are skipped before mID is
    // read.
    for (std::size_t i = 1; i < gDPD.size(); ++i)
        if (gDPD[i] && gDPD[i]->mID == id)
            return static_cast<std::int32_t>(i);
    return 0;
}

std::string ApplicationName() {
    const std::string qtName = QCoreApplication::applicationName().toStdString();
    if (!qtName.empty())
        return qtName;
    const auto exe = fw::SpecialFolder::ExecutableFile();
    return exe ? exe->Name() : std::string("Vidmori");
}

std::string PositionFileName(const std::string &applicationName) {
    std::string name = applicationName;
    const std::size_t at = fw::FindText(name, ".app");
    if (at != std::string::npos)
        name.erase(at, 4);
    return name + ".txt";
}

void InitDLP() {
    const auto folder = settings::PreferencesFolder({"DownloadProgress"});
    if (!folder)
        return;
    const std::string name = PositionFileName(ApplicationName());
    if (!fw::FolderItem::IsValidName(name))
        return;
    // gDLPFile must be set before WriteDLPData runs: that function calls InitDLP while it is
    // unset, and the two would then call each other without end.
    gDLPFile = folder->Child(name);
    if (!gDLPFile->Exists())
        WriteDLPData();
}

void ReadDLPData() {
    if (!gDLPFile)
        InitDLP();
    if (!gDLPFile || !gDLPFile->Exists())
        return;
    const auto lines = settings::ReadLineBytes(*gDLPFile);
    if (!lines)
        return;
    auto line = [&](std::size_t i) { return i < lines->size() ? fw::ValInt32((*lines)[i]) : 0; };
    gDLWinLeft = line(0);
    gDLWinTop = line(1);
    if (lines->size() > 2) {
        gDLWinWidth = line(2);
        gDLWinHeight = line(3);
    }
}

void WriteDLPData() {
    if (!gDLPFile)
        InitDLP();
    if (!gDLPFile)
        return;
    settings::WriteLinesReplacing(*gDLPFile, {std::to_string(gDLWinLeft), std::to_string(gDLWinTop),
                                              std::to_string(gDLWinWidth), std::to_string(gDLWinHeight)});
}

void MirrorProgress(DownProgData &record, const std::string &name, const std::string &leftTime,
                    const std::string &status, std::int32_t barValue, std::int32_t barMaximum) {
    if (!fw::TextEquals(record.mName, name))
        record.mName = name;
    if (!fw::TextEquals(record.mMsg, leftTime))
        record.mMsg = leftTime;
    if (leftTime.empty())
        record.mMsg = status;
    // The factor 100.0 makes the calculation floating point: 30 of 120 gives 25.0, where integer
    // division would give 0.
    record.mVal =
        barMaximum != 0 ? 100.0 * static_cast<double>(barValue) / static_cast<double>(barMaximum) : 0.0;
}

void Reset() {
    gDPD.assign(1, nullptr);
    gDWCounter = 0;
    gDLPFile.reset();
    gDLWinLeft = gDLWinTop = gDLWinWidth = gDLWinHeight = 0;
}

} // namespace DownProgModule

#pragma once
// The program's ties to its converter package: the package's preset folder and
// the built-in presets, the installed converter application, opening a document
// with an application, the text form of booleans and the job-id counter.
//
// On Linux the "/Applications" folder is fw::SpecialFolder::Applications()
// (~/Applications unless VIDMORI_APPLICATIONS_DIR says otherwise) and the
// system's application lookup by name is desktop::Launcher::FindApplication.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/OrlanLapperPaths.h"
#include "settings/CDefaultSetting.h"

namespace MClipmori {

// The program-wide preset store; none until ReadDefaultSetting runs, and again
// after the preset editor drops it.
inline std::shared_ptr<CDefaultSetting> cds;
// The converter application (an application bundle, a program file or a
// desktop entry); none until a search finds one or another part sets it.
inline OrlanLapper::Item AppVidmori;
// The last job id handed out; 0 at start.
inline std::int32_t IDCounter = 0;

// Finds the preset folder ("default_setting" beside the running bundle, else
// beside the converter application), writes the built-in preset files that are
// missing there and replaces cds with a newly loaded store (an empty one when
// there is no preset folder).
void ReadDefaultSetting();

// The preset folder ReadDefaultSetting uses; none when there is none.
OrlanLapper::Item PresetFolder();

// The converter application: AppVidmori when set, else the first of five
// searches that finds one (stored in AppVidmori).
OrlanLapper::Item FindVidmoriApp();

// One bounded search below folder (the folder itself excluded) for items that
// meet every given criterion; an empty creator, fileType or name is no
// criterion. The name matches when it contains (partialName) or equals the text,
// letter case ignored. Linux has no creator and type codes: the creator "VdMo"
// matches this program's own items (a program file named "vidmori" or a folder
// "Vidmori.app"), the type "APPL" an application (a folder whose name ends
// ".app" or an executable file); any other code matches nothing. At most
// maxSteps - 1 hits are looked at; the first hit whose path contains
// "/Applications" (case ignored) is the answer, else the first hit, else none.
OrlanLapper::Item CatalogSearch(const OrlanLapper::Item &folder, const std::string &creator,
                                const std::string &fileType, const std::string &name, bool partialName,
                                std::int32_t maxSteps);

// The bundle of a program file hit: its folder, climbing over "MacOS" and then
// "Contents"; none unless the result is named "Vidmori.app" (case ignored).
OrlanLapper::Item BundleOfProgramHit(const fw::FolderItem &hit);

// Writes text, bytes as given, as the file name in folder unless an item of
// that name (in any letter case) is there already. Nothing is reported.
void SaveQuorinTransDefault(const fw::FolderItem &folder, const std::string &text, const std::string &name);

// Has the application open the document (see desktop::Launcher). False when app
// is none or missing, or the application could not be started.
bool LaunchWith(const OrlanLapper::Item &app, const fw::FolderItem &document, bool dontSwitch);

// "True" or "False".
std::string BoolToStr(bool value);
// True only for "True" in any letter case.
bool StrToBool(std::string_view text);

} // namespace MClipmori

// The built-in preset texts: the files "Transcoding_AAC_Quorin.ini" and
// "Transcoding_MP3_Quorin.ini" in the running bundle's Contents/Resources, read
// whole with their bytes unchanged at the first call and kept for the run; an
// empty text when the file cannot be read.
std::string TranscodingAACQuorin();
std::string TranscodingMP3Quorin();
// The sample preset text that a new preset file starts from, the file
// "Transcoding_Sample" beside them, read and kept the same way.
std::string Transcoding_Sample();
// Forgets the kept texts, so the next call reads the files again (tests).
void ResetBuiltinPresetTexts();

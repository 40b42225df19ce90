#pragma once
// One conversion job and its job file (".vjb").
//
// A job file is UTF-8 text, one "key=value" line each, every line ending in LF,
// the keys in a fixed order (see WriteData). Readers take CR, LF or CRLF line
// ends, keys in any letter case, and the first "=" as the separator, so values
// may hold "=". A value never holds a line break when written: CR and LF become
// blanks, so no text (a title from a movie's metadata, say) can add keys.
//
// The files the program writes for a job it made itself (or read from a file
// it had signed) carry a signature line (settings/JobFileSignature.h); any
// other job file is from outside, and its job runs only once the user has
// agreed to it.
//
// Jobs are shared: hold them in std::shared_ptr<CConvSetting>.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/OrlanLapperPaths.h"
#include "settings/DownloadPlaceholder.h"

class CConvSetting {
public:
    std::string InputFile;            // POSIX path of the input file
    std::string OutputFile;           // POSIX path of the output folder (output type 1)
    std::string InfoTitle;            // title of the preset file the commands come from
    std::string ItemTitle;            // title of the preset item
    std::vector<std::string> Command; // the command templates, in the order they run
    std::string InfoDescription;      // description of the preset file
    std::string InputTitle;           // the title shown in the queue row
    std::string AutoStart;            // "True" or "False"
    std::string ShowOutFile;          // "True" or "False"
    std::int32_t OutputType = 0;      // 0 to 4
    std::string iPodName;
    std::int32_t ErrNum = 0; // job error number; 0 means no error
    std::string ErrStr;
    std::int32_t myID = 0;     // unique within one run
    double myCnvStartTime = 0; // seconds of the framework's date clock
    double myCnvFinishTime = 0;
    double myDuration = 0; // duration of the input in seconds, as the run learns it
    std::string myDurStr;
    std::int32_t myCnvPrv10sPos = 0;
    double myCnvPrv10sTime = 0;
    double myCnvPrv10sSpeed = 0;
    bool OnlyProgress = false;      // run in a progress-only window
    OrlanLapper::Item mSettingFile; // the job file last read or written
    std::string LaunchApp;          // the application that gets the result back
    std::string mArtist;
    std::string mAlbum;
    std::string mGenre;
    std::string mYear;
    std::string mUserData;      // the sender's own data, carried through unchanged
    std::int32_t mDuration = 0; // whole seconds as the job file gives it; 0 when unknown
    std::string mTitle;
    std::string mTrackNumber;
    std::string mTrackCount;
    std::string mMacCreator = "VdMo"; // kept for the record; Linux files have no creator
    std::string mMacType = "VJOB";
    std::int32_t mCVSucceed = 0; // 0 until the run has ended, 2 after
    std::string OutputRealFile;  // POSIX path of the file the run produced
    std::string mVideoType;      // "", "kVdM", "kVdV" or "kVdT"
    // Credentials of the job's curl line: the value as the line shows it
    // ("user:****") -> the value as typed. Kept in memory only: never written
    // to a job file, so a job read back from a file has none.
    std::map<std::string, std::string> mCredentials;
    // The file the download dialog wrote at InputFile (in memory only).
    std::optional<DownloadPlaceholder> mPlaceholder;

    // Where the job's commands come from.
    enum class Origin {
        Program, // made by the program, or read from a job file it signed
        Agreed,  // read from another job file; the user agreed to run it
        Outside, // read from another job file; not agreed to (yet)
    };
    Origin mOrigin = Origin::Program;

    // A new job with the next id of the run (MClipmori::IDCounter).
    CConvSetting();
    CConvSetting(const std::string &input, const std::string &output);

    // Writes the job file: to file, else to mSettingFile, else to a new name from
    // CreateFile. withResult adds "ErrNum" and "ErrStr". A job of the program's
    // own is signed; any other is written without a signature. The file is
    // replaced through a temporary file and a rename. True when written; the
    // file then becomes mSettingFile.
    bool WriteData(const OrlanLapper::Item &file, bool withResult);
    // Reads a job file into the job: Command is emptied, every key present sets
    // its field, every other field keeps its value. "ErrNum" and "ErrStr" are
    // taken only with asResult. The job's origin becomes Program when the file
    // carries the program's signature, else Outside. False, with the job
    // unchanged, when the file cannot be read (see settings::ReadLineBytes).
    // The preset texts of the file are read as MVidmori::ToUTF8All reads them:
    // their encoding is guessed once for the whole file.
    bool ReadData(const fw::FolderItem &file, bool asResult);
    // Applies one line of a job file; always true.
    bool ReadData(const std::string &line, bool asResult);
    // Reserves the next free name in <Preferences>/Quorin Utilities/Vidmori/
    // ProgressConvert, from the job's id upward (00001.vjb, ...): the file is
    // created empty and exclusively, so no other job or program can take it.
    // It becomes mSettingFile. None when the folder or file cannot be made.
    OrlanLapper::Item CreateFile();
    // Writes the job file and has the converter application open it in the
    // background. With useSelf and no LaunchApp, the result is to come back to
    // this program's bundle. False when nothing was sent.
    bool LaunchVidmori(bool useSelf);
    // Marks the job as ended (mCVSucceed 2), rewrites its job file as a result
    // file and, for a job the program made or the user agreed to, has the
    // application LaunchApp names open it (see desktop::LaunchCommand: a
    // bundle's program, a compiled program or a desktop entry through the
    // desktop's launcher; never a script, shell or interpreter). True when the
    // result was sent to that application.
    bool LaunchResult();
    // Writes the result into file (which becomes mSettingFile), or into
    // mSettingFile; false when there is no file or it could not be written.
    bool WriteResult(const OrlanLapper::Item &file);

    // The lines WriteData writes, without line ends.
    std::vector<std::string> JobFileLines(bool withResult) const;

private:
    // Applies one line; textsInUTF8: the preset texts ("InfoTitle",
    // "InfoDescription", "ItemTitle", "Command") are in UTF-8 already.
    void applyLine(const std::string &line, bool asResult, bool textsInUTF8);
};

/*
 * Converts or flattens a movie file through the QuickTime plug-in, as a command line asks.
 * DoVI3ZARUzirezu parses the arguments and picks one of three jobs, each of which first gets the
 * plug-in's member table from openMovie and returns an error number. Export settings come from a
 * dialog or from an INI file, where WriteAllAtom and ReadAllAtom keep an atom tree as nested
 * sections. When a job with a given output file succeeds, CopyCreationTime carries the input's
 * creation time over by patching the output's header atoms in place.
 */
#include "tools/VI3ZARUzirezu.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperBinary.h"
#include "foundation/OrlanLapperLog.h"
#include "foundation/OrlanLapperPaths.h"
#include "foundation/OrlanLapperText.h"
#include "platform/framework/PluginHost.h"
#include "platform/framework/Text.h"
#include "platform/quicktime/Components.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/OutputFile.h"
#include "platform/quicktime/ThreadStop.h"
#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

namespace tools {

namespace {

// Held while shower is stored and while it is copied, so one thread can replace it as another
// reads it.
std::mutex showerMutex;
ComponentListShower shower;

void log(const std::string &line) {
    OrlanLapper::writeLn(line, "");
}

void logAll(const std::vector<std::string> &lines) {
    for (const std::string &line : lines)
        log(line);
}

// The INI path of -c: used as it stands when absolute (a POSIX path, a
// backslash or a drive letter), else in the tool's folder.
std::string iniPath(const std::string &ini, const std::string &exeName) {
    // The length test comes before the look at ini[1], so a name of one character is not read past
    // its end. A drive path such as C:\a.ini is recognised by the colon at index 1.
    if (!ini.empty() &&
        (ini[0] == '/' || ini.compare(0, 1, MVidmori::gYen) == 0 || (ini.size() > 1 && ini[1] == ':')))
        return ini;
    return OrlanLapper::IncludeTrailingPathDelimiter(OrlanLapper::ExtractFilePath(exeName)) + ini;
}

// Accepts only the spelling std::to_string gives, because ReadAllAtom builds its section names
// that way: 7 passes, 07 does not. The limit of nine digits keeps std::stoi in range, 999999999
// being below the 32-bit maximum of 2147483647.
bool isDecimalIndex(const std::string &text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           (text == "0" || text[0] != '0');
}

// Largest data one settings atom may bring from the INI file, 65536 bytes; ReadAllAtom checks the
// size against it before allocating.
constexpr std::int32_t kMaxSettingsAtomBytes = 1 << 16;
// Bounds the recursion of ReadAllAtom, whose nesting is dictated by the section names in the file.
constexpr int kMaxSettingsDepth = 32;
// Bounds the recursion of scan in the same way; containers nested deeper are stepped over, not
// entered.
constexpr int kMaxAtomDepth = 32;

const char *const kNoInput = "A>入力ファイルが見つかりません: ";
const char *const kNotMovie = "A>入力ファイルはムービーではありません: ";
const char *const kRecordTooLarge = "A>ムービー情報(moov)が64MBを超えるため読み込めません: ";

// What the tool hands the plug-in as the files' creator and script.
constexpr const char *kCreator = "TVOD";
constexpr std::int32_t kSystemScript = -1;

// A path as the plug-in's FolderItem; empty (which the plug-in refuses) when
// it names no item.
fw::FolderItemRef itemOf(const std::string &path) {
    const OrlanLapper::Item item = OrlanLapper::QrnPathResolve(path);
    return item ? fw::PluginHost::WrapFolderItem(*item) : fw::FolderItemRef();
}

} // namespace

void SetComponentListShower(ComponentListShower s) {
    std::lock_guard lock(showerMutex);
    shower = std::move(s);
}

CVI3ZARUzirezu::CVI3ZARUzirezu(const std::string &line) : ToolCommandLine(line) {}

CVI3ZARUzirezu::CVI3ZARUzirezu(std::vector<std::string> args) : ToolCommandLine(std::move(args)) {}

// Opens the input first and asks for the plug-in second, so a missing or unreadable movie is
// reported even where the plug-in would not load. On success movie is set and the member table
// returned; on failure the result is null, err holds the number to return and the reason is
// already in the log. The caller need not log again.
const ReelKitMembers *CVI3ZARUzirezu::openMovie(const std::string &input, fw::MovieRef &movie,
                                                std::int32_t &err) {
    qt::OSErr status = qt::noErr;
    std::shared_ptr<qt::Movie> toolbox = qt::Movie::OpenMovieFile(input, &status);
    if (!toolbox) {
        log((status == qt::fnfErr                ? kNoInput
             : status == qt::movieRecordTooLarge ? kRecordTooLarge
                                                 : kNotMovie) +
            input);
        err = status;
        return nullptr;
    }
    const ReelKitMembers *rk = reelKit();
    if (!rk) {
        err = qt::paramErr;
        return nullptr;
    }
    // The title has to be set before the wrap, because toolbox is moved from on the next line.
    toolbox->SetMovieName(mMovieName);
    movie = fw::PluginHost::WrapMovie(std::move(toolbox));
    return rk;
}

// Loads the plug-in on first use and keeps the table for later calls. A failed load is not
// remembered: the next call tries again and logs the reason again.
const ReelKitMembers *CVI3ZARUzirezu::reelKit() {
    if (!mReelKit) {
        std::string why;
        mReelKit = LoadReelKit(why);
        if (!mReelKit)
            log("A>QuickTime: " + why);
    }
    return mReelKit;
}

void CVI3ZARUzirezu::usage() {
    const std::string &name = MVidmori::APPName;
    log("");
    log("Usage:");
    log(name + " [inFile]");
    log("  inFileを読み込み、保存先と処理内容をダイアログで指定し保存します");
    log("");
    log(name + " [inFile] [outFile]");
    log("  inFileを読み込み、処理内容をダイアログで指定しoutFileに保存します");
    log("");
    log(name + " [inFile] [outFile] -f");
    log("  inFileを読み込み、outFileに保存します");
    log("");
    log(name + " [inFile] [outFile] -c [iniFile] -t [type]");
    log("  inFileを読み込み、iniFileに従った処理をしoutFileに保存します");
    log("  iniFileが見つからなかった場合は処理内容を指定するダイアログを表示し、");
    log("  設定内容をiniFileに保存します。");
    log("  typeを指定した場合は処理内容ダイアログの種別を変更できます。");
    log("  -n [title] を付けると書き出したムービーのタイトルをtitleにします。");
    log("");
    log("[type]の一覧：");
    QT3GPP_ListType();
    log("");
}

void CVI3ZARUzirezu::QT3GPP_ListType() {
    // The callback is copied under the lock and called after its release. A callback that shows a
    // window may take long, and one that called SetComponentListShower would block forever on the
    // mutex, which is not recursive.
    ComponentListShower show;
    {
        std::lock_guard lock(showerMutex);
        show = shower;
    }
    if (show) {
        show("spit");
        return;
    }
    // Without windows the exporters are listed in the log.
    for (const qt::ComponentDescription &d : qt::FindComponents(qt::MovieExportType))
        log("  " + qt::FourCCBytes(d.componentSubType) + "  " + d.name);
}

// Runs in three stages: parse the arguments, check the output path, then hand over to one job. A
// bad command line gives 1, a job's failure gives that job's number and success gives 0.
std::int32_t CVI3ZARUzirezu::DoVI3ZARUzirezu() {
    // The movie toolbox's calls on this thread, the plug-in's included, end
    // at the step's stop.
    const qt::ThreadStopScope stopScope(Stop());
    // Both members are set anew before parsing, so without -t the exporter type is 3gpp and
    // without -n the title is empty.
    DialogType = static_cast<std::int32_t>(qt::FourCC("3gpp"));
    mMovieName.clear();
    MVidmori::InstAppFile(EXEName, kVersion);
    log(std::string("Klavenet (") + CRADEVuzavur::kKlavenetURL + ")の" + MVidmori::APPName +
        "を参考にマックで動くものを作成しました。");
    MVidmori::InitContainerAtoms();

    std::string input, output, ini;
    bool haveInput = false, haveOutput = false, haveIni = false, flatten = false;
    // What is wrong with the command line; empty while nothing is.
    std::string bad;
    // Starts at 1 because element 0 is the tool's own path, and ParamCount is itself a valid
    // index. The loop ends at the first complaint, so bad keeps the earliest one.
    for (std::int32_t i = 1; i <= ParamCount && bad.empty(); ++i) {
        const std::string &arg = ParamStr[static_cast<std::size_t>(i)];
        // An empty argument, as two blanks in a row produce, is not an option and fills the next
        // file slot. The option letter is compared in upper case, so -f and -F are the same.
        if (!arg.empty() && arg[0] == '-') {
            const std::string option = fw::Uppercase(arg.substr(1));
            if (option == "C") {
                if (i == ParamCount) {
                    bad = "-cのあとに設定ファイルがありません。";
                } else {
                    // The increment consumes the value, so the loop does not see it again and a
                    // value that starts with a minus is still taken as the file name.
                    ini = ParamStr[static_cast<std::size_t>(++i)];
                    haveIni = true;
                }
            } else if (option == "T") {
                // Unlike -c and -n, a -t at the end of the line raises no complaint and leaves the
                // type as it was.
                if (i < ParamCount) {
                    const std::string &type = ParamStr[static_cast<std::size_t>(++i)];
                    if (type.size() > 4)
                        bad = "-tの種別は4文字までです: " + type;
                    else
                        DialogType = static_cast<std::int32_t>(qt::OSTypeFromString(type));
                }
            } else if (option == "N") {
                // The output's title: the next argument, whatever it holds.
                if (i == ParamCount)
                    bad = "-nのあとにタイトルがありません。";
                else
                    mMovieName = ParamStr[static_cast<std::size_t>(++i)];
            } else if (option == "F") {
                flatten = true;
            } else {
                bad = "使えないオプションです: " + arg;
            }
        } else if (!haveInput) {
            input = arg;
            haveInput = true;
        } else if (!haveOutput) {
            output = arg;
            haveOutput = true;
        } else {
            bad = "ファイルの指定が多すぎます: " + arg;
        }
    }
    if (bad.empty() && !haveInput)
        bad = "入力ファイルが指定されていません。";
    if (!bad.empty()) {
        usage();
        // Last, so that it is what the run reports as its failure.
        log("A>" + bad);
        return 1;
    }
    // With an input alone the exporter's dialog decides the rest: -f, -c and -t have no effect on
    // this path, and no creation time is copied.
    if (!haveOutput)
        return QT3GPP_SimpleConvertMovieToFile(input);

    // Tested before any job starts, since the jobs replace the file at the output path and would
    // otherwise do so to their own source.
    if (qt::SameFile(input, output)) {
        log("A>出力ファイルが入力ファイルと同じです: " + output);
        return qt::fBsyErr;
    }
    const OrlanLapper::Item outItem = OrlanLapper::QrnPathToFolderItem(output, true);
    if (!outItem) {
        log("A>出力先のフォルダがありません: " + output);
        return qt::ioErr;
    }
    // The movie toolbox writes beside the output and renames its file into
    // place only on success, so a failure leaves an existing output alone.
    const std::string target = outItem->NativePath();
    std::int32_t result = 0;
    // -f wins over -c: with both given, the INI file is not read. The empty path in the last
    // branch stands for no INI file, which makes the conversion ask through its dialog.
    if (flatten)
        result = QT3GPP_Flatten(input, target);
    else if (haveIni)
        result = QT3GPP_ConvertMovieToFile(input, target, iniPath(ini, EXEName));
    else
        result = QT3GPP_ConvertMovieToFile(input, target, "");
    if (result != 0)
        return result;
    // Runs only after the output has been written completely. Its own failure is logged but does
    // not change the result, so the conversion still counts as a success.
    CopyCreationTime(input, target);
    return 0;
}

// Here openMovie serves for its checks, its messages and the member table; the conversion itself
// is given the input's file item, once as source and once as the starting point for the output. A
// cancelled dialog becomes -2, while other results pass through unchanged.
std::int32_t CVI3ZARUzirezu::QT3GPP_SimpleConvertMovieToFile(const std::string &input) {
    log("Convert movie to file (Simple)....");
    std::int32_t err = qt::noErr;
    fw::MovieRef movie;
    const ReelKitMembers *rk = openMovie(input, movie, err);
    if (!rk)
        return err;
    // The exporter's dialog picks the format, its settings and the file to
    // write, starting from the input.
    const fw::FolderItemRef item = itemOf(input);
    qt::TakeMoviesWarnings(); // only this run's lines
    // Delete the current file, show the settings dialog, export only, file given.
    constexpr std::int32_t kConvertFlags = static_cast<std::int32_t>(0x8000000E);
    const std::int32_t status =
        rk->ConvertFileToMovieFileQRN(item.get(), item.get(), fw::PluginHost::NewString(kCreator).get(),
                                      kSystemScript, kConvertFlags, nullptr);
    logAll(qt::TakeMoviesWarnings());
    if (status == qt::userCanceledErr) {
        log("A>ConvertMovieToFile:User cancelled");
        return -2;
    }
    if (status == qt::fBsyErr)
        log("A>出力ファイルが入力ファイルと同じです: " + input);
    return status;
}

// Needs neither an exporter component nor a dialog, so the settings of -c and -t play no part. The
// plug-in's status is returned as it is, and a nonzero one keeps the caller from copying the
// creation time.
std::int32_t CVI3ZARUzirezu::QT3GPP_Flatten(const std::string &input, const std::string &output) {
    log("Flatten....");
    std::int32_t err = qt::noErr;
    fw::MovieRef movie;
    const ReelKitMembers *rk = openMovie(input, movie, err);
    if (!rk)
        return err;
    const fw::FolderItemRef out = itemOf(output);
    // Movie record before the media data, in the data fork; an existing file is replaced.
    constexpr std::int32_t kFlattenAddToDataForkRecordFirst = 65;
    constexpr std::int32_t kDeleteCurFile = static_cast<std::int32_t>(0x80000000);
    qt::TakeMoviesWarnings(); // only this run's lines
    const std::int32_t status =
        rk->FlattenMovieDataQRN(movie.get(), kFlattenAddToDataForkRecordFirst, out.get(),
                                fw::PluginHost::NewString(kCreator).get(), kSystemScript, kDeleteCurFile);
    logAll(qt::TakeMoviesWarnings());
    return status;
}

// Settles the export settings first and converts second. They are replayed from the INI file if it
// holds a saved tree, otherwise the user is asked. Own results are -1 when no exporter has the
// wanted type, -2 for a cancelled dialog and ioErr for settings that fail while being read.
std::int32_t CVI3ZARUzirezu::QT3GPP_ConvertMovieToFile(const std::string &input, const std::string &output,
                                                       const std::string &ini) {
    std::int32_t err = qt::noErr;
    fw::MovieRef movie;
    const ReelKitMembers *rk = openMovie(input, movie, err);
    if (!rk)
        return err;
    fw::PluginHost &host = fw::PluginHost::Instance();
    const OrlanLapper::Item iniItem = ini.empty() ? std::nullopt : OrlanLapper::QrnPathResolve(ini);
    const bool iniExists = iniItem && iniItem->Exists() && !iniItem->Directory();
    bool needDialog = true;
    if (iniExists) {
        try {
            TINIFile store(ini);
            // The default of -1 tells a missing entry from a stored 0. A file with childs=0 counts
            // as saved settings and skips the dialog; one without the entry brings the dialog up,
            // as does a file that throws while being read.
            needDialog = store.ReadInteger("0", "childs", -1) < 0;
        } catch (const std::exception &) {
            needDialog = true;
        }
    }
    // The plug-in's exporter class keeps an empty instance when no component
    // matches, so the registry is asked first.
    const qt::OSType subType = static_cast<qt::OSType>(DialogType);
    const auto exporters = qt::FindComponents(qt::MovieExportType);
    if (std::none_of(exporters.begin(), exporters.end(),
                     [&](const qt::ComponentDescription &d) { return d.componentSubType == subType; })) {
        log("A>ConvertMovieToFile:OpenDefaultComponent Error");
        return -1;
    }
    const fw::ObjectRef exporter = host.NewObject("ComponentInstanceQRN");
    rk->Constructor(exporter.get(), fw::PluginHost::NewString("spit").get(),
                    fw::PluginHost::NewString(qt::FourCCBytes(subType)).get());
    qt::TakeMoviesWarnings(); // only this run's lines
    if (!needDialog) {
        try {
            TINIFile store(ini);
            const fw::ObjectRef container = host.NewObject("QTAtomContainerQRN");
            // Section 0 stands for the container itself, not for an atom: it carries just the
            // child count, so reading starts with parent 0 and the first atoms inserted are those
            // of 0:0, 0:1 and so on.
            ReadAllAtom(store, container.get(), 0, "0");
            rk->MovieExportSetSettingsFromAtomContainer(exporter.get(), container.get());
        } catch (const std::exception &) {
            log("A>ConvertMovieToFile:設定ファイルを読めません: " + ini);
            return qt::ioErr;
        }
    } else {
        if (rk->MovieExportDoUserDialog(exporter.get(), movie.get(), 0, 0, 0)) {
            log("A>ConvertMovieToFile:User cancelled");
            return -2;
        }
        if (iniExists) {
            TINIFile store(ini, true);
            const fw::ObjectRef container = host.NewObject("QTAtomContainerQRN");
            rk->MovieExportGetSettingsAsAtomContainer(exporter.get(), container.get());
            WriteAllAtom(store, container.get(), 0, "0");
            if (!store.Free())
                log("A>ConvertMovieToFile:設定ファイルに書けません: " + ini);
        }
    }
    logAll(qt::TakeMoviesWarnings());
    rk->SetMovieActiveQRN(movie.get(), true);
    log("Convert movie to file....");
    const fw::FolderItemRef out = itemOf(output);
    const std::int32_t status = rk->ConvertMovieToFileQRN(
        movie.get(), out.get(), fw::PluginHost::NewString("3gp2").get(),
        fw::PluginHost::NewString(kCreator).get(), kSystemScript, 0, exporter.get());
    logAll(qt::TakeMoviesWarnings());
    if (status != qt::noErr) {
        log("A>ConvertMovieToFile:ConvertMovieToFile Error");
        return status;
    }
    return 0;
}

// Walks the tree depth first and gives each atom a section named after its parent's plus its
// index. Two atoms at the top become 0:0 and 0:1, and the first child of the second becomes 0:1:0.
// ReadAllAtom relies on these names to rebuild the tree.
void CVI3ZARUzirezu::WriteAllAtom(TINIFile &ini, REALobject container, std::int32_t parent,
                                  const std::string &section) {
    const ReelKitMembers *rk = reelKit();
    if (!rk || !container)
        return;
    std::int32_t k = 0;
    for (std::int32_t child = rk->QTNextChildAnyType(container, parent, 0); child != 0;
         child = rk->QTNextChildAnyType(container, parent, child)) {
        const std::int32_t type = rk->QTGetAtomType(container, child);
        const std::int32_t id = rk->QTGetAtomID(container, child);
        const fw::MemoryBlockRef block = fw::MemoryBlockRef::Adopt(rk->QTGetAtomDataPtr(container, child));
        const fw::MemoryBlockPtr data = fw::PluginHost::MemoryBlockOf(block.get());
        const std::string name = section + ":" + std::to_string(k);
        std::string hex;
        if (data) {
            static const char digits[] = "0123456789ABCDEF";
            const auto *bytes = static_cast<const unsigned char *>(data->Data());
            for (std::size_t j = 0; j < data->Size(); ++j) {
                // High half first, two digits for each byte, so 0x3F is stored as 3F and byte j
                // sits at characters 2j and 2j+1, counted from zero.
                hex += digits[(bytes[j] >> 4) & 0xF];
                hex += digits[bytes[j] & 0xF];
            }
        }
        // Written again on each pass, so the last value is the number of children: after three of
        // them it is 3.
        ini.WriteInteger(section, "childs", k + 1);
        ini.WriteString(name, "atom", OrlanLapper::DWORD2FourCC(type));
        ini.WriteInteger(name, "id", id);
        ini.WriteInteger(name, "size", data ? static_cast<std::int32_t>(data->Size()) : 0);
        ini.WriteString(name, "data", hex);
        // The atom just written becomes the parent and its section name the prefix, so its own
        // children land one level below.
        WriteAllAtom(ini, container, child, name);
        ++k;
    }
}

// Maps each parent section to the indexes of the child sections present in the file, so
// ReadAllAtom can look them up instead of probing every number below childs. The cut is at the
// last colon: 0:0:12 adds 12 under 0:0. Names without a colon, such as the root 0, and those with
// a malformed index are left out.
void CVI3ZARUzirezu::indexSections(const TINIFile &ini) {
    mChildIndex.clear();
    for (const TINIFileDir &entry : ini.mDir) {
        const std::size_t colon = entry.mDirPos.rfind(':');
        if (colon == std::string::npos)
            continue;
        const std::string index = entry.mDirPos.substr(colon + 1);
        if (isDecimalIndex(index))
            mChildIndex[entry.mDirPos.substr(0, colon)].insert(std::stoi(index));
    }
}

// The counterpart of WriteAllAtom: inserts the section's atom under parent, then calls itself for
// the child sections with that new atom as their parent. The index behind the lookup is rebuilt by
// the outermost call, so reading has to start at section 0.
void CVI3ZARUzirezu::ReadAllAtom(TINIFile &ini, REALobject container, std::int32_t parent,
                                 const std::string &section) {
    const ReelKitMembers *rk = reelKit();
    if (!rk || !container)
        return;
    if (section == "0" && mReadDepth == 0)
        indexSections(ini);
    // A section without an atom entry inserts nothing and leaves parent alone, so its children
    // attach one level higher. The root section takes this way.
    const std::string text = ini.ReadString(section, "atom", "");
    if (!text.empty()) {
        const std::int32_t id = ini.ReadInteger(section, "id", 1);
        std::int32_t size = ini.ReadInteger(section, "size", 0);
        const std::string hex = ini.ReadString(section, "data", "");
        if (size < 0)
            size = 0;
        // Exactly 65536 bytes still pass. An atom with a larger size is inserted without data, and
        // its children are read all the same, so one bad entry does not drop the rest of the tree.
        if (size > kMaxSettingsAtomBytes) {
            log("A>ConvertMovieToFile:設定のデータが大きすぎます: [" + section +
                "] size=" + std::to_string(size));
            size = 0;
        }
        fw::MemoryBlockRef block;
        if (size > 0) {
            auto data = std::make_shared<fw::MemoryBlock>(static_cast<std::size_t>(size));
            auto *bytes = static_cast<unsigned char *>(data->Data());
            // The size entry, not the length of the text, sets how many bytes are filled. Copy
            // counts from 1, so byte 0 takes characters 1 and 2 and byte 3 takes 7 and 8. The &h
            // prefix marks the pair as hexadecimal: 3F gives 63, and a pair that does not parse
            // gives 0.
            for (std::int32_t j = 0; j < size; ++j) {
                const std::string pair = OrlanLapper::Copy(hex, 2 * j + 1, 2);
                bytes[j] = static_cast<unsigned char>(OrlanLapper::StrToIntDef("&h" + pair, 0) & 0xFF);
            }
            block = fw::PluginHost::WrapMemoryBlock(std::move(data));
        }
        // From here on parent is the new atom, which is what puts the children read below inside
        // it.
        parent =
            rk->QTInsertChild(container, parent, OrlanLapper::FourCC2DWORD(text), id, 0, size, block.get());
    }
    const std::int32_t n = ini.ReadInteger(section, "childs", 0);
    if (n <= 0 || mReadDepth >= kMaxSettingsDepth)
        return;
    // A child section the file does not hold inserts nothing and has no
    // children, so only the ones it holds are read, in index order.
    const auto found = mChildIndex.find(section);
    if (found == mChildIndex.end())
        return;
    const std::set<std::int32_t> indexes = found->second;
    ++mReadDepth;
    for (const std::int32_t i : indexes) {
        // The set is in ascending order, so the first index past the count ends the loop. With
        // childs=2 and sections 0, 1 and 5 present, 0 and 1 are read and 5 is ignored.
        if (i >= n)
            break;
        ReadAllAtom(ini, container, parent, section + ":" + std::to_string(i));
    }
    --mReadDepth;
}

// Makes two passes with the same scanner, one reading the input and one writing the output. An
// exception in either is logged and goes no further, because the finished movie is usable without
// the copied time.
void CVI3ZARUzirezu::CopyCreationTime(const std::string &from, const std::string &to) {
    std::uint64_t time = 0;
    try {
        if (const OrlanLapper::Stream in = OrlanLapper::FileOpen(OrlanLapper::QrnPathResolve(from), 0)) {
            in->SetPosition(0);
            time = ScanWriteCreationTime(false, *in, in->Length(), 0);
            in->Close();
        }
        // Zero covers an input that did not open, one without a usable mvhd and one whose time is
        // not set; in these cases the output keeps its own times.
        if (time == 0)
            return;
        if (const OrlanLapper::Stream out = OrlanLapper::FileOpen(OrlanLapper::QrnPathResolve(to), 1)) {
            out->SetPosition(0);
            ScanWriteCreationTime(true, *out, out->Length(), time);
            out->Close();
        }
    } catch (const std::exception &e) {
        log(std::string("A>作成日時を写せません: ") + e.what());
    }
}

// Scans length bytes from the stream's current position, which is why callers rewind first.
// Returns the time found when reading; when writing, the time passed in comes back unchanged.
std::uint64_t CVI3ZARUzirezu::ScanWriteCreationTime(bool write, fw::BinaryStream &stream,
                                                    std::uint64_t length, std::uint64_t time) {
    const std::uint64_t start = stream.Position();
    scan(write, stream, start, length, time, 0);
    return time;
}

// Walks the atoms of one region in file order and descends into containers. Reading takes the
// creation time from mvhd only, and a later mvhd replaces an earlier one; writing also patches
// tkhd and mdhd, so the movie, its tracks and their media agree.
int CVI3ZARUzirezu::scan(bool write, fw::BinaryStream &stream, std::uint64_t start, std::uint64_t length,
                         std::uint64_t &time, int depth) {
    const auto end = static_cast<std::int64_t>(start + length);
    std::int64_t pos = static_cast<std::int64_t>(start);
    while (pos < end) {
        AtomHeader h;
        // Ends this region only: the caller's loop goes on behind the enclosing container. An atom
        // that runs to the end of its region is neither entered nor patched.
        if (ReadAtomHeader(stream, pos, end, h) != HeaderStatus::Ok || h.ToRegionEnd)
            break;
        const bool container = std::any_of(MVidmori::ContainItem.begin(), MVidmori::ContainItem.end(),
                                           [&](const std::string &t) { return SameText(t, h.Type); });
        const std::int64_t payload = h.Start + h.HeaderLength;
        // Sixteen bytes is the least that holds the container's own eight-byte header and one more
        // for a child. Smaller containers are stepped over.
        if (container && h.Size >= 16 && depth < kMaxAtomDepth) {
            std::uint64_t t = time;
            scan(write, stream, static_cast<std::uint64_t>(payload), h.PayloadLength(), t, depth + 1);
            if (!write)
                time = t;
        } else if (SameText(h.Type, "mvhd") ||
                   (write && (SameText(h.Type, "tkhd") || SameText(h.Type, "mdhd")))) {
            // The first payload byte is the version, followed by three flag bytes. Version 1
            // stores the two times in 8 bytes each, so 4 + 8 + 8 = 20 bytes are needed; otherwise
            // they take 4 bytes each, 4 + 4 + 4 = 12. A shorter atom is left untouched.
            const bool v1 = h.PayloadLength() >= 1 && ReadExactly(stream, payload, 1)[0] == 1;
            const std::uint64_t need = v1 ? 20 : 12;
            if (h.PayloadLength() >= need) {
                const std::string head = ReadExactly(stream, payload, need);
                PayloadView view(head);
                if (!write) {
                    time = v1 ? view.U64(4) : view.U32(4);
                } else if (v1 || time <= 0xFFFFFFFFu) {
                    std::string fields;
                    if (v1) {
                        // The same time goes in twice because the modification time directly
                        // follows the creation time, here and in the 32-bit form below.
                        AppendU64(fields, time);
                        AppendU64(fields, time);
                    } else {
                        AppendU32(fields, static_cast<std::uint32_t>(time));
                        AppendU32(fields, static_cast<std::uint32_t>(time));
                    }
                    // Skips the version and flags. The 16 or 8 bytes written cover exactly the two
                    // old fields, so no atom changes size and no offset in the file moves.
                    stream.SetPosition(static_cast<std::uint64_t>(payload + 4));
                    stream.Write(fields);
                }
            }
        }
        // The next position comes from the header, not from the stream, whose position the reads,
        // writes and nested scans have moved.
        pos = h.End();
    }
    stream.SetPosition(static_cast<std::uint64_t>(end));
    return 0;
}

} // namespace tools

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
#include "platform/framework/Text.h"
#include "platform/quicktime/Components.h"
#include "platform/quicktime/FlattenMovie.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/OutputFile.h"
#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

namespace tools {

namespace {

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
    if (!ini.empty() && (ini[0] == '/' || ini.compare(0, 1, MVidmori::gYen) == 0 || (ini.size() > 1 && ini[1] == ':')))
        return ini;
    return OrlanLapper::IncludeTrailingPathDelimiter(OrlanLapper::ExtractFilePath(exeName)) + ini;
}

bool isDecimalIndex(const std::string &text) {
    return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
               return c >= '0' && c <= '9';
           }) && (text == "0" || text[0] != '0');
}

constexpr std::int32_t kMaxSettingsAtomBytes = 1 << 16;
constexpr int kMaxSettingsDepth = 32;
constexpr int kMaxAtomDepth = 32;

const char *const kNoInput = "A>入力ファイルが見つかりません: ";
const char *const kNotMovie = "A>入力ファイルはムービーではありません: ";

// Opens the input as a movie, or logs why not; err gets the status.
std::unique_ptr<qt::Movie> openInput(const std::string &input, qt::OSErr &err) {
    std::unique_ptr<qt::Movie> movie = qt::Movie::OpenMovieFile(input, &err);
    if (!movie)
        log((err == qt::fnfErr ? kNoInput : kNotMovie) + input);
    return movie;
}

} // namespace

void SetComponentListShower(ComponentListShower s) {
    std::lock_guard lock(showerMutex);
    shower = std::move(s);
}

CVI3ZARUzirezu::CVI3ZARUzirezu(const std::string &line) : ToolCommandLine(line) {}

CVI3ZARUzirezu::CVI3ZARUzirezu(std::vector<std::string> args) : ToolCommandLine(std::move(args)) {}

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
    log("");
    log("[type]の一覧：");
    QT3GPP_ListType();
    log("");
}

void CVI3ZARUzirezu::QT3GPP_ListType() {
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

std::int32_t CVI3ZARUzirezu::DoVI3ZARUzirezu() {
    DialogType = static_cast<std::int32_t>(qt::FourCC("3gpp"));
    MVidmori::InstAppFile(EXEName, kVersion);
    log(std::string("Klavenet (") + CRADEVuzavur::kKlavenetURL + ")の" + MVidmori::APPName +
        "を参考にマックで動くものを作成しました。");
    MVidmori::InitContainerAtoms();

    std::string input, output, ini;
    bool haveInput = false, haveOutput = false, haveIni = false, flatten = false, bad = false;
    for (std::int32_t i = 1; i <= ParamCount && !bad; ++i) {
        const std::string &arg = ParamStr[static_cast<std::size_t>(i)];
        if (!arg.empty() && arg[0] == '-') {
            const std::string option = fw::Uppercase(arg.substr(1));
            if (option == "C") {
                if (i == ParamCount) {
                    bad = true;
                } else {
                    ini = ParamStr[static_cast<std::size_t>(++i)];
                    haveIni = true;
                }
            } else if (option == "T") {
                if (i < ParamCount) {
                    const std::string &type = ParamStr[static_cast<std::size_t>(++i)];
                    if (type.size() > 4)
                        bad = true;
                    else
                        DialogType = static_cast<std::int32_t>(qt::OSTypeFromString(type));
                }
            } else if (option == "F") {
                flatten = true;
            } else {
                bad = true;
            }
        } else if (!haveInput) {
            input = arg;
            haveInput = true;
        } else if (!haveOutput) {
            output = arg;
            haveOutput = true;
        } else {
            bad = true;
        }
    }
    if (bad || !haveInput) {
        usage();
        return 1;
    }
    if (!haveOutput)
        return QT3GPP_SimpleConvertMovieToFile(input);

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
    if (flatten)
        result = QT3GPP_Flatten(input, target);
    else if (haveIni)
        result = QT3GPP_ConvertMovieToFile(input, target, iniPath(ini, EXEName));
    else
        result = QT3GPP_ConvertMovieToFile(input, target, "");
    if (result != 0)
        return result;
    CopyCreationTime(input, target);
    return 0;
}

std::int32_t CVI3ZARUzirezu::QT3GPP_SimpleConvertMovieToFile(const std::string &input) {
    log("Convert movie to file (Simple)....");
    qt::OSErr err = qt::noErr;
    const std::unique_ptr<qt::Movie> movie = openInput(input, err);
    if (!movie)
        return err;
    qt::ExportDialogRequest request;
    request.subType = static_cast<qt::OSType>(DialogType);
    request.moviePath = input;
    request.askDestination = true;
    request.settings = qt::DefaultExportSettings(request.subType);
    if (!qt::RunExportDialog(request) || request.destination.empty()) {
        log("A>ConvertMovieToFile:User cancelled");
        return -2;
    }
    std::unique_ptr<qt::ComponentInstance> exporter = qt::OpenDefaultComponent(qt::MovieExportType, request.subType);
    if (!exporter) {
        log("A>ConvertMovieToFile:OpenDefaultComponent Error");
        return -1;
    }
    if (qt::SameFile(input, request.destination)) {
        log("A>出力ファイルが入力ファイルと同じです: " + request.destination);
        return qt::fBsyErr;
    }
    exporter->SetSettings(request.settings);
    const qt::OSErr status = exporter->MovieExportToFile(*movie, request.destination);
    logAll(exporter->TakeWarnings());
    if (status != qt::noErr)
        return status;
    CopyCreationTime(input, request.destination);
    return 0;
}

std::int32_t CVI3ZARUzirezu::QT3GPP_Flatten(const std::string &input, const std::string &output) {
    log("Flatten....");
    // Flattening reads the atoms itself: a file without a movie record is
    // no movie to it, and the media data is never parsed.
    std::string message;
    const qt::OSErr err = qt::FlattenMovieFile(input, output, &message);
    if (err == qt::fnfErr)
        log(kNoInput + input);
    else if (err == qt::noMovieFound)
        log(kNotMovie + input);
    else if (err != qt::noErr)
        log(message);
    return err;
}

std::int32_t CVI3ZARUzirezu::QT3GPP_ConvertMovieToFile(const std::string &input, const std::string &output,
                                                       const std::string &ini) {
    qt::OSErr err = qt::noErr;
    const std::unique_ptr<qt::Movie> movie = openInput(input, err);
    if (!movie)
        return err;
    const OrlanLapper::Item iniItem = ini.empty() ? std::nullopt : OrlanLapper::QrnPathResolve(ini);
    const bool iniExists = iniItem && iniItem->Exists() && !iniItem->Directory();
    bool needDialog = true;
    if (iniExists) {
        try {
            TINIFile store(ini);
            needDialog = store.ReadInteger("0", "childs", -1) < 0;
        } catch (const std::exception &) {
            needDialog = true;
        }
    }
    std::unique_ptr<qt::ComponentInstance> exporter =
        qt::OpenDefaultComponent(qt::MovieExportType, static_cast<qt::OSType>(DialogType));
    if (!exporter) {
        log("A>ConvertMovieToFile:OpenDefaultComponent Error");
        return -1;
    }
    if (!needDialog) {
        try {
            TINIFile store(ini);
            qt::QTAtomContainer container;
            ReadAllAtom(store, container, 0, "0");
            exporter->MovieExportSetSettingsFromAtomContainer(container);
        } catch (const std::exception &) {
            log("A>ConvertMovieToFile:設定ファイルを読めません: " + ini);
            return qt::ioErr;
        }
    } else {
        bool cancelled = false;
        exporter->MovieExportDoUserDialog(movie.get(), nullptr, 0, movie->GetMovieDuration(), cancelled);
        if (cancelled) {
            log("A>ConvertMovieToFile:User cancelled");
            return -2;
        }
        if (iniExists) {
            TINIFile store(ini, true);
            qt::QTAtomContainer container = exporter->MovieExportGetSettingsAsAtomContainer();
            WriteAllAtom(store, container, 0, "0");
            if (!store.Free())
                log("A>ConvertMovieToFile:設定ファイルに書けません: " + ini);
        }
    }
    logAll(exporter->TakeWarnings());
    movie->SetMovieActive(true);
    log("Convert movie to file....");
    const qt::OSErr status = exporter->MovieExportToFile(*movie, output);
    logAll(exporter->TakeWarnings());
    if (status != qt::noErr) {
        log("A>ConvertMovieToFile:ConvertMovieToFile Error");
        return status;
    }
    return 0;
}

void CVI3ZARUzirezu::WriteAllAtom(TINIFile &ini, qt::QTAtomContainer &container, qt::QTAtom parent,
                                  const std::string &section) {
    std::int32_t k = 0;
    for (qt::QTAtom child = container.QTNextChildAnyType(parent, 0); child != 0;
         child = container.QTNextChildAnyType(parent, child)) {
        qt::QTAtomType type = 0;
        qt::QTAtomID id = 0;
        container.QTGetAtomTypeAndID(child, type, id);
        const auto data = container.QTGetAtomDataPtr(child);
        const std::string name = section + ":" + std::to_string(k);
        std::string hex;
        if (data) {
            static const char digits[] = "0123456789ABCDEF";
            for (const char c : *data) {
                hex += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
                hex += digits[static_cast<unsigned char>(c) & 0xF];
            }
        }
        ini.WriteInteger(section, "childs", k + 1);
        ini.WriteString(name, "atom", OrlanLapper::DWORD2FourCC(static_cast<std::int32_t>(type)));
        ini.WriteInteger(name, "id", id);
        ini.WriteInteger(name, "size", data ? static_cast<std::int32_t>(data->size()) : 0);
        ini.WriteString(name, "data", hex);
        WriteAllAtom(ini, container, child, name);
        ++k;
    }
}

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

void CVI3ZARUzirezu::ReadAllAtom(TINIFile &ini, qt::QTAtomContainer &container, qt::QTAtom parent,
                                 const std::string &section) {
    if (section == "0" && mReadDepth == 0)
        indexSections(ini);
    const std::string text = ini.ReadString(section, "atom", "");
    if (!text.empty()) {
        const std::int32_t id = ini.ReadInteger(section, "id", 1);
        std::int32_t size = ini.ReadInteger(section, "size", 0);
        const std::string hex = ini.ReadString(section, "data", "");
        if (size < 0)
            size = 0;
        if (size > kMaxSettingsAtomBytes) {
            log("A>ConvertMovieToFile:設定のデータが大きすぎます: [" + section + "] size=" + std::to_string(size));
            size = 0;
        }
        std::optional<std::string> data;
        if (size > 0) {
            data.emplace(static_cast<std::size_t>(size), '\0');
            for (std::int32_t j = 0; j < size; ++j) {
                const std::string pair = OrlanLapper::Copy(hex, 2 * j + 1, 2);
                (*data)[static_cast<std::size_t>(j)] =
                    static_cast<char>(OrlanLapper::StrToIntDef("&h" + pair, 0) & 0xFF);
            }
        }
        const qt::QTAtom atom = container.QTInsertChild(
            parent, static_cast<qt::QTAtomType>(OrlanLapper::FourCC2DWORD(text)), id, 0,
            data ? std::optional<std::string_view>(*data) : std::nullopt);
        parent = atom;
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
        if (i >= n)
            break;
        ReadAllAtom(ini, container, parent, section + ":" + std::to_string(i));
    }
    --mReadDepth;
}

void CVI3ZARUzirezu::CopyCreationTime(const std::string &from, const std::string &to) {
    std::uint64_t time = 0;
    try {
        if (const OrlanLapper::Stream in = OrlanLapper::FileOpen(OrlanLapper::QrnPathResolve(from), 0)) {
            in->SetPosition(0);
            time = ScanWriteCreationTime(false, *in, in->Length(), 0);
            in->Close();
        }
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

std::uint64_t CVI3ZARUzirezu::ScanWriteCreationTime(bool write, fw::BinaryStream &stream, std::uint64_t length,
                                                    std::uint64_t time) {
    const std::uint64_t start = stream.Position();
    scan(write, stream, start, length, time, 0);
    return time;
}

int CVI3ZARUzirezu::scan(bool write, fw::BinaryStream &stream, std::uint64_t start, std::uint64_t length,
                         std::uint64_t &time, int depth) {
    const auto end = static_cast<std::int64_t>(start + length);
    std::int64_t pos = static_cast<std::int64_t>(start);
    while (pos < end) {
        AtomHeader h;
        if (ReadAtomHeader(stream, pos, end, h) != HeaderStatus::Ok || h.ToRegionEnd)
            break;
        const bool container = std::any_of(MVidmori::ContainItem.begin(), MVidmori::ContainItem.end(),
                                           [&](const std::string &t) { return SameText(t, h.Type); });
        const std::int64_t payload = h.Start + h.HeaderLength;
        if (container && h.Size >= 16 && depth < kMaxAtomDepth) {
            std::uint64_t t = time;
            scan(write, stream, static_cast<std::uint64_t>(payload), h.PayloadLength(), t, depth + 1);
            if (!write)
                time = t;
        } else if (SameText(h.Type, "mvhd") || (write && (SameText(h.Type, "tkhd") || SameText(h.Type, "mdhd")))) {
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
                        AppendU64(fields, time);
                        AppendU64(fields, time);
                    } else {
                        AppendU32(fields, static_cast<std::uint32_t>(time));
                        AppendU32(fields, static_cast<std::uint32_t>(time));
                    }
                    stream.SetPosition(static_cast<std::uint64_t>(payload + 4));
                    stream.Write(fields);
                }
            }
        }
        pos = h.End();
    }
    stream.SetPosition(static_cast<std::uint64_t>(end));
    return 0;
}

} // namespace tools

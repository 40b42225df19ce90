#include "tools/ZadaDevedez.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperLog.h"
#include "platform/atoms/AtomHeader.h"
#include "platform/framework/AsciiCase.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/FileRangeCopier.h"
#include "platform/framework/MemoryBlock.h"

namespace tools {

namespace {

constexpr const char *kVersion = "0.01";

constexpr const char *kInputNotFound = "入力ファイルが見つかりませんでした...";
constexpr const char *kInputMissing = "入力ファイルが存在しませんでした...";
constexpr const char *kInputUnreadable = "入力ファイルを開けませんでした...";
constexpr const char *kInputNotMovie = "入力ファイルはムービーではありませんでした...";
constexpr const char *kOutputError = "出力ファイルエラーです...";
// A failed patch whose bytes could not all be put back.
constexpr const char *kRestoreError = "出力ファイルを元に戻せませんでした...";
constexpr const char *kNothingChanged = "esdsの変更は行われませんでした...";

// Legitimate files nest moov/trak/mdia/minf/stbl five deep; a file that nests
// them deeper is walked no further, so a crafted file cannot exhaust the stack.
constexpr int kMaxContainerDepth = 16;

using fw::EqualsIgnoringCase;

bool isWalkedContainer(std::string_view type) {
    for (const char *container : {"moov", "trak", "mdia", "minf", "stbl"})
        if (EqualsIgnoringCase(type, container))
            return true;
    return false;
}

// An option's value: the leading decimal part of the text (blanks and a sign
// allowed in front, a fraction cut off), 0 without digits, taken modulo 2^32
// as a signed 32-bit number.
std::int32_t optionValue(const std::string &text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    std::uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::int32_t kilo(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * 1000u);
}

// Sets the field the key names; the value is cut to the field's width.
void applyOption(CEsdsData &data, const std::string &key, std::int32_t value) {
    if (EqualsIgnoringCase(key, "vf"))
        data.mVersion = value;
    else if (EqualsIgnoringCase(key, "id"))
        data.mESID = value & 0xffff;
    else if (EqualsIgnoringCase(key, "sp"))
        data.mStreamPrority = value & 0xff;
    else if (EqualsIgnoringCase(key, "ef"))
        data.mFlags = value & 0xff;
    else if (EqualsIgnoringCase(key, "bs"))
        data.mBuffer = value & 0xffffff;
    else if (EqualsIgnoringCase(key, "mb"))
        data.mMaxBitRate = kilo(value);
    else if (EqualsIgnoringCase(key, "ab"))
        data.mAveBitRate = kilo(value);
    else if (EqualsIgnoringCase(key, "b"))
        data.mMaxBitRate = data.mAveBitRate = kilo(value);
}

bool isRegularFile(const fw::FolderItem &item) {
    std::error_code error;
    return std::filesystem::is_regular_file(item.POSIXPath(), error);
}

} // namespace

CZadaDevedez::CZadaDevedez(const std::string &line) : ToolCommandLine(line) {}

CZadaDevedez::CZadaDevedez(std::vector<std::string> args) : ToolCommandLine(std::move(args)) {}

std::int32_t CZadaDevedez::DoZadaDevedez() {
    MVidmori::InstAppFile(EXEName, kVersion);

    bool haveInput = false;
    bool haveOutput = false;
    std::string outputPath;
    for (std::int32_t i = 1; i <= ParamCount; ++i) {
        const std::string &arg = ParamStr[static_cast<std::size_t>(i)];
        if (arg.empty() || arg[0] != '-') {
            if (!haveInput) {
                haveInput = true;
                // Resolving an input path never creates folders.
                inFile = OrlanLapper::QrnPathResolve(arg);
                if (!inFile) {
                    OrlanLapper::errorLn(kInputNotFound);
                    return 1;
                }
                if (!inFile->Exists()) {
                    OrlanLapper::errorLn(kInputMissing);
                    return 1;
                }
                switch (SearchEsds()) {
                case WalkResult::CannotRead:
                    OrlanLapper::errorLn(kInputUnreadable);
                    return 1;
                case WalkResult::NotMovie:
                    OrlanLapper::errorLn(kInputNotMovie);
                    return 1;
                case WalkResult::Movie:
                    break;
                }
            } else if (!haveOutput) {
                haveOutput = true;
                outputPath = arg;
            }
            continue;
        }
        const std::size_t k = (arg.size() > 1 && fw::AsciiLower(arg[1]) == 'a') ? 1 : 0;
        // An option always takes the next argument as its value, even when the
        // file has no descriptor for it: a silent or AMR source must not turn
        // the value into the output path. A last option without a value is
        // passed over.
        if (i == ParamCount)
            continue;
        ++i;
        if (!esds[k + 2])
            continue;
        if (!esds[k])
            esds[k].emplace(*esds[k + 2]);
        applyOption(*esds[k], arg.size() > 2 ? arg.substr(2) : std::string(),
                    optionValue(ParamStr[static_cast<std::size_t>(i)]));
    }

    bool inPlace = true;
    if (haveOutput) {
        outFile = OrlanLapper::QrnPathToFolderItem(outputPath, true);
        if (!outFile) {
            OrlanLapper::errorLn(kOutputError);
            return 1;
        }
        // An output that is the input itself is patched in place: copying over
        // it would destroy the input.
        inPlace = MVidmori::EqualFile(inFile, outFile);
        if (!inPlace && !writePatchedCopy()) {
            if (StopRequested())
                return stopped();
            OrlanLapper::errorLn(kOutputError);
            return 1;
        }
    } else {
        outFile = inFile;
    }

    if (!esds[0] && !esds[1]) {
        OrlanLapper::writeLn(kNothingChanged, "");
        return 0;
    }
    if (StopRequested())
        return stopped();
    if (inPlace && !ReplaceEsds()) {
        OrlanLapper::errorLn(kOutputError);
        return 1;
    }
    return 0;
}

CZadaDevedez::WalkResult CZadaDevedez::SearchEsds() {
    if (!isRegularFile(*inFile))
        return WalkResult::CannotRead;
    const OrlanLapper::Stream stream = OrlanLapper::FileOpen(inFile, 0);
    if (!stream)
        return WalkResult::CannotRead;
    mMovieSeen = false;
    try {
        stream->SetLittleEndian(false);
        SearchEsds(*stream, static_cast<std::int64_t>(stream->Length()), 0);
        stream->Close();
    } catch (const fw::RuntimeException &) {
        return WalkResult::CannotRead;
    }
    return mMovieSeen ? WalkResult::Movie : WalkResult::NotMovie;
}

void CZadaDevedez::SearchEsds(fw::BinaryStream &stream, std::int64_t end, int depth) {
    auto pos = static_cast<std::int64_t>(stream.Position());
    const auto fromStream = [&stream](std::int64_t at, std::size_t count) {
        stream.SetPosition(static_cast<std::uint64_t>(at));
        return stream.Read(count);
    };
    for (;;) {
        // A size of 0 (to the end of the file), below the header or past the
        // enclosing region ends the walk of this region.
        mp4::AtomHeader header;
        if (mp4::ReadAtomHeader(fromStream, pos, end, header) != mp4::HeaderStatus::Ok || header.ToRegionEnd)
            return;
        const std::string &type = header.Type;
        const std::uint64_t size = header.Size;
        const std::int64_t headerLength = header.HeaderLength;
        const auto atomEnd = pos + static_cast<std::int64_t>(size);

        if (isWalkedContainer(type)) {
            if (depth < kMaxContainerDepth) {
                stream.SetPosition(static_cast<std::uint64_t>(pos + headerLength));
                SearchEsds(stream, atomEnd, depth + 1);
            }
            if (depth == 0 && EqualsIgnoringCase(type, "moov"))
                mMovieSeen = true;
        } else if (EqualsIgnoringCase(type, "hdlr")) {
            // version and flags, pre-defined word, then the handler type
            mHdlr.clear();
            if (size - static_cast<std::uint64_t>(headerLength) >= 12) {
                stream.SetPosition(static_cast<std::uint64_t>(pos + headerLength + 8));
                mHdlr = stream.Read(4);
            }
        } else if (EqualsIgnoringCase(type, "stsd") && EqualsIgnoringCase(mHdlr, "soun")) {
            readSoundDescription(stream, pos, headerLength, static_cast<std::int64_t>(size));
        }
        pos = atomEnd;
    }
}

// The first sample description read as an audio sample entry of version 0:
// from the atom's 8-byte header on, 12 entry count, 16 the entry's size,
// 20 its format, 24..51 the fixed fields, 52 the size and 56 the type of the
// entry's first child atom.
void CZadaDevedez::readSoundDescription(fw::BinaryStream &stream, std::int64_t start,
                                        std::int64_t headerLength, std::int64_t size) {
    const std::int64_t base = start + headerLength - 8;
    const std::int64_t atomEnd = start + size;
    if (atomEnd - base < 60)
        return;
    stream.SetPosition(static_cast<std::uint64_t>(base + 16));
    const std::int64_t entrySize = stream.ReadUInt32();
    stream.SetPosition(static_cast<std::uint64_t>(base + 52));
    const std::int64_t childSize = stream.ReadUInt32();
    const std::string childType = stream.Read(4);
    // The child must lie inside the entry, and the entry inside the atom.
    if (entrySize < 44 || entrySize > atomEnd - (base + 16) || childSize < 8 || childSize > entrySize - 36)
        return;
    if (EqualsIgnoringCase(childType, "esds"))
        CheckEsds(stream, childSize);
}

void CZadaDevedez::CheckEsds(fw::BinaryStream &stream, std::int64_t size) {
    CEsdsData data;
    data.mPosition = static_cast<std::int64_t>(stream.Position()) - 8;
    data.mEsdsLen = size;
    const std::string body = stream.Read(static_cast<std::size_t>(size - 8));
    if (static_cast<std::int64_t>(body.size()) != size - 8 || !data.ParseBody(body)) {
        stream.SetPosition(static_cast<std::uint64_t>(data.mPosition + size));
        return;
    }
    // Of several tracks of one kind the last one walked wins.
    esds[data.mObjTypeID == 0x40 ? 3 : 2] = std::move(data);
}

std::vector<CZadaDevedez::Patch> CZadaDevedez::pendingPatches() const {
    std::vector<Patch> patches;
    for (std::size_t k = 0; k < 2; ++k) {
        if (!esds[k] || !esds[k + 2])
            continue;
        patches.push_back({esds[k]->mPosition + 8, esds[k + 2]->BodyBytes(), esds[k]->BodyBytes()});
    }
    return patches;
}

bool CZadaDevedez::ReplaceEsds() {
    return patchFile(*outFile);
}

bool CZadaDevedez::patchFile(const fw::FolderItem &target) const {
    const std::vector<Patch> patches = pendingPatches();
    const OrlanLapper::Stream stream = OrlanLapper::FileOpen(target, 1);
    if (!stream)
        return false;
    std::size_t written = 0;
    try {
        // The offsets were found in the input; write only over the very bytes
        // that were read there.
        for (const Patch &patch : patches) {
            stream->SetPosition(static_cast<std::uint64_t>(patch.Offset));
            if (stream->Read(patch.Original.size()) != patch.Original)
                return false;
        }
        for (const Patch &patch : patches) {
            stream->SetPosition(static_cast<std::uint64_t>(patch.Offset));
            ++written;
            stream->Write(patch.Replacement);
        }
        stream->Close();
        return true;
    } catch (const fw::RuntimeException &) {
        // Put back what was written, so a failure leaves the file as it was.
        try {
            for (std::size_t i = 0; i < written; ++i) {
                stream->SetPosition(static_cast<std::uint64_t>(patches[i].Offset));
                stream->Write(patches[i].Original);
            }
        } catch (const fw::RuntimeException &e) {
            OrlanLapper::errorLn(std::string(kRestoreError) + e.what());
        }
        return false;
    }
}

bool CZadaDevedez::copyInput(const std::string &target) const {
    // 64 MiB a piece: a multiple of the page cache's blocks, so every piece
    // is copied whole.
    constexpr std::uint64_t kPiece = 64ull << 20;
    const std::uint64_t length = static_cast<std::uint64_t>(inFile->Length());
    fw::FileRangeCopier copier(inFile->POSIXPath(), target);
    std::uint64_t done = 0;
    while (done < length && !StopRequested()) {
        const std::uint64_t piece = std::min(length - done, kPiece);
        const std::uint64_t copied = copier.Copy(done, done, piece);
        done += copied;
        if (copied < piece)
            break;
    }
    if (done == length || StopRequested())
        return done == length;
    // The system cannot copy between these files: through a buffer.
    try {
        const OrlanLapper::Stream in = OrlanLapper::FileOpen(inFile, 0);
        const OrlanLapper::Stream out = OrlanLapper::FileOpen(fw::FolderItem::FromPath(target), 1);
        if (!in || !out)
            return false;
        fw::MemoryBlock buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, 1u << 20)));
        in->SetPosition(done);
        out->SetPosition(done);
        while (done < length && !StopRequested()) {
            const std::size_t n = in->ReadInto(buffer, 0, buffer.Size());
            if (n == 0)
                return false;
            out->Write(buffer, 0, n);
            done += n;
        }
        out->Close();
    } catch (const fw::RuntimeException &e) {
        OrlanLapper::errorLn(std::string(kOutputError) + " " + e.what());
        return false;
    }
    return done == length;
}

std::int32_t CZadaDevedez::stopped() const {
    OrlanLapper::errorLn(ToolStopped().what());
    return kStoppedResult;
}

bool CZadaDevedez::writePatchedCopy() {
    if (StopRequested())
        return false;
    std::string tempPath;
    try {
        tempPath = OrlanLapper::CreateTempFile(outFile->POSIXPath());
    } catch (const fw::RuntimeException &) {
        return false;
    }
    const OrlanLapper::Item temp = fw::FolderItem::FromPath(tempPath);
    if (!temp)
        return false;

    // The system copies the bytes into the file just reserved (no trip through
    // this process), in pieces, so a stop is seen between two of them; the
    // copy keeps the input's mode bits and the owner must be able to patch it.
    // The reserved file is written as it is, never truncated: truncating
    // makes ext4 flush the whole copy to disk when it is closed.
    namespace fs = std::filesystem;
    std::error_code error;
    bool ok = copyInput(tempPath);
    if (ok) {
        const fs::perms mode = fs::status(inFile->POSIXPath(), error).permissions();
        if (!error)
            fs::permissions(tempPath, mode | fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, error);
        ok = !error && temp->Length() == inFile->Length();
    }
    // A stop during the copy leaves no copy behind.
    ok = ok && !StopRequested();
    if (ok && (esds[0] || esds[1]))
        ok = patchFile(*temp);
    if (ok) {
        fs::rename(tempPath, outFile->POSIXPath(), error);
        ok = !error;
    }
    if (!ok)
        temp->Delete();
    return ok;
}

} // namespace tools

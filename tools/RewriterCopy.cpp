// The atom rewriter's rewriting copy: one recursive pass that copies the
// input's atom tree into the output, leaving out deleted atoms, inserting the
// insert list's atoms, writing rebuilt edit lists, filling the fragment table
// and correcting the size of every container whose content changed. Every
// inserted and dropped byte is reported to the offset fix-up.
#include <algorithm>
#include <bit>

#include "foundation/MVidmori.h"
#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

using tools::PayloadView;
using tools::SameText;

namespace {

// Size of the copy buffer and of the largest single stream read: 2.5 MiB goes out as 1 MiB, 1 MiB
// and 512 KiB.
constexpr std::size_t kCopyChunk = 1u << 20;
// Ranges from this length on are copied in the kernel when the output allows.
constexpr std::uint64_t kKernelCopyFrom = 32u << 10;
// The kernel copies a range fastest when its bytes keep their place within a
// page. A top-level media atom from this size on that would land off its
// input's page alignment gets a "free" atom in front that restores it.
constexpr std::uint64_t kAlignMediaFrom = 1u << 20;

// Names the leaves that are read into memory for patchLeaf. A type handled there but missing here
// would be copied verbatim and never reach it.
bool isPatchedLeaf(const std::string &type) {
    for (const char *candidate : {"tkhd", "trex", "mvhd", "tfhd", "trun"})
        if (SameText(type, candidate))
            return true;
    return false;
}

} // namespace

// Writes size as given, without comparing it with the data: the caller must pass 4 plus the
// lengths of type and data.
void CRADEVuzavur::WriteAtom(fw::BinaryStream &output, std::int64_t size, std::string_view type,
                             std::string_view data) {
    std::string bytes;
    tools::AppendU32(bytes, static_cast<std::uint32_t>(size));
    bytes.append(type);
    bytes.append(data);
    output.Write(bytes);
}

std::int64_t CRADEVuzavur::WriteAtomEx(fw::BinaryStream &output, std::string_view data) {
    const std::uint64_t size = data.size() + 4;
    if (size > 0xFFFFFFFFu)
        throw tools::ToolFailure("A>挿入するatomが大きすぎます。");
    // data already begins with the type, so the type argument stays empty. The 4 added above is
    // the size field itself.
    WriteAtom(output, static_cast<std::int64_t>(size), "", data);
    return static_cast<std::int64_t>(size);
}

void CRADEVuzavur::writeHeader(fw::BinaryStream &output, const std::string &type, std::uint64_t size,
                               std::uint32_t headerLength) {
    std::string bytes;
    // A 16-byte header holds 1 in the 32-bit field and the real size in a 64-bit field after the
    // type. The input's header length is kept even where the size would fit 32 bits, so the
    // payload starts at the same distance from the atom's start.
    tools::AppendU32(bytes, headerLength == 16 ? 1u : static_cast<std::uint32_t>(size));
    bytes += type;
    if (headerLength == 16)
        tools::AppendU64(bytes, size);
    output.Write(bytes);
}

void CRADEVuzavur::copyBytes(fw::BinaryStream &input, fw::BinaryStream &output, std::int64_t from,
                             std::uint64_t count) {
    if (mRangeCopier && count >= kKernelCopyFrom) {
        const std::uint64_t copied =
            mRangeCopier->Copy(static_cast<std::uint64_t>(from), output.Position(), count);
        // The kernel copy does not move the output stream, so its position is stepped past the
        // copied bytes by hand. It may also stop early; from and count then describe the rest,
        // which the loop below copies.
        output.SetPosition(output.Position() + copied);
        from += static_cast<std::int64_t>(copied);
        count -= copied;
    }
    if (mCopyBuffer.Size() < kCopyChunk)
        mCopyBuffer.SetSize(kCopyChunk);
    input.SetPosition(static_cast<std::uint64_t>(from));
    while (count > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyChunk));
        if (input.ReadInto(mCopyBuffer, 0, chunk) != chunk)
            throw tools::ToolFailure(tools::kTruncatedInputMessage);
        output.Write(mCopyBuffer, 0, chunk);
        count -= chunk;
    }
}

std::string CRADEVuzavur::editList(std::uint64_t duration) const {
    // One edit over the whole track from media time 0 at rate 1.0; a
    // duration that needs 64 bits takes the version-1 list.
    const bool wide = duration > 0xFFFFFFFFu;
    std::string elst = "elst";
    tools::AppendU32(elst, wide ? 0x01000000u : 0u);
    tools::AppendU32(elst, 1);
    if (wide) {
        tools::AppendU64(elst, duration);
        tools::AppendU64(elst, 0);
    } else {
        tools::AppendU32(elst, static_cast<std::uint32_t>(duration));
        tools::AppendU32(elst, 0);
    }
    tools::AppendU32(elst, 0x00010000u);
    std::string edts = "edts";
    // The edts size is left to WriteAtomEx. With a 32-bit duration the elst takes 28 bytes, the
    // text returned here 32, and the atom 36 once written; the wide form ends at 44.
    tools::AppendU32(edts, static_cast<std::uint32_t>(elst.size() + 4));
    edts += elst;
    return edts;
}

// Goes by type alone, without the path, so a listed type is dropped at whatever depth the copy
// meets it.
bool CRADEVuzavur::isDeleted(const std::string &type) const {
    for (const std::string &deleted : DeleteItem)
        if (SameText(type, deleted))
            return true;
    return false;
}

std::int64_t CRADEVuzavur::RADEVuzavur_Execute(fw::BinaryStream &input, fw::BinaryStream &output,
                                               std::int64_t length, const std::string &path) {
    // The input must stand at the first byte of the region. The result is the bytes gained minus
    // those lost, negative when the output is shorter.
    return copyRegion(input, output, static_cast<std::int64_t>(input.Position()), length, path,
                      std::max(0, depthOfPath(path)));
}

void CRADEVuzavur::closeOpenAtom(fw::BinaryStream &output, std::int64_t outPos, std::uint64_t extent) {
    // An atom whose size field says "to the end" is no longer last: it gets
    // its real size.
    if (extent > 0xFFFFFFFFu)
        throw tools::ToolFailure("A>サイズ0のatomの後にatomを書き込めません。");
    // The size field lies behind the write position, which is restored afterwards so that the
    // output goes on at its end.
    const std::uint64_t resume = output.Position();
    output.SetPosition(static_cast<std::uint64_t>(outPos));
    output.WriteUInt32(static_cast<std::uint32_t>(extent));
    output.SetPosition(resume);
}

std::int64_t CRADEVuzavur::insertAtoms(fw::BinaryStream &output, const std::string &path, bool last,
                                       std::int64_t at) {
    std::int64_t change = 0;
    for (const AC_TInsertItem &item : InsertItem) {
        if (item.Last != last || !SameText(item.InsertPos, path))
            continue;
        // Matching items go out in list order. They all report the same input position, so what
        // follows it moves by the sum of their sizes.
        const std::int64_t written = WriteAtomEx(output, item.Item);
        change += written;
        DriftPos(at, written);
    }
    return change;
}

void CRADEVuzavur::noteAtom(fw::BinaryStream &output, const tools::AtomHeader &header) {
    const std::string &type = header.Type;
    if (SameText(type, "moof")) {
        NowDuration += DurationCnt;
        AC_TMoofPos entry;
        // This is the position of the atom's first byte because the caller has written nothing of
        // the atom yet. The same holds for dcmdPos.
        entry.Pos = static_cast<std::int64_t>(output.Position());
        entry.Duration = NowDuration;
        Moof.push_back(entry);
        trafCount = 0;
        trunCount = 0;
        DurationTmp = 0;
    } else if (SameText(type, "traf")) {
        // The first traf of a moof gets number 1. copyTrackFragmentHeader stores the number in the
        // moof's entry when the traf belongs to the video track.
        ++trafCount;
    } else if (SameText(type, "dcmd")) {
        if (dcmdPos) {
            Log("A>Warning: dcmd atomが複数あります");
        } else {
            dcmdPos = static_cast<std::int64_t>(output.Position());
            dcmdHeaderLength = header.HeaderLength;
            dcmdSize = header.Size;
        }
    }
}

std::int64_t CRADEVuzavur::copyContainer(fw::BinaryStream &input, fw::BinaryStream &output,
                                         const tools::AtomHeader &header, const std::string &path,
                                         int depth) {
    const std::string &type = header.Type;
    // The header goes out first with the input's size; its position is kept so that the size can
    // be rewritten once the children's change is known.
    const std::int64_t containerOut = static_cast<std::int64_t>(output.Position());
    writeHeader(output, type, header.Size, header.HeaderLength);
    const std::int64_t sub = copyRegion(input, output, header.Start + header.HeaderLength,
                                        static_cast<std::int64_t>(header.PayloadLength()),
                                        path + type + MVidmori::gYen, depth + 1);
    if (sub == 0)
        return 0;
    // The container's size follows what its children gained or lost, in the
    // width its header has.
    const std::int64_t newSize = static_cast<std::int64_t>(header.Size) + sub;
    const std::uint64_t resume = output.Position();
    if (header.HeaderLength == 8) {
        if (newSize < 8 || newSize > 0xFFFFFFFFll)
            throw tools::ToolFailure("A>" + type + " atomのサイズが32ビットに収まりません。");
        output.SetPosition(static_cast<std::uint64_t>(containerOut));
        output.WriteUInt32(static_cast<std::uint32_t>(newSize));
    } else {
        // In a 16-byte header the real size follows the 32-bit field and the type, 8 bytes in.
        output.SetPosition(static_cast<std::uint64_t>(containerOut + 8));
        output.WriteUInt64(static_cast<std::uint64_t>(newSize));
    }
    output.SetPosition(resume);
    return sub;
}

// Walks the atoms of a region in input order; each is dropped, descended into, patched or copied
// verbatim. change sums the bytes gained and lost and goes up to copyContainer for the parent's
// size. Whatever alters it must also be reported through DriftPos at an input position, or the
// stored offsets stop matching the output.
std::int64_t CRADEVuzavur::copyRegion(fw::BinaryStream &input, fw::BinaryStream &output, std::int64_t start,
                                      std::int64_t length, const std::string &path, int depth) {
    const std::int64_t end = start + length;
    std::int64_t change = insertAtoms(output, path, false, start);

    // Worked out before the loop, because a sizes atom can precede the offsets atom or the deleted
    // atom that decides whether it stays.
    const std::vector<std::int64_t> lostAuxInfo = auxInfoToDrop(input, start, end);
    std::optional<std::int64_t> openAtomOut;
    std::uint64_t openAtomExtent = 0;
    std::int64_t pos = start;
    while (pos < end) {
        tools::AtomHeader header;
        const tools::HeaderStatus status = tools::ReadAtomHeader(input, pos, end, header);
        if (status == tools::HeaderStatus::RegionEnd)
            break;
        if (status != tools::HeaderStatus::Ok) {
            // At the top level, an atom that runs past the end means the file is cut off. Deeper
            // down, or with another bad status, the rest of the region is copied as it stands, so
            // its length does not change.
            if (status == tools::HeaderStatus::PastRegion && depth == 0)
                throw tools::ToolFailure(tools::kTruncatedInputMessage);
            Log("A>Warning: atomのサイズが異常です。" + path + " の残り" + std::to_string(end - pos) +
                "バイトをそのままコピーしました。");
            copyBytes(input, output, pos, static_cast<std::uint64_t>(end - pos));
            pos = end;
            break;
        }
        const std::string &type = header.Type;
        const auto size = static_cast<std::int64_t>(header.Size);
        if (isDeleted(type) || std::find(lostAuxInfo.begin(), lostAuxInfo.end(), pos) != lostAuxInfo.end()) {
            // The atom goes with everything in it: one of 120 bytes lowers change by 120 and is
            // reported as -120 at its first input byte.
            change -= size;
            DriftPos(pos, -size);
            pos = header.End();
            continue;
        }
        // Must run before the atom is written, since it records output positions, and before its
        // children are copied: the tfhd and trun handling fills in the Moof entry added here.
        noteAtom(output, header);

        std::uint64_t trackDuration = 0;
        const std::uint64_t payloadLength = header.PayloadLength();
        if (isContainer(type, header.Size, header.HeaderLength, header.ToRegionEnd, depth)) {
            change += copyContainer(input, output, header, path, depth);
        } else if (header.ToRegionEnd) {
            // The padding comes first, so that openAtomOut below is the position of the atom
            // itself and not of the "free" atom.
            change += alignMedia(output, type, pos, header.Size, depth);
            openAtomOut = static_cast<std::int64_t>(output.Position());
            openAtomExtent = header.Size;
            copyBytes(input, output, pos, header.Size);
        } else if (isPatchedLeaf(type) && payloadLength <= kMaxPayloadRead) {
            std::string payload = tools::ReadExactly(input, pos + header.HeaderLength, payloadLength);
            trackDuration = patchLeaf(type, payload);
            // The header repeats the input's size, so patchLeaf may change bytes of the payload
            // but not its length.
            writeHeader(output, type, header.Size, header.HeaderLength);
            output.Write(payload);
        } else {
            change += alignMedia(output, type, pos, header.Size, depth);
            copyBytes(input, output, pos, header.Size);
        }
        pos = header.End();

        // patchLeaf returns a duration for a tkhd and nothing else, so the edit list lands right
        // behind the track header, in the same container. pos has already moved on: the insertion
        // is reported at the start of the next atom.
        if (edtsMode && trackDuration != 0) {
            const std::int64_t written = WriteAtomEx(output, editList(trackDuration));
            change += written;
            DriftPos(pos, written);
        }
    }

    change += insertAtoms(output, path, true, pos);

    if (openAtomOut) {
        // An output position beyond the atom's extent shows that something was written behind it:
        // an atom at 1000 with extent 500 and the output at 1536 gets size 500. At the top level
        // with nothing behind it yet, the atom is remembered in the members for whatever is
        // written after this pass.
        if (static_cast<std::int64_t>(output.Position()) >
            *openAtomOut + static_cast<std::int64_t>(openAtomExtent))
            closeOpenAtom(output, *openAtomOut, openAtomExtent);
        else if (depth == 0) {
            mOpenAtomOut = openAtomOut;
            mOpenAtomExtent = openAtomExtent;
        }
    }
    return change;
}

std::vector<std::int64_t> CRADEVuzavur::auxInfoToDrop(fw::BinaryStream &input, std::int64_t start,
                                                      std::int64_t end) {
    std::vector<std::int64_t> drop;
    // The binary search needs mAuxInfo in ascending order of RegionStart. Without an entry for
    // this region nothing can be lost, and the extra walk over its children is spared.
    const auto first =
        std::lower_bound(mAuxInfo.begin(), mAuxInfo.end(), start,
                         [](const AuxInfoOffsets &a, std::int64_t s) { return a.RegionStart < s; });
    if (first == mAuxInfo.end() || first->RegionStart != start)
        return drop;
    // The region's children that the copy deletes, and its sizes atoms.
    std::vector<std::pair<std::int64_t, std::int64_t>> deleted;
    std::vector<std::pair<std::int64_t, std::optional<std::pair<std::uint32_t, std::uint32_t>>>> sizes;
    for (std::int64_t pos = start; pos < end;) {
        tools::AtomHeader header;
        if (tools::ReadAtomHeader(input, pos, end, header) != tools::HeaderStatus::Ok)
            break;
        if (isDeleted(header.Type)) {
            deleted.emplace_back(header.Start, header.End());
        } else if (SameText(header.Type, "saiz")) {
            // Twelve bytes are enough: version and flags, then the information type and its
            // parameter when flag bit 0 is set. A shorter payload counts as naming no type.
            const std::string head = tools::ReadExactly(input, header.Start + header.HeaderLength,
                                                        std::min<std::uint64_t>(header.PayloadLength(), 12));
            const PayloadView view(head);
            std::optional<std::pair<std::uint32_t, std::uint32_t>> infoType;
            if (view.Has(0, 12) && (view.U32(0) & 0x01) != 0)
                infoType = std::make_pair(view.U32(4), view.U32(8));
            sizes.emplace_back(header.Start, infoType);
        }
        pos = header.End();
    }
    for (auto it = first; it != mAuxInfo.end() && it->RegionStart == start && !deleted.empty(); ++it) {
        // One target inside a deleted atom is enough to lose the whole offsets atom. The ranges
        // are half open: with an atom from 200 to 300 deleted, target 299 is lost and 300 is not.
        const bool lost = std::any_of(it->Targets.begin(), it->Targets.end(), [&](std::int64_t target) {
            return std::any_of(deleted.begin(), deleted.end(), [&](const auto &range) {
                return target >= range.first && target < range.second;
            });
        });
        if (!lost)
            continue;
        // The sizes of the same information go with their offsets; a lone
        // sizes atom is their partner whatever type it names.
        drop.push_back(it->AtomStart);
        // Two atoms that name no type match as well, since empty optionals compare equal. A
        // position may be added twice, which does no harm because copyRegion just searches the
        // list.
        for (const auto &[at, infoType] : sizes)
            if (sizes.size() == 1 || infoType == it->InfoType)
                drop.push_back(at);
    }
    if (!drop.empty() && !mAuxInfoDropLogged) {
        Log("A>Warning: 補助情報のデータが削除されたため、それを指すsaioとsaizも削除しました。");
        mAuxInfoDropLogged = true;
    }
    return drop;
}

std::int64_t CRADEVuzavur::alignMedia(fw::BinaryStream &output, const std::string &type, std::int64_t start,
                                      std::uint64_t size, int depth) {
    // Only the media of a movie that is not fragmented: padding between a
    // movie fragment and its media would be one atom per fragment.
    if (!mRangeCopier || depth != 0 || size < kAlignMediaFrom || !SameText(type, "mdat") || mSawFragment)
        return 0;
    const std::uint64_t at = output.Position();
    const std::uint64_t pad =
        fw::FileRangeCopier::LineUpPadding(static_cast<std::uint64_t>(start), at, size, 8);
    if (pad == 0)
        return 0;
    // Never at the price of a 32-bit offset into the media that would no
    // longer fit.
    const bool narrowOffsets = std::any_of(DriftTable.begin(), DriftTable.end(),
                                           [](const AC_TDriftTable &table) { return !table.Wide; });
    if (narrowOffsets && at + pad + size > 0xFFFFFFFFu)
        return 0;
    // pad is the size of the whole "free" atom with its 8-byte header: a pad of 3000 is written
    // with 2992 zero bytes.
    WriteAtom(output, static_cast<std::int64_t>(pad), "free", std::string(pad - 8, '\0'));
    // Reported at the media atom's own input position, so that offsets into the media move along
    // with it.
    DriftPos(start, static_cast<std::int64_t>(pad));
    return static_cast<std::int64_t>(pad);
}

// Returns the duration for a track's edit list, or 0 when there is to be none. For the other types
// it updates the state of the fragment copy, which depends on file order: trex sets the defaults a
// tfhd starts from, and the tfhd sets those used by the trun atoms after it.
std::uint64_t CRADEVuzavur::patchLeaf(const std::string &type, std::string &payload) {
    const PayloadView view(payload);
    const bool version1 = view.Has(0, 1) && view.U8(0) == 1;
    if (SameText(type, "tkhd")) {
        // A track whose width, height and volume words are all 0 gets no
        // edit list.
        const std::uint64_t shift = version1 ? 12 : 0;
        // Version 1 stores creation time, modification time and duration in 8 bytes instead of 4,
        // which moves the later fields by the 12 in shift.
        if (!view.Has(78 + shift, 4))
            return 0;
        if (view.U32(74 + shift) == 0 && view.U32(78 + shift) == 0 && view.U16(36 + shift) == 0)
            return 0;
        // A duration of all ones means "unknown" (fragmented movies write it);
        // an edit list of that length is one readers refuse.
        const std::uint64_t duration = version1 ? view.U64(28) : view.U32(20);
        const std::uint64_t unknown = version1 ? ~std::uint64_t{0} : 0xFFFFFFFFu;
        return duration == unknown ? 0 : duration;
    }
    if (SameText(type, "trex")) {
        if (view.Has(20, 4) && static_cast<std::int32_t>(view.U32(4)) == VideoTrkID) {
            // Byte 20 starts the default sample flags and byte 12 the default duration. The B
            // values keep them for the whole run, while a tfhd may replace the working pair for
            // its fragment.
            BdefSmplFlg = defSmplFlg = static_cast<std::int32_t>(view.U32(20));
            BdefDuration = view.U32(12);
        }
    } else if (SameText(type, "mvhd")) {
        // A 64-bit duration beyond the counter's range is held at 0xFFFFFFFF instead of being cut
        // to its low 32 bits.
        if (!version1 && view.Has(16, 4))
            DurationCnt = view.U32(16);
        else if (version1 && view.Has(24, 8))
            DurationCnt = static_cast<std::uint32_t>(std::min<std::uint64_t>(view.U64(24), 0xFFFFFFFFu));
    } else if (SameText(type, "tfhd")) {
        copyTrackFragmentHeader(payload);
    } else if (SameText(type, "trun")) {
        copyTrackRun(payload);
    }
    return 0;
}

void CRADEVuzavur::copyTrackFragmentHeader(std::string &payload) {
    const PayloadView view(payload);
    if (!view.Has(4, 4))
        return;
    const std::uint16_t flags = view.U16(2);
    const bool isVideo = static_cast<std::int32_t>(view.U32(4)) == VideoTrkID;
    // With flag 0x01 the base data offset fills bytes 8 to 15; this clears its lower half. It
    // comes before the test for video, so it applies to the other tracks too.
    if (A5504T && (flags & 0x01) && view.Has(12, 4))
        tools::StoreU32(payload, 12, 0);
    if (!isVideo)
        return;
    if (!Moof.empty())
        Moof.back().traf_num = trafCount;
    // Starting from the trex defaults keeps the values of an earlier fragment header from carrying
    // over.
    defSmplFlg = BdefSmplFlg;
    defDuration = BdefDuration;
    // p steps over the optional fields in their fixed order, so a field that is present moves it
    // even when its value is not used. With flags 0x29 the default duration is at 16 and the
    // default sample flags at 20.
    std::uint64_t p = 8;
    if (flags & 0x01)
        p += 8;
    if (flags & 0x02)
        p += 4;
    if (flags & 0x08) {
        if (view.Has(p, 4))
            defDuration = view.U32(p);
        p += 4;
    }
    if (flags & 0x10)
        p += 4;
    if ((flags & 0x20) && view.Has(p, 4))
        defSmplFlg = static_cast<std::int32_t>(view.U32(p));
}

void CRADEVuzavur::copyTrackRun(std::string_view payload) {
    const PayloadView view(payload);
    ++trunCount;
    if (!view.Has(4, 4))
        return;
    const std::uint16_t flags = view.U16(2);
    // Records follow the version word, the sample count and, if flagged, the data offset and the
    // first sample's flags. Each bit from 0x100 to 0x800 adds 4 bytes to a record: flags 0x701
    // give a start of 12, records of 12 bytes and, in flagsAt, sample flags 8 bytes in.
    const std::uint64_t recordsStart = 8 + ((flags & 0x01) ? 4 : 0) + ((flags & 0x04) ? 4 : 0);
    const std::uint64_t recordSize =
        4 * static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(flags & 0xF00)));
    // Only the samples whose records lie inside the payload are looked at.
    std::uint64_t samples = view.U32(4);
    // With flags 0x701 a 48-byte payload has room for (48 - 12) / 12 = 3 records, however many it
    // states. A record size of 0 needs no limit, because then neither loop below runs.
    if (recordSize != 0)
        samples =
            std::min(samples, view.Size() >= recordsStart ? (view.Size() - recordsStart) / recordSize : 0);
    const std::uint64_t flagsAt = ((flags & 0x100) ? 4 : 0) + ((flags & 0x200) ? 4 : 0);

    std::uint64_t sync = 0;
    // A smpl_num of 0 means that no sync sample has been found in this fragment yet; later runs
    // leave a filled entry alone.
    if (!Moof.empty() && Moof.back().smpl_num == 0) {
        if (flags & 0x400) {
            // Bit 0x10000 marks a sample that is not a sync sample. The loop does not stop at a
            // hit, so sync ends as the one-based number of the last sync sample in the run, or 0
            // without one.
            for (std::uint64_t s = 0; s < samples; ++s)
                if ((view.U32(recordsStart + s * recordSize + flagsAt) & 0x10000) == 0)
                    sync = s + 1;
        } else if ((defSmplFlg & 0x10000) == 0) {
            sync = 1;
        }
        if (sync != 0) {
            AC_TMoofPos &entry = Moof.back();
            entry.trun_num = trunCount;
            entry.smpl_num = static_cast<std::int32_t>(std::min<std::uint64_t>(sync, 0x7FFFFFFF));
            // DurationTmp holds the sample times of earlier runs in this fragment that had no sync
            // sample; they come before the one just found.
            entry.Duration += DurationTmp;
            DurationTmp = 0;
        }
    }
    if (flags & 0x100) {
        for (std::uint64_t s = 0; s < samples; ++s) {
            const std::uint32_t duration = view.U32(recordsStart + s * recordSize);
            // With sync = 3, samples 1 and 2 count towards the entry and the rest towards
            // DurationTmp; with sync = 0 all go to DurationTmp. sync is above 0 only if Moof has
            // an entry, so back() is never called on an empty list.
            if (s + 1 < sync)
                Moof.back().Duration += duration;
            else
                DurationTmp += duration;
        }
    }
}

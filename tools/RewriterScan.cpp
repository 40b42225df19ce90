// The atom rewriter's input scan: one walk over the input's atom tree that
// finds the video and audio tracks and their facts, the creation time and the
// moov size, and records every stored file offset for the fix-up.
#include <algorithm>
#include <limits>

#include "foundation/MVidmori.h"
#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

using tools::PayloadView;
using tools::SameText;

namespace {

// Leaves whose fields the scan reads from a fixed prefix: at most this much
// is read of them.
constexpr std::uint64_t kHeaderPrefix = 128;

bool isOneOf(const std::string &type, std::initializer_list<const char *> types) {
    for (const char *candidate : types)
        if (SameText(type, candidate))
            return true;
    return false;
}

} // namespace

bool CRADEVuzavur::isContainer(const std::string &type, std::uint64_t size, std::uint32_t headerLength,
                               bool toRegionEnd, int depth) const {
    // An atom that runs to the region's end is copied as it stands; a
    // container too small to hold a child header is a leaf.
    if (toRegionEnd || depth >= kMaxDepth || size < headerLength + 8u)
        return false;
    for (const std::string &container : MVidmori::ContainItem)
        if (SameText(type, container))
            return true;
    return false;
}

int CRADEVuzavur::depthOfPath(const std::string &path) {
    return static_cast<int>(std::count(path.begin(), path.end(), MVidmori::gYen.front())) - 1;
}

void CRADEVuzavur::RADEVuzavur_ScanFile(fw::BinaryStream &input, std::int64_t length, const std::string &,
                                        const std::string &path) {
    scanLevel(input, static_cast<std::int64_t>(input.Position()), length, path,
              std::max(0, depthOfPath(path)));
}

void CRADEVuzavur::scanLevel(fw::BinaryStream &input, std::int64_t start, std::int64_t length,
                             const std::string &path, int depth) {
    const std::int64_t end = start + length;
    std::int64_t pos = start;
    for (;;) {
        tools::AtomHeader header;
        const tools::HeaderStatus status = tools::ReadAtomHeader(input, pos, end, header);
        if (status == tools::HeaderStatus::PastRegion && depth == 0)
            mTruncated = true;
        if (status != tools::HeaderStatus::Ok)
            return;
        const std::string &type = header.Type;
        if (SameText(type, "moov")) {
            NowTrkID = 0;
            moovSize = static_cast<std::uint32_t>(header.Size);
            if (depth == 0)
                mSawMoov = true;
        }
        if (SameText(type, "moof")) {
            mSawFragment = true;
            mMoofStart = header.Start;
            mTrafInMoof = 0;
        } else if (SameText(type, "traf")) {
            ++mTrafInMoof;
        }
        const std::int64_t payloadStart = header.Start + header.HeaderLength;
        const std::uint64_t payloadLength = header.PayloadLength();
        if (isContainer(type, header.Size, header.HeaderLength, header.ToRegionEnd, depth)) {
            scanLevel(input, payloadStart, static_cast<std::int64_t>(payloadLength),
                      path + type + MVidmori::gYen, depth + 1);
        } else if (isOneOf(type, {"mvhd", "tkhd", "mdhd", "tfhd", "trun"})) {
            std::string payload =
                tools::ReadExactly(input, payloadStart, std::min(payloadLength, kHeaderPrefix));
            scanLeaf(type, payload, payloadStart);
        } else if (isOneOf(type, {"stco", "co64", "tfra"})) {
            // Only the table's head is read: the fix-up streams over its
            // entries in the output.
            if (payloadLength > kMaxPayloadRead)
                mOversized = true;
            else
                scanOffsetTable(
                    type, tools::ReadExactly(input, payloadStart, std::min<std::uint64_t>(payloadLength, 16)),
                    payloadStart, payloadLength);
        } else if (SameText(type, "saio")) {
            // In a track fragment the offsets are few (one per run) and count
            // from the fragment's base; elsewhere they are a table of file
            // positions, of which only the head is read.
            const bool inTrackFragment =
                path.size() >= 5 && SameText(std::string_view(path).substr(path.size() - 5, 4), "traf");
            if (inTrackFragment && payloadLength > kMaxPayloadRead) {
                mOversized = true;
            } else {
                std::string payload = tools::ReadExactly(
                    input, payloadStart,
                    inTrackFragment ? payloadLength : std::min<std::uint64_t>(payloadLength, 16));
                scanAuxInfoOffsets(payload, payloadStart, payloadLength, header.Start, start,
                                   inTrackFragment);
            }
        } else if (isOneOf(type, {"stts", "stsd"})) {
            // The facts of a table too large to read are merely missed.
            if (payloadLength <= kMaxPayloadRead) {
                std::string payload = tools::ReadExactly(input, payloadStart, payloadLength);
                scanLeaf(type, payload, payloadStart);
            }
        }
        pos = header.End();
    }
}

void CRADEVuzavur::scanLeaf(const std::string &type, std::string &payload, std::int64_t payloadStart) {
    const PayloadView view(payload);
    const bool version1 = view.Has(0, 1) && view.U8(0) == 1;
    if (SameText(type, "mvhd")) {
        if (!version1 && view.Has(4, 4))
            creationTime = view.U32(4);
        else if (version1 && view.Has(4, 8) && view.U64(4) <= 0xFFFFFFFFu)
            creationTime = static_cast<std::uint32_t>(view.U64(4));
    } else if (SameText(type, "tkhd")) {
        // Version 1 has 64-bit times: everything after them sits further on.
        const std::uint64_t idAt = version1 ? 20 : 12;
        const std::uint64_t shift = version1 ? 12 : 0;
        NowTrkID = view.Has(idAt, 4) ? static_cast<std::int32_t>(view.U32(idAt)) : 0;
        if (!view.Has(78 + shift, 4))
            return;
        // The 32-bit words at 74 and 78 are taken as width and height as they
        // stand (the last matrix half and the integer width, the fraction of
        // the width and the integer height).
        const std::uint32_t width = view.U32(74 + shift);
        const std::uint32_t height = view.U32(78 + shift);
        const std::uint16_t volume = view.U16(36 + shift);
        if (width != 0 && height != 0) {
            if (VideoTrkID != 0)
                Log("A>Warning: VideoTrackが複数あります");
            VideoTrkID = NowTrkID;
            vidw = static_cast<std::int32_t>(width);
            vidh = static_cast<std::int32_t>(height);
        }
        if (volume != 0) {
            if (AudioTrkID != 0)
                Log("A>Warning: AudioTrackが複数あります");
            AudioTrkID = NowTrkID;
        }
    } else if (SameText(type, "mdhd")) {
        if (NowTrkID == 0) {
            Log("A>Warning>mdhd:TrackIDが異常です");
        } else if (VideoTrkID == NowTrkID) {
            const std::uint64_t scaleAt = version1 ? 20 : 12;
            if (view.Has(scaleAt, 4))
                VideoTScale = static_cast<std::int32_t>(view.U32(scaleAt));
        }
    } else if (SameText(type, "stts")) {
        if (NowTrkID != VideoTrkID || !view.Has(4, 4))
            return;
        const std::uint64_t entries = std::min<std::uint64_t>(view.U32(4), (view.Size() - 8) / 8);
        std::uint64_t total = 0;
        std::uint32_t samples = 0;
        for (std::uint64_t i = 1; i <= entries; ++i) {
            const std::uint32_t count = view.U32(8 * i);
            total += static_cast<std::uint64_t>(count) * view.U32(8 * i + 4);
            samples += count;
        }
        if (samples == 0)
            return;
        const std::int64_t mean = static_cast<std::int64_t>(total) / static_cast<std::int64_t>(samples);
        if (mean > 0)
            vidr = static_cast<double>(VideoTScale) / static_cast<double>(mean);
    } else if (SameText(type, "stsd")) {
        if (NowTrkID == VideoTrkID || NowTrkID == AudioTrkID)
            scanSampleDescription(payload);
    } else if (SameText(type, "tfhd")) {
        mFragmentBase = -1;
        if (!view.Has(0, 4))
            return;
        const std::uint32_t flags = view.U32(0) & 0xFFFFFFu;
        if ((flags & 0x01) == 0) {
            // No base data offset: the runs count from the start of the movie
            // fragment (said so, or this is its first track fragment).
            baseOffset = 0;
            if ((flags & 0x020000) != 0 || mTrafInMoof == 1)
                mFragmentBase = mMoofStart;
            return;
        }
        if (A5504T) {
            if (view.Has(12, 4))
                baseOffset = view.U32(12);
        } else {
            // The base data offset is a 64-bit file position.
            if (view.Has(8, 8) && view.U64(8) != 0)
                AddDriftPos(payload, 8, payloadStart, true);
            baseOffset = 0;
            if (view.Has(8, 8) &&
                view.U64(8) <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                mFragmentBase = static_cast<std::int64_t>(view.U64(8));
        }
    } else if (SameText(type, "trun")) {
        if (!view.Has(8, 4) || (view.U16(2) & 0x01) == 0)
            return;
        if (baseOffset != 0) {
            // The run's data offset made absolute: the fix-up then moves it as
            // a file position (the copy clears the base offset under A5504T).
            tools::StoreU32(payload, 8, view.U32(8) + baseOffset);
            AddDriftPos(payload, 8, payloadStart);
            DriftItem.back().Adjusted = true;
            return;
        }
        // Otherwise it is a distance from the fragment's base: it changes
        // when the bytes between the base and the samples grow or shrink
        // (an atom inserted into or dropped from the track fragment).
        if (mFragmentBase < 0)
            return;
        AddDriftPos(payload, 8, payloadStart);
        DriftItem.back().Origin = mFragmentBase;
    }
}

void CRADEVuzavur::scanOffsetTable(const std::string &type, std::string_view prefix,
                                   std::int64_t payloadStart, std::uint64_t payloadLength) {
    const PayloadView view(prefix);
    if (SameText(type, "tfra")) {
        if (!view.Has(12, 4))
            return;
        const bool version1 = view.U8(0) == 1;
        const std::uint32_t lengths = view.U32(8);
        const std::uint64_t numbers = ((lengths >> 4) & 3) + ((lengths >> 2) & 3) + (lengths & 3) + 3;
        const std::uint64_t entrySize = (version1 ? 16 : 8) + numbers;
        const std::uint64_t entries = std::min<std::uint64_t>(view.U32(12), (payloadLength - 16) / entrySize);
        AddDriftTable(payloadStart + 16 + (version1 ? 8 : 4), entries, entrySize, version1);
        return;
    }
    if (!view.Has(4, 4))
        return;
    const std::uint64_t width = SameText(type, "co64") ? 8 : 4;
    const std::uint64_t entries = std::min<std::uint64_t>(view.U32(4), (payloadLength - 8) / width);
    AddDriftTable(payloadStart + 8, entries, width, width == 8);
}

void CRADEVuzavur::scanAuxInfoOffsets(std::string &payload, std::int64_t payloadStart,
                                      std::uint64_t payloadLength, std::int64_t atomStart,
                                      std::int64_t regionStart, bool inTrackFragment) {
    const PayloadView view(payload);
    if (!view.Has(0, 4))
        return;
    // Version 1 has 64-bit offsets; flag 0x01 names the information's type.
    const bool wide = view.U8(0) != 0;
    AuxInfoOffsets record;
    record.RegionStart = regionStart;
    record.AtomStart = atomStart;
    std::uint64_t countAt = 4;
    if ((view.U32(0) & 0x01) != 0) {
        if (!view.Has(4, 8))
            return;
        record.InfoType = std::make_pair(view.U32(4), view.U32(8));
        countAt = 12;
    }
    if (!view.Has(countAt, 4))
        return;
    const std::uint64_t width = wide ? 8 : 4;
    const std::uint64_t first = countAt + 4;
    const std::uint64_t count = std::min<std::uint64_t>(
        view.U32(countAt), payloadLength > first ? (payloadLength - first) / width : 0);
    if (!inTrackFragment) {
        AddDriftTable(payloadStart + static_cast<std::int64_t>(first), count, width, wide);
        return;
    }
    // Like a run's data offset: made absolute when the copy clears the base,
    // else a distance from the fragment's base (none when that is unknown).
    for (std::uint64_t i = 0; i < count && view.Has(first + i * width, width); ++i) {
        const auto at = static_cast<std::int32_t>(first + i * width);
        const std::uint64_t value =
            wide ? view.U64(static_cast<std::uint64_t>(at)) : view.U32(static_cast<std::uint64_t>(at));
        if (baseOffset != 0) {
            const std::uint64_t absolute =
                wide ? value + baseOffset : static_cast<std::uint32_t>(value + baseOffset);
            if (wide)
                tools::StoreU64(payload, static_cast<std::uint64_t>(at), absolute);
            else
                tools::StoreU32(payload, static_cast<std::uint64_t>(at),
                                static_cast<std::uint32_t>(absolute));
            AddDriftPos(payload, at, payloadStart, wide);
            DriftItem.back().Adjusted = true;
            record.Targets.push_back(static_cast<std::int64_t>(std::min<std::uint64_t>(
                absolute, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))));
        } else if (mFragmentBase >= 0) {
            AddDriftPos(payload, at, payloadStart, wide);
            DriftItem.back().Origin = mFragmentBase;
            const std::int64_t distance = wide ? static_cast<std::int64_t>(value)
                                               : static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
            record.Targets.push_back(distance > std::numeric_limits<std::int64_t>::max() - mFragmentBase
                                         ? std::numeric_limits<std::int64_t>::max()
                                         : mFragmentBase + distance);
        }
    }
    if (!record.Targets.empty())
        mAuxInfo.push_back(std::move(record));
}

void CRADEVuzavur::scanSampleDescription(std::string_view payload) {
    const PayloadView view(payload);
    std::uint64_t searchFrom = 94;
    if (NowTrkID == AudioTrkID) {
        if (view.Has(40, 2)) {
            audr = view.U16(40);
            audch = view.U16(32);
        }
        searchFrom = 44;
    }
    // The last "esds" in the sample entry wins.
    std::uint64_t esds = 0;
    for (std::uint64_t p = searchFrom; view.Has(p, 4); ++p)
        if (view.Bytes(p, 4) == "esds")
            esds = p;
    if (esds == 0)
        return;
    std::uint64_t p = esds + 8;
    while (view.Has(p, 1)) {
        const std::uint8_t tag = view.U8(p);
        if (tag == 3) {
            ++p;
            if (view.Has(p, 1) && view.U8(p) == 0x80)
                p += 3;
            p += 4;
        } else if (tag == 4) {
            ++p;
            if (view.Has(p, 1) && view.U8(p) == 0x80)
                p += 3;
            if (!view.Has(p + 6, 8))
                return;
            const auto maximum = static_cast<std::int32_t>(view.U32(p + 6));
            const auto average = static_cast<std::int32_t>(view.U32(p + 10));
            if (NowTrkID == VideoTrkID) {
                muxvb1 = maximum;
                muxvb2 = average;
                mVideoRateKnown = true;
            } else {
                muxab1 = maximum;
                muxab2 = average;
                mAudioRateKnown = true;
            }
            return;
        } else {
            return;
        }
    }
}

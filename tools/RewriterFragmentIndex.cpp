// The fragment index the atom rewriter appends when its profile asks for one:
// an mfra holding one tfra for the video track, with an entry per movie
// fragment the copy wrote, and an mfro giving the mfra's size.
#include <algorithm>

#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

namespace {

// Bytes needed for a fragment, run or sample number: one unless it is larger.
std::uint32_t numberWidth(std::uint32_t largest) {
    return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : 4;
}

void appendNumber(std::string &bytes, std::uint32_t value, std::uint32_t width) {
    for (int shift = static_cast<int>(width - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t lengthCode(std::uint32_t width) {
    return width == 1 ? 0 : width == 2 ? 1 : 3;
}

} // namespace

std::string CRADEVuzavur::FragmentIndex(std::int32_t mode) const {
    struct Numbers {
        std::uint32_t traf, trun, sample;
    };
    std::vector<Numbers> numbers;
    Numbers largest{1, 1, 1};
    bool wideOffsets = false;
    for (const AC_TMoofPos &entry : Moof) {
        Numbers n{1, 1, 1};
        if (mode != 2 && entry.traf_num != 0 && !(entry.trun_num == 0 && entry.smpl_num == 0))
            n = {static_cast<std::uint32_t>(entry.traf_num), static_cast<std::uint32_t>(entry.trun_num),
                 static_cast<std::uint32_t>(entry.smpl_num)};
        largest = {std::max(largest.traf, n.traf), std::max(largest.trun, n.trun),
                   std::max(largest.sample, n.sample)};
        wideOffsets = wideOffsets || entry.Pos > 0xFFFFFFFFll;
        numbers.push_back(n);
    }
    // One-byte numbers and 32-bit times and offsets unless a value needs more.
    const std::uint32_t trafWidth = numberWidth(largest.traf);
    const std::uint32_t trunWidth = numberWidth(largest.trun);
    const std::uint32_t sampleWidth = numberWidth(largest.sample);

    std::string tfra;
    tools::AppendU32(tfra, wideOffsets ? 0x01000000u : 0u);
    tools::AppendU32(tfra, static_cast<std::uint32_t>(VideoTrkID));
    tools::AppendU32(tfra,
                     (lengthCode(trafWidth) << 4) | (lengthCode(trunWidth) << 2) | lengthCode(sampleWidth));
    tools::AppendU32(tfra, static_cast<std::uint32_t>(Moof.size()));
    for (std::size_t i = 0; i < Moof.size(); ++i) {
        if (wideOffsets) {
            tools::AppendU64(tfra, Moof[i].Duration);
            tools::AppendU64(tfra, static_cast<std::uint64_t>(Moof[i].Pos));
        } else {
            tools::AppendU32(tfra, Moof[i].Duration);
            tools::AppendU32(tfra, static_cast<std::uint32_t>(Moof[i].Pos));
        }
        appendNumber(tfra, numbers[i].traf, trafWidth);
        appendNumber(tfra, numbers[i].trun, trunWidth);
        appendNumber(tfra, numbers[i].sample, sampleWidth);
    }
    const std::uint64_t mfraSize = 8 + (8 + tfra.size()) + 16;
    if (mfraSize > 0xFFFFFFFFu)
        throw tools::ToolFailure("A>mfra atomが大きすぎます。");

    std::string index;
    tools::AppendU32(index, static_cast<std::uint32_t>(mfraSize));
    index += "mfra";
    tools::AppendU32(index, static_cast<std::uint32_t>(8 + tfra.size()));
    index += "tfra";
    index += tfra;
    tools::AppendU32(index, 16);
    index += "mfro";
    tools::AppendU32(index, 0);
    tools::AppendU32(index, static_cast<std::uint32_t>(mfraSize));
    return index;
}

void CRADEVuzavur::Build_mfra(fw::BinaryStream &output, std::int32_t mode) {
    if (Moof.empty() || VideoTrkID == 0)
        return;
    output.Write(FragmentIndex(mode));
}

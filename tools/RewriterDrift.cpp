// The atom rewriter's offset fix-up. The scan records every stored file offset
// of the input; the copy reports every inserted and dropped byte at its input
// position; after the copy every recorded field is written into the output at
// its moved place, holding its moved value.
//
// An input byte at position X lands in the output at X plus the byte counts
// of all reports made at positions up to and including X. The reports are
// collected and applied once (sorted, with running sums), which gives the same
// sums as applying each report to every record in turn.
//
// Offset tables are not held: each is read back from the output in large
// slices, corrected there and written over itself, so the fix-up costs about
// one pass over the tables' bytes and no memory per entry.
#include <algorithm>
#include <cstring>
#include <limits>

#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

namespace {

// The slice of a table read, corrected and written back at once.
constexpr std::uint64_t kTableSlice = 1u << 20;
// Corrected single fields that follow one another are written together up to
// this length.
constexpr std::size_t kRunLimit = 1u << 20;

constexpr std::int64_t kFarthest = std::numeric_limits<std::int64_t>::max();

std::int64_t asPosition(std::uint64_t value) {
    return value > static_cast<std::uint64_t>(kFarthest) ? kFarthest : static_cast<std::int64_t>(value);
}

std::uint64_t loadBE(const std::uint8_t *bytes, bool wide) {
    if (wide) {
        std::uint64_t value;
        std::memcpy(&value, bytes, 8);
        return __builtin_bswap64(value);
    }
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return __builtin_bswap32(value);
}

void storeBE(std::uint8_t *bytes, std::uint64_t value, bool wide) {
    if (wide) {
        const std::uint64_t big = __builtin_bswap64(value);
        std::memcpy(bytes, &big, 8);
    } else {
        const std::uint32_t big = __builtin_bswap32(static_cast<std::uint32_t>(value));
        std::memcpy(bytes, &big, 4);
    }
}

// A field that counts from a base: a signed distance of its width.
std::int64_t signedDistance(const AC_TDriftItem &item) {
    return item.Wide ? static_cast<std::int64_t>(item.Ptr)
                     : static_cast<std::int32_t>(static_cast<std::uint32_t>(item.Ptr));
}

[[noreturn]] void throwOutside() {
    throw tools::ToolFailure("A>ファイルオフセットの位置が出力ファイルの外にあります。");
}

[[noreturn]] void throwTooWide(std::uint64_t width) {
    throw tools::ToolFailure("A>ファイルオフセットが" + std::to_string(width * 8) + "ビットに収まりません。");
}

} // namespace

void CRADEVuzavur::AddDriftPos(std::string_view payload, std::int32_t offset, std::int64_t payloadStart,
                               bool wide) {
    const tools::PayloadView view(payload);
    AC_TDriftItem item;
    item.Pos = payloadStart + offset;
    item.Ptr =
        wide ? view.U64(static_cast<std::uint64_t>(offset)) : view.U32(static_cast<std::uint64_t>(offset));
    item.Wide = wide;
    DriftItem.push_back(item);
    mDriftSettled = false;
}

void CRADEVuzavur::AddDriftTable(std::int64_t pos, std::uint64_t count, std::uint64_t stride, bool wide) {
    if (count == 0)
        return;
    AC_TDriftTable table;
    table.Pos = pos;
    table.Count = count;
    table.Stride = stride;
    table.Wide = wide;
    DriftTable.push_back(table);
    mDriftSettled = false;
}

void CRADEVuzavur::DriftPos(std::int64_t at, std::int64_t delta) {
    if (delta == 0)
        return;
    mReports.push_back({at, delta});
    mDriftSettled = false;
}

std::int64_t CRADEVuzavur::driftAt(std::int64_t position) const {
    const auto after = std::upper_bound(mSteps.begin(), mSteps.end(), position,
                                        [](std::int64_t p, const DriftStep &s) { return p < s.At; });
    return after == mSteps.begin() ? 0 : std::prev(after)->Sum;
}

bool CRADEVuzavur::droppedAt(std::int64_t position) const {
    const auto after = std::upper_bound(mDrops.begin(), mDrops.end(), position,
                                        [](std::int64_t p, const auto &d) { return p < d.first; });
    return after != mDrops.begin() && position < std::prev(after)->second;
}

void CRADEVuzavur::SettleDrift() {
    if (mDriftSettled)
        return;
    std::vector<DriftReport> reports = mReports;
    std::stable_sort(reports.begin(), reports.end(),
                     [](const DriftReport &a, const DriftReport &b) { return a.At < b.At; });
    mSteps.clear();
    std::int64_t sum = 0;
    for (const DriftReport &report : reports)
        mSteps.push_back({report.At, sum += report.Delta});

    mDrops.clear();
    for (const DriftReport &report : reports)
        if (report.Delta < 0)
            mDrops.emplace_back(report.At, report.At - report.Delta);
    for (std::size_t i = 1; i < mDrops.size(); ++i)
        mDrops[i].second = std::max(mDrops[i].second, mDrops[i - 1].second);

    for (AC_TDriftItem &item : DriftItem) {
        item.PosDrift = driftAt(item.Pos);
        item.Dead = droppedAt(item.Pos);
        if (item.Origin >= 0) {
            // A distance from a base: it changes by how much more its target
            // moved than the base did.
            const __int128 target = static_cast<__int128>(item.Origin) + signedDistance(item);
            item.PtrDrift = driftAt(target > kFarthest ? kFarthest : static_cast<std::int64_t>(target)) -
                            driftAt(item.Origin);
            continue;
        }
        item.PtrDrift = driftAt(asPosition(item.Ptr));
    }
    // A table lies inside one atom, and reports fall on atom boundaries only:
    // the whole table moves alike.
    for (AC_TDriftTable &table : DriftTable) {
        table.PosDrift = driftAt(table.Pos);
        table.Dead = droppedAt(table.Pos);
    }
    mDriftSettled = true;
}

std::uint64_t CRADEVuzavur::movedPointer(const AC_TDriftItem &item) const {
    const std::uint64_t width = item.Wide ? 8 : 4;
    const bool isDistance = item.Origin >= 0;
    const __int128 stored = isDistance ? signedDistance(item) : static_cast<__int128>(item.Ptr);
    const __int128 value = stored + item.PtrDrift;
    const __int128 lowest = !isDistance ? 0
                            : item.Wide ? std::numeric_limits<std::int64_t>::min()
                                        : std::numeric_limits<std::int32_t>::min();
    const __int128 limit = isDistance  ? (item.Wide ? std::numeric_limits<std::int64_t>::max()
                                                    : std::numeric_limits<std::int32_t>::max())
                           : item.Wide ? static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())
                                       : static_cast<__int128>(0xFFFFFFFFu);
    if (value < lowest || value > limit)
        throwTooWide(width);
    return static_cast<std::uint64_t>(value);
}

void CRADEVuzavur::fixTable(fw::BinaryStream &output, const AC_TDriftTable &table,
                            std::uint64_t outputLength) {
    const std::uint64_t width = table.Wide ? 8 : 4;
    const __int128 limit = table.Wide ? static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())
                                      : static_cast<__int128>(0xFFFFFFFFu);
    const std::int64_t start = table.Pos + table.PosDrift;
    // The drift of the last value looked up holds over [low, high): offsets
    // mostly ascend, so most entries need no search.
    std::int64_t low = 1, high = 0, drift = 0;
    const std::uint64_t perSlice = std::max<std::uint64_t>(1, (kTableSlice - width) / table.Stride + 1);
    const auto sliceBytes = static_cast<std::size_t>((perSlice - 1) * table.Stride + width);
    if (mCopyBuffer.Size() < sliceBytes)
        mCopyBuffer.SetSize(sliceBytes);
    std::uint8_t *const bytes = mCopyBuffer.Data();

    for (std::uint64_t first = 0; first < table.Count;) {
        const std::uint64_t count = std::min(perSlice, table.Count - first);
        const std::int64_t at = start + static_cast<std::int64_t>(first * table.Stride);
        const std::uint64_t span = (count - 1) * table.Stride + width;
        if (at < 0 || static_cast<std::uint64_t>(at) + span > outputLength)
            throwOutside();
        output.SetPosition(static_cast<std::uint64_t>(at));
        if (output.ReadInto(mCopyBuffer, 0, static_cast<std::size_t>(span)) != span)
            throwOutside();
        bool changed = false;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint8_t *field = bytes + i * table.Stride;
            const std::uint64_t value = loadBE(field, table.Wide);
            const std::int64_t target = asPosition(value);
            if (target < low || target >= high) {
                const auto after =
                    std::upper_bound(mSteps.begin(), mSteps.end(), target,
                                     [](std::int64_t p, const DriftStep &s) { return p < s.At; });
                drift = after == mSteps.begin() ? 0 : std::prev(after)->Sum;
                low =
                    after == mSteps.begin() ? std::numeric_limits<std::int64_t>::min() : std::prev(after)->At;
                high = after == mSteps.end() ? kFarthest : after->At;
            }
            if (drift == 0)
                continue;
            const __int128 moved = static_cast<__int128>(value) + drift;
            if (moved < 0 || moved > limit)
                throwTooWide(width);
            storeBE(field, static_cast<std::uint64_t>(moved), table.Wide);
            changed = true;
        }
        if (changed) {
            output.SetPosition(static_cast<std::uint64_t>(at));
            output.Write(mCopyBuffer, 0, static_cast<std::size_t>(span));
        }
        first += count;
    }
}

void CRADEVuzavur::RADEVuzavur_Drift(fw::BinaryStream &output) {
    SettleDrift();
    const std::uint64_t resume = output.Position();
    const std::uint64_t outputLength = output.Length();
    // The copy wrote every field with its input value, so only fields whose
    // value changes are written. Fields that follow one another in the output
    // are written together.
    std::string run;
    std::int64_t runStart = 0;
    const auto flush = [&] {
        if (run.empty())
            return;
        output.SetPosition(static_cast<std::uint64_t>(runStart));
        output.Write(run);
        run.clear();
    };
    // Single fields and tables are corrected in input order, as the scan met
    // them.
    auto table = DriftTable.begin();
    const auto fixTablesBefore = [&](std::int64_t pos) {
        for (; table != DriftTable.end() && table->Pos < pos; ++table) {
            if (table->Dead)
                continue;
            flush();
            fixTable(output, *table, outputLength);
        }
    };
    for (const AC_TDriftItem &item : DriftItem) {
        fixTablesBefore(item.Pos);
        if (item.Dead || (item.PtrDrift == 0 && !item.Adjusted))
            continue;
        const std::uint64_t width = item.Wide ? 8 : 4;
        const std::int64_t at = item.Pos + item.PosDrift;
        if (at < 0 || static_cast<std::uint64_t>(at) + width > outputLength)
            throwOutside();
        const std::uint64_t value = movedPointer(item);
        if (run.empty() || at != runStart + static_cast<std::int64_t>(run.size()) ||
            run.size() >= kRunLimit) {
            flush();
            runStart = at;
        }
        if (item.Wide)
            tools::AppendU64(run, value);
        else
            tools::AppendU32(run, static_cast<std::uint32_t>(value));
    }
    flush();
    fixTablesBefore(kFarthest);
    output.SetPosition(resume);
}

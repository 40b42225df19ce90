// The atom rewriter's offset fix-up. The scan records every stored file offset
// of the input; the copy reports every inserted and dropped byte at its input
// position; after the copy every recorded field is written into the output at
// its moved place, holding its moved value.
//
// An input byte at position X lands in the output at X plus the byte counts
// of all reports made at positions up to and including X. The reports are
// collected and applied once (sorted, with running sums), which gives the same
// sums as applying each report to every record in turn.
#include <algorithm>
#include <limits>

#include "tools/AtomReader.h"
#include "tools/RADEVuzavur.h"

void CRADEVuzavur::AddDriftPos(std::string_view payload, std::int32_t offset, std::int64_t payloadStart, bool wide) {
    const tools::PayloadView view(payload);
    AC_TDriftItem item;
    item.Pos = payloadStart + offset;
    item.Ptr = wide ? view.U64(static_cast<std::uint64_t>(offset)) : view.U32(static_cast<std::uint64_t>(offset));
    item.Wide = wide;
    DriftItem.push_back(item);
    mDriftSettled = false;
}

void CRADEVuzavur::DriftPos(std::int64_t at, std::int64_t delta) {
    if (delta == 0)
        return;
    mReports.push_back({at, delta});
    mDriftSettled = false;
}

void CRADEVuzavur::SettleDrift() {
    if (mDriftSettled)
        return;
    std::vector<DriftReport> reports = mReports;
    std::stable_sort(reports.begin(), reports.end(),
                     [](const DriftReport &a, const DriftReport &b) { return a.At < b.At; });
    std::vector<std::int64_t> sums(reports.size());
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < reports.size(); ++i)
        sums[i] = sum += reports[i].Delta;

    // Dropped ranges [At, At - Delta), with the furthest end reached so far.
    std::vector<std::pair<std::int64_t, std::int64_t>> drops;
    for (const DriftReport &report : reports)
        if (report.Delta < 0)
            drops.emplace_back(report.At, report.At - report.Delta);
    for (std::size_t i = 1; i < drops.size(); ++i)
        drops[i].second = std::max(drops[i].second, drops[i - 1].second);

    const auto driftAt = [&](std::int64_t position) -> std::int64_t {
        const auto after = std::upper_bound(reports.begin(), reports.end(), position,
                                            [](std::int64_t p, const DriftReport &r) { return p < r.At; });
        return after == reports.begin() ? 0 : sums[static_cast<std::size_t>(after - reports.begin()) - 1];
    };
    const auto dropped = [&](std::int64_t position) {
        const auto after = std::upper_bound(drops.begin(), drops.end(), position,
                                            [](std::int64_t p, const auto &d) { return p < d.first; });
        return after != drops.begin() && position < std::prev(after)->second;
    };

    for (AC_TDriftItem &item : DriftItem) {
        item.PosDrift = driftAt(item.Pos);
        item.Dead = dropped(item.Pos);
        if (item.Origin >= 0) {
            // A distance from a base: it changes by how much more its target
            // moved than the base did.
            const auto distance = static_cast<std::int32_t>(static_cast<std::uint32_t>(item.Ptr));
            const std::int64_t target = item.Origin > std::numeric_limits<std::int64_t>::max() - 0x80000000LL
                                            ? std::numeric_limits<std::int64_t>::max()
                                            : item.Origin + distance;
            item.PtrDrift = driftAt(target) - driftAt(item.Origin);
            continue;
        }
        const std::int64_t target = item.Ptr > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                        ? std::numeric_limits<std::int64_t>::max()
                                        : static_cast<std::int64_t>(item.Ptr);
        item.PtrDrift = driftAt(target);
    }
    mDriftSettled = true;
}

void CRADEVuzavur::RADEVuzavur_Drift(fw::BinaryStream &output) {
    SettleDrift();
    const std::uint64_t resume = output.Position();
    const std::uint64_t outputLength = output.Length();
    // The copy wrote every field with its input value, so only fields whose
    // value changes are written. Fields that follow one another in the output
    // (the entries of one table) are written together.
    std::string run;
    std::int64_t runStart = 0;
    const auto flush = [&] {
        if (run.empty())
            return;
        output.SetPosition(static_cast<std::uint64_t>(runStart));
        output.Write(run);
        run.clear();
    };
    for (const AC_TDriftItem &item : DriftItem) {
        if (item.Dead || (item.PtrDrift == 0 && !item.Adjusted))
            continue;
        const std::uint64_t width = item.Wide ? 8 : 4;
        const std::int64_t at = item.Pos + item.PosDrift;
        if (at < 0 || static_cast<std::uint64_t>(at) + width > outputLength)
            throw tools::ToolFailure("A>ファイルオフセットの位置が出力ファイルの外にあります。");
        const bool distance = item.Origin >= 0;
        const __int128 stored = distance ? static_cast<std::int32_t>(static_cast<std::uint32_t>(item.Ptr))
                                         : static_cast<__int128>(item.Ptr);
        const __int128 value = stored + item.PtrDrift;
        const __int128 lowest = distance ? std::numeric_limits<std::int32_t>::min() : 0;
        const __int128 limit = distance    ? static_cast<__int128>(std::numeric_limits<std::int32_t>::max())
                               : item.Wide ? static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())
                                           : static_cast<__int128>(0xFFFFFFFFu);
        if (value < lowest || value > limit)
            throw tools::ToolFailure("A>ファイルオフセットが" + std::to_string(width * 8) + "ビットに収まりません。");
        if (run.empty() || at != runStart + static_cast<std::int64_t>(run.size()) || run.size() >= (1u << 20)) {
            flush();
            runStart = at;
        }
        if (item.Wide)
            tools::AppendU64(run, static_cast<std::uint64_t>(value));
        else
            tools::AppendU32(run, static_cast<std::uint32_t>(value));
    }
    flush();
    output.SetPosition(resume);
}

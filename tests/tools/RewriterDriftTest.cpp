// The atom rewriter's offset fix-up: records moved by insertions and dropped
// atoms, and written into the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RewriterTestSupport.h"
#include "foundation/OrlanLapperBinary.h"
#include "tools/AtomReader.h"

using namespace rwtest;

namespace {

// Checks how offsets stored in a movie are corrected after a copy that inserted or dropped bytes.
// A probe first registers fields or tables by input position, then takes reports of a position and
// a signed delta, and only then settles or writes the result. The same reports give two drifts,
// one for where a field now lies and one for the position its value points to. The output tests
// run the correction on a prepared file and compare bytes.
struct Report {
    std::int64_t at, delta;
};

struct DriftCase {
    const char *name;
    std::vector<Report> reports;
    std::int64_t posDrift, ptrDrift;
    bool dead;
};

TEST(RewriterDriftTest, ReportsMoveRecordsAtOrAfterThem) {
    // One record: a field at input position 100 holding the value 500.
    const std::vector<DriftCase> cases = {
        {"no report", {}, 0, 0, false},
        {"insert at the field itself", {{100, 8}}, 8, 8, false},
        {"insert one byte after the field", {{101, 8}}, 0, 8, false},
        {"insert at the byte pointed to", {{500, 8}}, 0, 8, false},
        {"insert one byte after the byte pointed to", {{501, 8}}, 0, 0, false},
        {"zero delta", {{0, 0}}, 0, 0, false},
        {"insert at 0 moves everything", {{0, 36}}, 36, 36, false},
        {"insert and drop at one place", {{50, 36}, {50, -12}}, 24, 24, false},
        {"drop before the field", {{20, -40}}, -40, -40, false},
        {"drop holding the field", {{96, -16}}, -16, -16, true},
        {"drop ending just before the field", {{90, -10}}, -10, -10, false},
        {"reports in any order", {{300, 4}, {10, 2}, {600, 1}}, 2, 6, false},
    };
    for (const DriftCase &c : cases) {
        SCOPED_TRACE(c.name);
        RewriterProbe probe(std::vector<std::string>{"RADEVuzavur"});
        // The value is read at offset 4 of the given bytes, and 96 + 4 gives the field's input
        // position 100. A report counts when its position is not greater than the one compared, so
        // {100, 8} moves the field but {101, 8} moves only its value.
        probe.AddDriftPos(U32(0) + U32(500), 4, 96);
        for (const Report &report : c.reports)
            probe.DriftPos(report.at, report.delta);
        // Drift is settled once all reports are in, since they may come out of order: for the
        // field at 100 only {10, 2} counts, for 500 also {300, 4}, giving 2 and 6.
        probe.SettleDrift();
        ASSERT_EQ(probe.DriftItem.size(), 1u);
        EXPECT_EQ(probe.DriftItem[0].Pos, 100);
        EXPECT_EQ(probe.DriftItem[0].Ptr, 500u);
        EXPECT_EQ(probe.DriftItem[0].PosDrift, c.posDrift);
        EXPECT_EQ(probe.DriftItem[0].PtrDrift, c.ptrDrift);
        // A drop covers [at, at - delta): {96, -16} reaches 112 and takes the field at 100 with
        // it, while {90, -10} ends at 100 and leaves it alive.
        EXPECT_EQ(probe.DriftItem[0].Dead, c.dead);
    }
}

class RewriterDriftOutputTest : public ::testing::Test {
protected:
    OrlanLapper::Stream output(const std::string &bytes) {
        // The file is filled before it is opened because the correction works on output already
        // copied, so opening has to keep these bytes.
        writeFile(folder / "out", bytes);
        return OrlanLapper::FileOpen(folder / "out", 1);
    }
    TempFolder folder;
    RewriterProbe probe{std::vector<std::string>{"RADEVuzavur"}};
};

TEST_F(RewriterDriftOutputTest, WritesMovedValuesAtMovedPlacesAndSkipsDeadOnes) {
    probe.AddDriftPos(U32(40), 0, 4);          // 32-bit field at 4 -> 40
    probe.AddDriftPos(U64(48), 0, 8, true);    // 64-bit field at 8 -> 48
    probe.AddDriftPos(U32(0xAAAAAAAA), 0, 20); // inside a dropped atom
    // Both reports use input positions. The field at 4 lands at 12 and the one at 8 lands at 16,
    // since neither lies at or after the drop.
    probe.DriftPos(0, 8);                      // 8 bytes in front of everything
    probe.DriftPos(16, -12);                   // the atom [16, 28) dropped
    auto stream = output(std::string(64, '\0'));
    stream->SetPosition(7);
    probe.RADEVuzavur_Drift(*stream);
    // The correction writes at several places, yet the caller's position has to come back
    // unchanged.
    EXPECT_EQ(stream->Position(), 7u);
    stream->Close();
    const std::string bytes = readFile(folder / "out");
    EXPECT_EQ(GetU32(bytes, 12), 36u); // 40 + 8 - 12
    EXPECT_EQ(GetU64(bytes, 16), 44u); // 48 + 8 - 12
    EXPECT_EQ(bytes.find('\xAA'), std::string::npos);
}

TEST_F(RewriterDriftOutputTest, EmptyTableWritesNothing) {
    auto stream = output("unchanged");
    probe.RADEVuzavur_Drift(*stream);
    stream->Close();
    EXPECT_EQ(readFile(folder / "out"), "unchanged");
}

TEST_F(RewriterDriftOutputTest, ValueThatNoLongerFits32BitsFailsInsteadOfWrapping) {
    probe.AddDriftPos(U32(0xFFFFFFF0u), 0, 0);
    probe.DriftPos(0, 0x20);
    auto stream = output(std::string(64, '\0'));
    EXPECT_THROW(probe.RADEVuzavur_Drift(*stream), tools::ToolFailure);

    // The same value in a 64-bit field is fine.
    RewriterProbe wide(std::vector<std::string>{"RADEVuzavur"});
    wide.AddDriftPos(U64(0xFFFFFFF0u), 0, 0, true);
    wide.DriftPos(0, 0x20);
    // The stream of the failed call is used again, so that failure has to leave it open and
    // writable. The field itself moves from 0 to 0x20.
    wide.RADEVuzavur_Drift(*stream);
    stream->Close();
    EXPECT_EQ(GetU64(readFile(folder / "out"), 0x20), 0x100000010ull);
}

TEST_F(RewriterDriftOutputTest, TablesAreCorrectedInPlaceAcrossSlices) {
    // A chunk offset table of 300000 entries (more than one slice of the
    // fix-up) at input position 100, already copied 8 bytes further on.
    constexpr std::uint32_t kEntries = 300000;
    std::string bytes(108, 'x');
    for (std::uint32_t i = 0; i < kEntries; ++i)
        bytes += U32(1000 + 16 * i);
    bytes += "tail";
    // Only position, count, spacing and width are registered, not the values, so the entries have
    // to be read from the output at 108 before they are rewritten.
    probe.AddDriftTable(100, kEntries, 4, false);
    probe.DriftPos(0, 8);          // in front of everything
    probe.DriftPos(2000000, 4);    // inside the media
    probe.DriftPos(3000000, -100); // an atom dropped there
    auto stream = output(bytes);
    probe.RADEVuzavur_Drift(*stream);
    stream->Close();
    const std::string out = readFile(folder / "out");
    ASSERT_EQ(out.size(), bytes.size());
    EXPECT_EQ(out.substr(0, 108), bytes.substr(0, 108));
    EXPECT_EQ(out.substr(out.size() - 4), "tail");
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        const std::uint64_t value = 1000 + 16ull * i;
        // Entry 187438 holds 3000008, inside the dropped range, and still takes the whole drop:
        // 3000008 + 8 + 4 - 100 = 2999920.
        const std::uint64_t moved = value + 8 + (value >= 2000000 ? 4 : 0) - (value >= 3000000 ? 100 : 0);
        if (GetU32(out, 108 + 4 * i) != moved) {
            ADD_FAILURE() << "entry " << i << ": " << GetU32(out, 108 + 4 * i) << " instead of " << moved;
            break;
        }
    }
}

TEST_F(RewriterDriftOutputTest, TableEntriesKeepTheirNeighboursAndRanges) {
    // Fragment index entries (64-bit offsets 19 bytes apart), a table inside a
    // dropped atom, and a 32-bit table whose value no longer fits.
    std::string bytes = U64(0x100000000ull) + std::string(11, 'n') + U64(0x2000) + std::string(11, 'n');
    probe.AddDriftTable(0, 2, 19, true);
    probe.AddDriftTable(40, 1, 4, false);
    probe.DriftPos(0x1000, 16);
    // This drop covers [38, 48), which takes the table at 40 but not the entries at 0 and 19. Both
    // of their values lie past 0x1000, so they gain 16 - 10 = 6.
    probe.DriftPos(38, -10);
    auto stream = output(bytes + U32(7) + std::string(4, 'z'));
    probe.RADEVuzavur_Drift(*stream);
    stream->Close();
    const std::string out = readFile(folder / "out");
    EXPECT_EQ(GetU64(out, 0), 0x100000000ull + 6);
    EXPECT_EQ(GetU64(out, 19), 0x2000u + 6);
    EXPECT_EQ(out.substr(8, 11), std::string(11, 'n'));
    EXPECT_EQ(out.substr(27), std::string(11, 'n') + U32(7) + std::string(4, 'z'));

    RewriterProbe narrow(std::vector<std::string>{"RADEVuzavur"});
    narrow.AddDriftTable(0, 2, 4, false);
    // The first value, 0x10, lies before the report and stays; the second becomes 0x100000010, and
    // that one entry fails the whole call.
    narrow.DriftPos(0x100, 0x20);
    auto tooFar = output(U32(0x10) + U32(0xFFFFFFF0u));
    EXPECT_THROW(narrow.RADEVuzavur_Drift(*tooFar), tools::ToolFailure);
}

} // namespace

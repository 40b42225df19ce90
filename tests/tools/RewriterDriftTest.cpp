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
        probe.AddDriftPos(U32(0) + U32(500), 4, 96);
        for (const Report &report : c.reports)
            probe.DriftPos(report.at, report.delta);
        probe.SettleDrift();
        ASSERT_EQ(probe.DriftItem.size(), 1u);
        EXPECT_EQ(probe.DriftItem[0].Pos, 100);
        EXPECT_EQ(probe.DriftItem[0].Ptr, 500u);
        EXPECT_EQ(probe.DriftItem[0].PosDrift, c.posDrift);
        EXPECT_EQ(probe.DriftItem[0].PtrDrift, c.ptrDrift);
        EXPECT_EQ(probe.DriftItem[0].Dead, c.dead);
    }
}

class RewriterDriftOutputTest : public ::testing::Test {
protected:
    OrlanLapper::Stream output(const std::string &bytes) {
        WriteFile(folder.File("out"), bytes);
        return OrlanLapper::FileOpen(folder.File("out"), 1);
    }
    TempFolder folder;
    RewriterProbe probe{std::vector<std::string>{"RADEVuzavur"}};
};

TEST_F(RewriterDriftOutputTest, WritesMovedValuesAtMovedPlacesAndSkipsDeadOnes) {
    probe.AddDriftPos(U32(40), 0, 4);         // 32-bit field at 4 -> 40
    probe.AddDriftPos(U64(48), 0, 8, true);   // 64-bit field at 8 -> 48
    probe.AddDriftPos(U32(0xAAAAAAAA), 0, 20); // inside a dropped atom
    probe.DriftPos(0, 8);                     // 8 bytes in front of everything
    probe.DriftPos(16, -12);                  // the atom [16, 28) dropped
    auto stream = output(std::string(64, '\0'));
    stream->SetPosition(7);
    probe.RADEVuzavur_Drift(*stream);
    EXPECT_EQ(stream->Position(), 7u);
    stream->Close();
    const std::string bytes = ReadFile(folder.File("out"));
    EXPECT_EQ(GetU32(bytes, 12), 36u); // 40 + 8 - 12
    EXPECT_EQ(GetU64(bytes, 16), 44u); // 48 + 8 - 12
    EXPECT_EQ(bytes.find('\xAA'), std::string::npos);
}

TEST_F(RewriterDriftOutputTest, EmptyTableWritesNothing) {
    auto stream = output("unchanged");
    probe.RADEVuzavur_Drift(*stream);
    stream->Close();
    EXPECT_EQ(ReadFile(folder.File("out")), "unchanged");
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
    wide.RADEVuzavur_Drift(*stream);
    stream->Close();
    EXPECT_EQ(GetU64(ReadFile(folder.File("out")), 0x20), 0x100000010ull);
}

} // namespace

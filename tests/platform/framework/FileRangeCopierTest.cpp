// Byte ranges copied inside the kernel land byte for byte wherever they go,
// lined up with the source's pages or not; and the padding that lines a
// range up is as small as the range's size allows.
#include <gtest/gtest.h>

#include <string>

#include "platform/framework/FileRangeCopier.h"
#include "tests/support/TempFolder.h"

using fw::FileRangeCopier;

TEST(FileRangeCopier, PaddingLinesARangeUpWithPagesOrLargeBlocks) {
    constexpr std::uint64_t MiB = 1 << 20;
    struct Case {
        std::uint64_t source, target, count, minimum, padding;
    } cases[] = {
        {36, 36, 1 * MiB, 8, 0},               // not moved
        {36, 4132, 1 * MiB, 8, 0},             // moved by whole pages: enough for a small range
        {36, 184, 1 * MiB, 8, 3948},           // the rest of the page
        {36, 32, 1 * MiB, 8, 4100},            // fewer than the minimum: a page more
        {40, 32, 1 * MiB, 8, 8},               // exactly the minimum
        {36, 4132, 64 * MiB, 8, 61440},        // a large range lines up with 64 KiB blocks
        {36, 36 + 65536, 64 * MiB, 8, 0},      // already does
        {1000, 200, 1024 * MiB, 8, 800},       // padding below the block
        {100, 10700000, 1024 * MiB, 8, 48004}, // a moved movie record in front
    };
    for (const Case &c : cases) {
        const std::uint64_t pad = FileRangeCopier::LineUpPadding(c.source, c.target, c.count, c.minimum);
        EXPECT_EQ(pad, c.padding) << c.source << " -> " << c.target << ", " << c.count << " bytes";
    }
}

TEST(FileRangeCopier, CopiesRangesWhetherTheyLineUpOrNot) {
    vmtest::TempFolder t;
    std::string bytes(3 * 4096 + 123, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    vmtest::writeFile(t / "in", bytes);
    struct Case {
        std::uint64_t source, target, count;
    } cases[] = {{0, 0, bytes.size()}, {36, 36 + 4096, 9000}, {36, 37, 9000}, {5000, 3, 4000}};
    for (const Case &c : cases) {
        vmtest::writeFile(t / "out", std::string(c.target, 'x'));
        {
            FileRangeCopier copier(t / "in", t / "out");
            EXPECT_EQ(copier.Copy(c.source, c.target, c.count), c.count);
        }
        EXPECT_EQ(vmtest::readFile(t / "out"), std::string(c.target, 'x') + bytes.substr(c.source, c.count))
            << c.source << " -> " << c.target;
    }
    // At the source's end it copies what there is.
    vmtest::writeFile(t / "out", "");
    FileRangeCopier copier(t / "in", t / "out");
    EXPECT_EQ(copier.Copy(bytes.size() - 10, 0, 100), 10u);
}

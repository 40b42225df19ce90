// Documents from outside are read only as regular files of a bounded size,
// without ever blocking; and the signing helpers: HMAC-SHA-256 and the
// private key file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/framework/RegularFile.h"
#include "platform/framework/Signing.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using fw::FileRefusal;

TEST(RegularFile, OnlyRegularFilesUpToTheLimitAreRead) {
    vmtest::TempFolder t;
    // Each stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before anything reads it.
    std::ofstream(t / "small") << "Title=x\n";
    std::ofstream(t / "exact") << std::string(64, 'a');
    // One byte over the limit of 64; "exact" has just 64 and must still be read, so the limit is
    // inclusive.
    std::ofstream(t / "big") << std::string(65, 'a');
    std::ofstream(t / "empty");
    fs::create_symlink(t / "small", t / "link-to-small");
    // Links are followed and the target is judged. This one ends at a device that never runs out
    // of bytes, so the kind must be checked before reading.
    fs::create_symlink("/dev/zero", t / "zero.vjb");
    fs::create_symlink(t / "gone", t / "dangling");
    ASSERT_EQ(::mkfifo((t / "fifo.vjb").c_str(), 0600), 0);
    fs::create_directory(t / "folder");
    struct Case {
        std::string path;
        FileRefusal refusal;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {t / "small", FileRefusal::None, "Title=x\n"},
        {t / "exact", FileRefusal::None, std::string(64, 'a')},
        {t / "empty", FileRefusal::None, ""},
        {t / "link-to-small", FileRefusal::None, "Title=x\n"},
        {t / "big", FileRefusal::TooLarge, ""},
        {t / "zero.vjb", FileRefusal::NotRegular, ""},
        {"/dev/null", FileRefusal::NotRegular, ""},
        {t / "fifo.vjb", FileRefusal::NotRegular, ""}, // no writer: opening must not wait for one
        {t / "folder", FileRefusal::NotRegular, ""},
        {t / "dangling", FileRefusal::Missing, ""},
        {"", FileRefusal::Missing, ""},
    };
    for (const Case &c : cases) {
        const fw::RegularFileBytes read = fw::ReadRegularFile(c.path, 64);
        EXPECT_EQ(read.Refusal, c.refusal) << c.path;
        // The check without reading has to give the same answer as the read, for each kind of
        // path.
        EXPECT_EQ(fw::CheckRegularFile(c.path, 64), c.refusal) << c.path;
        // Bytes are present exactly when nothing was refused. An empty file therefore gives an
        // empty string, not a missing one.
        EXPECT_EQ(read.Bytes.has_value(), c.refusal == FileRefusal::None) << c.path;
        if (read.Bytes) {
            EXPECT_EQ(*read.Bytes, c.bytes) << c.path;
        }
        // FileRefusal::None has a text too, so a caller may ask without testing first.
        EXPECT_FALSE(fw::FileRefusalText(c.refusal).empty());
    }
}

TEST(Signing, HmacSha256MatchesTheStandardVectors) {
    // RFC 4231, test cases 2 and 1.
    EXPECT_EQ(fw::HmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(fw::HmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_TRUE(fw::ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(fw::ConstantTimeEquals("abc", "abd"));
    // Different lengths are unequal, even where one text begins with the other.
    EXPECT_FALSE(fw::ConstantTimeEquals("abc", "ab"));
}

TEST(Signing, ThePrivateKeyIsMadeOnceAndUsedOnlyWhileNobodyElseCanReadIt) {
    vmtest::TempFolder t;
    const std::string key = t / "key";
    const auto made = fw::PrivateKeyFile(key, 32);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), 32u);
    struct stat st {};
    // lstat looks at the name itself and would report a link as a link.
    ASSERT_EQ(::lstat(key.c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fw::PrivateKeyFile(key, 32), made) << "the same key the next time";
    EXPECT_NE(fw::PrivateKeyFile(t / "other", 32), made) << "keys are random";

    ::chmod(key.c_str(), 0640);
    EXPECT_FALSE(fw::PrivateKeyFile(key, 32)) << "a key others may read is no secret";
    ::chmod(key.c_str(), 0600);
    // The mode is back at 0600, so the size is the only reason left: the file has 32 bytes and 16
    // are asked for.
    EXPECT_FALSE(fw::PrivateKeyFile(key, 16)) << "a key of another size";

    // A link put where the key belongs is neither followed nor replaced.
    std::ofstream(t / "planted") << std::string(32, 'k');
    ::chmod((t / "planted").c_str(), 0600);
    fs::create_symlink(t / "planted", t / "linked-key");
    // The target has the right size and mode, so the link itself is what causes the refusal.
    EXPECT_FALSE(fw::PrivateKeyFile(t / "linked-key", 32));
    fs::create_symlink(t / "nowhere", t / "dangling-key");
    EXPECT_FALSE(fw::PrivateKeyFile(t / "dangling-key", 32));
    // Creating the key through the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(t / "nowhere"));
}

// The atom layer over every truncation and many corruptions of a small PSP file: it
// never reads outside the file, and whatever it accepts it writes back consistently.
#include "tagwright/PspAtoms.h"
#include "tagwright/TitleText.h"
#include "tests/tagwright/TagwrightTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace tagwright;
using namespace twtest;

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// One temporary file serves all cases: with() replaces its bytes and contents() reads them back.
// The object keeps ownership of the stream, so a pointer from with() must not outlive it, and the
// next with() changes what that pointer reads.
class ScratchFile {
public:
    ScratchFile() : file_(std::tmpfile()) {}
    std::FILE *with(const Bytes &bytes) {
        std::FILE *f = file_.get();
        // Output still buffered from the last case goes out before the cut; flushed later, it
        // could land in the new contents. The rewind after the cut is needed too: writing at the
        // old position would leave zero bytes in front.
        std::fflush(f);
        EXPECT_EQ(ftruncate(fileno(f), 0), 0);
        std::rewind(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        std::rewind(f);
        return f;
    }
    Bytes contents() {
        std::FILE *f = file_.get();
        std::fflush(f);
        std::rewind(f);
        Bytes out;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        return out;
    }

private:
    std::unique_ptr<std::FILE, FileCloser> file_;
};

const Bytes kFile = pspFile(pspTitleAtom(utf16be(std::u16string(u"Hello") + u'\0')));

} // namespace

TEST(TagwrightAtoms, TruncatedFileHasNoTitle) {
    ScratchFile scratch;
    for (std::size_t length = 0; length < kFile.size(); ++length) {
        mp4_info info;
        std::FILE *f = scratch.with(kFile.substr(0, length));
        // A cut file may parse without an error as long as no title is reported; only the two
        // together are wrong.
        EXPECT_NE(parseMP4(f, info) == 0 && info.found, true) << "length " << length;
        std::array<std::uint8_t, 4> code;
        const int vprf = readVPRF(f, code);
        EXPECT_TRUE(vprf == 0 || vprf == -3 || vprf == -4) << "length " << length;
    }
    mp4_info info;
    EXPECT_EQ(parseMP4(scratch.with(kFile), info), 0);
    EXPECT_TRUE(info.found);
}

TEST(TagwrightAtoms, WhateverIsAcceptedIsWrittenBackConsistently) {
    ScratchFile scratch;
    int accepted = 0;
    for (std::size_t offset = 0; offset < kFile.size(); ++offset) {
        for (const char value : {'\x00', '\x01', '\x07', '\x10', '\xFF'}) {
            Bytes mutated = kFile;
            mutated[offset] = value;
            std::FILE *f = scratch.with(mutated);
            std::array<std::uint8_t, 4> code;
            // The result is not checked, since a corrupted profile may be refused. The call is
            // here to run over the damaged bytes.
            readVPRF(f, code);
            mp4_info info;
            if (parseMP4(f, info) != 0 || !info.found)
                continue;
            ++accepted;
            const std::string where = "offset " + std::to_string(offset) + " value " + std::to_string(value);
            // The title atom and moov must both end where the file ends, so a title of another
            // length has no later bytes to move.
            ASSERT_EQ(info.title_pos + info.uuid.atom_size, mutated.size()) << where;
            ASSERT_EQ(info.moov_pos + info.moov_size, mutated.size()) << where;
            if (set_title(info, "a longer title than before") != 1)
                continue;
            ASSERT_EQ(replaceTitle(f, info), 0) << where;

            // Copied out before scratch is filled again below, which replaces the file behind f.
            const Bytes rewritten = scratch.contents();
            EXPECT_EQ(rewritten.size(), info.current_size) << where;
            mp4_info again;
            ASSERT_EQ(parseMP4(scratch.with(rewritten), again), 0) << where;
            ASSERT_TRUE(again.found) << where;
            EXPECT_EQ(get_title(again), "a longer title than before") << where;
            // Only moov's size field and the title atom changed.
            EXPECT_EQ(rewritten.substr(0, info.moov_pos), mutated.substr(0, info.moov_pos)) << where;
            // The first four bytes of moov are its size, which changes with the title's length;
            // the comparison starts at its type.
            const std::size_t moovRest = info.moov_pos + 4;
            EXPECT_EQ(rewritten.substr(moovRest, info.title_pos - moovRest),
                      mutated.substr(moovRest, info.title_pos - moovRest))
                << where;
        }
    }
    // Mutations of media bytes and of most entry texts still leave a usable title atom.
    EXPECT_GT(accepted, 100);
}

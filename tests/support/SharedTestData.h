// Media from other projects' test suites, kept beside the repository in
// ../shared/testdata and never copied into it. A clone without that folder
// skips the tests that read it, with one line naming the missing folder.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace vmtest {

// The shared MP4 corpus, or an empty path when this checkout has none.
inline std::filesystem::path SharedMp4Folder() {
    const std::filesystem::path folder = std::filesystem::path(VIDMORI_SHARED_TESTDATA) / "mp4";
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

} // namespace vmtest

// Skips the current test when the shared corpus is not there.
#define VM_SKIP_WITHOUT_SHARED_TESTDATA()                                                                    \
    do {                                                                                                     \
        if (vmtest::SharedMp4Folder().empty())                                                               \
            GTEST_SKIP() << "shared test data not found: " VIDMORI_SHARED_TESTDATA "/mp4";                   \
    } while (false)

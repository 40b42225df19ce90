#pragma once
// The built program put into a test's bundle with what it loads from its own
// folder (the movie toolbox library, its FFmpeg module and ReelKit): the
// program finds them beside itself only, never in the build tree.
#include <filesystem>

namespace apptest {

inline void CopyBuiltProgram(const std::filesystem::path &program) {
    namespace fs = std::filesystem;
    for (const auto &e : fs::directory_iterator(fs::path(VIDMORI_PROGRAM).parent_path()))
        if (e.is_regular_file())
            fs::copy_file(e.path(), program.parent_path() / e.path().filename(),
                          fs::copy_options::overwrite_existing);
    fs::copy_file(VIDMORI_PROGRAM, program, fs::copy_options::overwrite_existing);
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
}

} // namespace apptest

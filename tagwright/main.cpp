// tagwright: prints, sets or repairs the title of a PSP-style MP4 file in place, and
// prints the VPRF code of its profile atom. Its only output is the result lines on
// standard output; failure shows in the exit status alone.
#include "tagwright/PspAtoms.h"
#include "tagwright/TitleText.h"

#include <cstdio>
#include <getopt.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

using namespace tagwright;

struct Options {
    bool print = false;
    bool fix = false;
    bool vprf = false;
    std::optional<std::string> setTitle;
};

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void printHelp(const char *program) {
    std::printf("Usage: %s [options] [file ...]\n", program);
    std::fputs("options:\n"
               "-p, --print : print title\n"
               "-s title, --set title : set title\n"
               "-f, --fix : fix title\n",
               stdout);
}

void printLine(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// Handles one file operand to its end; false stops the run with status 1.
bool processFile(const char *path, const Options &options) {
    FileHandle file(std::fopen(path, "r+be"));
    if (!file)
        return false;
    // A FIFO or a device opens read-write as well; only a regular file is an MP4 file.
    struct stat status;
    if (fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode))
        return false;

    if (options.vprf) {
        std::array<std::uint8_t, 4> code;
        if (readVPRF(file.get(), code) == 0)
            printLine("VPRF:" + std::string(code.begin(), code.end()));
    }

    mp4_info info;
    if (parseMP4(file.get(), info) != 0 || !info.found)
        return false;
    // A title the 16-bit entry length cannot describe is refused before anything is
    // changed or reported.
    if (options.setTitle && !title_entry_fits(*options.setTitle))
        return false;

    bool changed = false;
    if (options.fix && fix_bad_title(info) == 1) {
        changed = true;
        std::fputs("fix title\n", stdout);
    }
    if (options.setTitle) {
        const int result = set_title(info, *options.setTitle);
        if (result < 0)
            return false;
        if (result == 1) {
            changed = true;
            printLine("set title: " + *options.setTitle);
        }
    }
    if (options.print) {
        if (const auto title = get_title(info))
            printLine(*title);
    }
    if (changed && replaceTitle(file.get(), info) != 0)
        return false;
    free_uuid(info.uuid);
    return std::fclose(file.release()) == 0;
}

int run(int argc, char **argv) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "tagwright";
    static const option longOptions[] = {
        {"print", no_argument, nullptr, 'p'}, {"set", required_argument, nullptr, 's'},
        {"fix", no_argument, nullptr, 'f'},   {"VPRF", no_argument, nullptr, 1},
        {"help", no_argument, nullptr, 0},    {nullptr, 0, nullptr, 0},
    };
    // The help is the only answer to a bad option; the parser's own diagnostic stays off.
    opterr = 0;
    Options options;
    int c;
    while ((c = getopt_long(argc, argv, "ps:f", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'p':
            options.print = true;
            break;
        case 's':
            options.setTitle = optarg;
            break;
        case 'f':
            options.fix = true;
            break;
        case 1:
            options.vprf = true;
            break;
        default: // --help, an unknown option, -s without its title
            printHelp(program);
            return 1;
        }
    }
    if (!options.print && !options.fix && !options.setTitle)
        options.print = true;
    if (optind >= argc) {
        printHelp(program);
        return 1;
    }
    for (int i = optind; i < argc; ++i) {
        if (!processFile(argv[i], options))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        return 1;
    }
}

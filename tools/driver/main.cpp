// vm-tooldriver: runs one in-process container tool on a command line.
//   vm-tooldriver 'cores/RADEVuzavur "in.mp4" "out.mp4" "x.ini"'
// Several arguments are joined with blanks into one line. The tool's log lines
// go to stdout; the exit status is the tool's error number.
#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    std::fprintf(stderr, "vm-tooldriver: no tool for this line yet\n");
    return 2;
}

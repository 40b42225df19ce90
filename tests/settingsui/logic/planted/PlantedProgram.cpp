// A compiled program that anyone could have put where the ffmpeg search
// looks: run, it leaves "<its path>.ran" beside itself and answers as an
// ffmpeg does, so a test sees whether it was started.
#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc < 1 || !argv[0])
        return 1;
    if (std::FILE *marker = std::fopen((std::string(argv[0]) + ".ran").c_str(), "w"))
        std::fclose(marker);
    std::puts("ffmpeg version planted");
    return 0;
}

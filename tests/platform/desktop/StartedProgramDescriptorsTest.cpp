// What a program that the desktop layer starts (an application with a
// document, the opener of an address, the file manager) inherits from us:
// its three standard streams and nothing else, also while we hold files open,
// the framework's own and one a library opened without close-on-exec.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/OpenURL.h"
#include "platform/desktop/Reveal.h"
#include "platform/desktop/SystemLauncher.h"
#include "platform/framework/FileDescriptor.h"
#include "platform/framework/TextStreams.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// A program that lists the descriptors it was started with into record.
std::string writeDescriptorLister(const fs::path &folder, const fs::path &record) {
    const fs::path program = folder / "lister";
    vmtest::writeFile(program, "#!/bin/sh\nls -l /proc/self/fd > '" + record.string() + ".part'\nmv '" +
                                   record.string() + ".part' '" + record.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    return program.string();
}

// The descriptor numbers of a listing, without the one ls reads the listing through.
std::set<int> listedDescriptors(const std::string &listing) {
    std::set<int> fds;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        const std::string target = line.substr(arrow + 4);
        if (target.rfind("/proc/", 0) == 0 && target.size() > 3 && target.substr(target.size() - 3) == "/fd")
            continue;
        const std::size_t space = line.rfind(' ', arrow - 1);
        fds.insert(std::stoi(line.substr(space + 1, arrow - space - 1)));
    }
    return fds;
}

} // namespace

TEST(StartedProgramDescriptors, OnlyTheStandardStreamsReachAStartedProgram) {
    static int argc = 1;
    static char name[] = "descriptors-test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the test program
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vidmori-test-bus", 1);
    vmtest::TempFolder temp("vm-fds");
    const fs::path record = temp / "fds";
    const std::string lister = writeDescriptorLister(temp.path(), record);
    const std::string document = temp / "movie.mp4";
    vmtest::writeFile(document, "x");

    // Held open while the programs start.
    const auto log = fw::TextOutputStream::Create(temp / "log.txt");
    ASSERT_TRUE(log);
    const fw::FileDescriptor library(::open(document.c_str(), O_RDONLY)); // no close-on-exec
    ASSERT_TRUE(library.IsOpen());

    struct Case {
        const char *name;
        std::function<bool()> start;
    };
    const std::vector<Case> cases = {
        {"an application with a document",
         [&] { return desktop::SystemLauncher().OpenWith(lister, document, false); }},
        {"the opener of an address",
         [&] { return desktop::SystemUrlOpener({lister}, {}).OpenURL("file://" + document); }},
        {"the file manager",
         [&] {
             return desktop::SystemRevealer({lister}, 2000, {"/bin/echo", "files.desktop"})
                 .OpenFolder(document);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(record, ec);
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(vmtest::WaitUntil([&] { return fs::exists(record); }));
        const std::string listing = vmtest::readFile(record);
        EXPECT_EQ(listedDescriptors(listing), (std::set<int>{0, 1, 2})) << listing;
    }
}

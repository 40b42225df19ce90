// Revealing a file: the fake backend, and the system backend's fallback when no
// session bus answers (the folder goes to the opener, by argument vector).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <QCoreApplication>

#include "platform/desktop/FakeReveal.h"
#include "platform/desktop/Reveal.h"
#include "tests/support/RecordingProgram.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(Reveal, CallersReachTheInstalledBackend) {
    auto fake = std::make_shared<desktop::FakeRevealer>();
    desktop::setRevealer(fake);
    EXPECT_TRUE(desktop::revealer().Reveal("/m/out.3gp"));
    fake->result = false;
    EXPECT_FALSE(desktop::revealer().Reveal("/m/two.3gp"));
    EXPECT_EQ(fake->revealed, (std::vector<std::string>{"/m/out.3gp", "/m/two.3gp"}));
    desktop::setRevealer(nullptr);
}

TEST(Reveal, WithoutASessionBusTheFolderIsOpened) {
    static int argc = 1;
    static char name[] = "reveal-test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the test program
    // No bus at this address: the file manager cannot be asked.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vidmori-test-bus", 1);

    vmtest::TempFolder temp("vm-reveal");
    const fs::path dir = temp.path();
    const vmtest::RecordingProgram opener(dir);
    const fs::path file = dir / "a folder; $x" / "out \"1\".3gp";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";

    desktop::SystemRevealer system({opener.path().string(), "--flag"}, 2000, {"/bin/echo", "files.desktop"});
    EXPECT_FALSE(system.ShowItems(file.string()));
    EXPECT_TRUE(system.Reveal(file.string()));
    EXPECT_EQ(opener.arguments(), (std::vector<std::string>{"--flag", file.parent_path().string()}));

    EXPECT_FALSE(
        desktop::SystemRevealer({(dir / "no-such-opener").string()}, 2000, {}).Reveal(file.string()));
    // No folder handler on this desktop: the opener is never started.
    opener.clear();
    for (const std::vector<std::string> &query :
         {std::vector<std::string>{"/bin/true"}, {"/bin/false"}, {(dir / "no-such-query").string()}}) {
        EXPECT_FALSE(desktop::SystemRevealer({opener.path().string()}, 2000, query).Reveal(file.string()));
    }
    EXPECT_EQ(opener.arguments(std::chrono::milliseconds(200)), std::nullopt);
    EXPECT_FALSE(system.Reveal("relative/path"));
}

} // namespace

// Opening an address: which addresses may reach the opener, the file address
// of a path, and the system backend starting the opener with the address as
// its one last argument.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <QCoreApplication>

#include "platform/desktop/FakeOpenURL.h"
#include "platform/desktop/OpenURL.h"
#include "tests/support/RecordingProgram.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(OpenURL, OnlyWebAndFileAddressesWithoutBlanksOrControlsAreOpenable) {
    struct Case {
        std::string url;
        bool openable;
    };
    const std::vector<Case> cases = {
        {"https://ffmpeg.org/ffmpeg.html", true},
        {"HTTP://example.org/a?b=c&d#e", true},
        {"file:///home/u/a%20b.mp4", true},
        {"http://", false},
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"/home/u/file.mp4", false},
        {"", false},
        {"http://example.org/a b", false},
        {"http://example.org/\n--x", false},
        {std::string("http://example.org/\x7f"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(desktop::IsOpenableURL(c.url), c.openable) << c.url;
}

TEST(OpenURL, AFileAddressEscapesEveryByteOutsideThePlainSet) {
    // Escaping works on bytes, not characters: é is two bytes in UTF-8 and becomes %C3%A9. Slashes
    // and the dot stay as they are, so the path keeps its folders.
    EXPECT_EQ(desktop::FileURL("/m/a b/é;\"$x.mp4"), "file:///m/a%20b/%C3%A9%3B%22%24x.mp4");
    EXPECT_EQ(desktop::FileURL("relative/x"), "");
    EXPECT_EQ(desktop::FileURL(""), "");
    // The newline is refused in a raw address but is escaped here, so a file with an odd name can
    // still be opened.
    EXPECT_TRUE(desktop::IsOpenableURL(desktop::FileURL("/m/a b\n.mp4")));
}

TEST(OpenURL, CallersReachTheInstalledBackend) {
    auto fake = std::make_shared<desktop::FakeUrlOpener>();
    desktop::setUrlOpener(fake);
    EXPECT_TRUE(desktop::urlOpener().OpenURL("https://example.org/"));
    // The refused address must also be missing from the fake's record, which the next check shows.
    EXPECT_FALSE(desktop::urlOpener().OpenURL("-x"));
    EXPECT_EQ(fake->opened, std::vector<std::string>{"https://example.org/"});
    // The backend is shared by the whole process, so the fake must not stay installed for later
    // tests.
    desktop::setUrlOpener(nullptr);
}

TEST(OpenURL, TheSystemBackendGivesTheAddressAsTheOpenersLastArgument) {
    // QCoreApplication keeps references to argc and argv, so both must live as long as it does;
    // hence static. Only one application object may exist, so an earlier test's is reused.
    static int argc = 1;
    static char name[] = "open-url-test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the test program

    vmtest::TempFolder dir("vm-openurl");
    const vmtest::RecordingProgram opener(dir.path());

    // The second list is the command that asks for the browser; echo prints a handler name, so the
    // desktop counts as having one.
    desktop::SystemUrlOpener system({opener.path().string(), "--flag"}, {"/bin/echo", "browser.desktop"});
    // A shell would act on the semicolon, the dollar sign and the quote; they arrive unchanged
    // only if the address is passed as a plain argument.
    const std::string url = "https://example.org/a;b$c'd";
    EXPECT_TRUE(system.OpenURL(url));
    EXPECT_EQ(opener.arguments(), (std::vector<std::string>{"--flag", url}));
    EXPECT_FALSE(desktop::SystemUrlOpener({dir / "missing"}, {}).OpenURL(url));
}

TEST(OpenURL, AWebAddressWithNoBrowserToGoToIsNotHandedOn) {
    vmtest::TempFolder dir("vm-openurl-browser");
    const vmtest::RecordingProgram opener(dir.path());
    // A PATH with no browser on it but the one a case puts there.
    const fs::path bin = fs::path(dir.path()) / "bin";
    fs::create_directories(bin);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Both values are copied before the first setenv, which may make pointers from getenv invalid.
    // Afterwards oldBrowser serves only to tell an unset variable from an empty one.
    const char *oldBrowser = std::getenv("BROWSER");
    const std::string savedBrowser = oldBrowser ? oldBrowser : "";
    ::setenv("PATH", bin.c_str(), 1);
    ::unsetenv("BROWSER");

    const std::string url = "https://example.org/page";
    // It succeeds but prints nothing, which is how a desktop without a handler answers.
    const std::vector<std::string> noHandler = {"/bin/true"};
    struct Case {
        const char *name;
        std::vector<std::string> query;
        const char *browserVariable; // null: unset
        const char *onPath;          // a program put in bin, or null
        bool opened;
    };
    // $BROWSER is a colon-separated list whose entries may carry a %s: from "mybrowser %s:other"
    // the program looked up on PATH is "mybrowser". A query that cannot be started counts the same
    // as one that names no handler.
    const Case cases[] = {
        {"the desktop names a handler", {"/bin/echo", "firefox.desktop"}, nullptr, nullptr, true},
        {"no handler, no browser", noHandler, nullptr, nullptr, false},
        {"the query cannot run",
         {(fs::path(dir.path()) / "no-such-query").string()},
         nullptr,
         nullptr,
         false},
        {"no handler, the fallback browser", noHandler, nullptr, "x-www-browser", true},
        {"no handler, $BROWSER", noHandler, "mybrowser %s:other", "mybrowser", true},
        {"no handler, $BROWSER names nothing there", noHandler, "gone", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opener.clear();
        // The folder is built anew for each case, or a browser put there by an earlier case would
        // still be found.
        fs::remove_all(bin);
        fs::create_directories(bin);
        fs::create_symlink("/bin/mv", bin / "mv"); // the recording opener's one outside command
        if (c.onPath) {
            // The temporary stream closes at the end of the statement, so the script is complete
            // before it is made executable.
            std::ofstream(bin / c.onPath) << "#!/bin/sh\n";
            fs::permissions(bin / c.onPath, fs::perms::owner_all);
        }
        if (c.browserVariable)
            ::setenv("BROWSER", c.browserVariable, 1);
        else
            ::unsetenv("BROWSER");
        desktop::SystemUrlOpener system({opener.path().string()}, c.query);
        EXPECT_EQ(system.OpenURL(url), c.opened);
        // Even when a browser on PATH decides the case, the address goes to the opener, not to
        // that browser.
        if (c.opened)
            EXPECT_EQ(opener.arguments(), std::vector<std::string>{url});
        else
            EXPECT_FALSE(opener.ran()) << "the opener is not started";
    }
    // A file address needs no browser.
    opener.clear();
    // The environment is still that of the last case, with BROWSER set to "gone" and only mv in
    // bin, under which a web address was refused.
    EXPECT_TRUE(desktop::SystemUrlOpener({opener.path().string()}, noHandler).OpenURL("file:///m/a.mp4"));
    EXPECT_EQ(opener.arguments(), std::vector<std::string>{"file:///m/a.mp4"});

    ::setenv("PATH", oldPath.c_str(), 1);
    // A variable that was unset has to be unset again, not set to an empty text.
    if (oldBrowser)
        ::setenv("BROWSER", savedBrowser.c_str(), 1);
    else
        ::unsetenv("BROWSER");
}

} // namespace

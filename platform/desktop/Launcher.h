#pragma once
// Opening a document with a given application, and finding an application by
// its name, the way the desktop does it. Callers go through launcher(), which
// answers the system backend unless a test has installed another one.
//
// An application is named by its POSIX path and may be
//   - an executable regular file: started with the document as its one argument;
//   - an application bundle, a folder "X.app" holding Contents/MacOS/<program>:
//     its program is started with the document;
//   - a freedesktop ".desktop" entry of type Application: the desktop's launcher
//     ("gio launch ENTRY DOCUMENT") starts it; its Exec line is read here only to
//     show it and to check the program it starts.
// Programs are started by argument vector, never through a shell, and run on
// their own (the caller does not wait for them).
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

class Launcher {
public:
    virtual ~Launcher() = default;

    // Has the application open the document. inBackground asks for the
    // application not to be brought to the front; the desktop decides about
    // focus, so it is a wish only. False when the application does not exist,
    // is none of the kinds above, or could not be started.
    virtual bool OpenWith(const std::string &application, const std::string &document, bool inBackground) = 0;

    // The application the desktop knows by this name (letter case ignored): an
    // executable of that name on $PATH, else a desktop entry "<name>.desktop" in
    // the XDG application folders. None when there is no such application.
    virtual std::optional<std::string> FindApplication(const std::string &name) = 0;
};

// The backend every caller uses.
Launcher &launcher();
// Installs another backend (a fake in tests); none goes back to the system's.
void setLauncher(std::shared_ptr<Launcher> backend);

// The argument vector that opens document with application, or none when the
// application cannot open documents (see above). The first element is the
// program's absolute path.
std::optional<std::vector<std::string>> LaunchCommand(const std::string &application,
                                                      const std::string &document);

// Whether an argument vector from LaunchCommand may be given a document that
// came from outside (a job file): a compiled (ELF) program, links followed,
// that is neither a shell, interpreter or generic opener by name
// (IsCommandInterpreter) nor a copy of one of the system's shells and
// interpreters under another name; for a desktop entry, the program its Exec
// line starts (an absolute path, or a name on $PATH) by the same rule.
// Scripts are refused: their interpreter would read the document too.
bool IsSafeDocumentReceiver(const std::vector<std::string> &argv);

// The Exec line of a ".desktop" entry of type Application, its general escapes
// undone; none for any other file.
std::optional<std::string> DesktopEntryExec(const std::string &entry);

// True when program (followed through links) is a shell, a script interpreter or
// a generic opener: a program that would run or hand on a document given as its
// argument rather than open it as a document. The name counts without a version
// suffix ("python3.11" is "python"), letter case ignored.
bool IsCommandInterpreter(const std::string &program);

} // namespace desktop

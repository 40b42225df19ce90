#pragma once
// Showing a file in the user's file manager: its folder opened with the file
// selected. Callers go through revealer(), which answers the system backend
// unless a test has installed another one.
//
// The system backend asks the file manager over the session bus
// (org.freedesktop.FileManager1.ShowItems with the file's URI). When no file
// manager answers (no session bus, no such service, an error reply), it opens
// the file's folder with the desktop's opener (xdg-open) instead, started by
// argument vector, never through a shell, and not waited for.
#include <memory>
#include <string>
#include <vector>

namespace desktop {

class Revealer {
public:
    virtual ~Revealer() = default;
    // Shows the file; false when neither a file manager nor the opener could be
    // asked. The file manager decides about focus; nothing waits for it.
    virtual bool Reveal(const std::string &path) = 0;
};

// The backend every caller uses.
Revealer &revealer();
// Installs another backend (a fake in tests); none goes back to the system's.
void setRevealer(std::shared_ptr<Revealer> backend);

class SystemRevealer : public Revealer {
public:
    // openFolder: the program (and leading arguments) that opens a folder; the
    // folder's path is appended. dbusTimeoutMs: how long the file manager may
    // take to answer.
    // handlerQuery: a program that prints the desktop's folder handler; when it
    // prints nothing there is none, and the opener is not started (it would only
    // print its errors on the terminal). Empty: start the opener without asking.
    explicit SystemRevealer(std::vector<std::string> openFolder = {"xdg-open"}, int dbusTimeoutMs = 5000,
                            std::vector<std::string> handlerQuery = {"xdg-mime", "query", "default",
                                                                     "inode/directory"});
    bool Reveal(const std::string &path) override;

    // The two ways, each on its own.
    bool ShowItems(const std::string &path) const;
    bool OpenFolder(const std::string &path) const;

private:
    bool HasFolderHandler() const;

    std::vector<std::string> openFolder_;
    int timeoutMs_;
    std::vector<std::string> handlerQuery_;
};

} // namespace desktop

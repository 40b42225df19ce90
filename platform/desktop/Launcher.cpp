/*
 * Works out the command line that opens a document with an application, which may be an .app
 * bundle folder, a .desktop entry or a plain executable, and judges whether the program behind a
 * command may be handed a document. LaunchCommand only builds the argument list and starts
 * nothing. IsSafeDocumentReceiver takes such a list and, for a desktop entry, follows the Exec
 * line to the program it names before testing that program's file type, name and content. The
 * backend in use sits in one process-wide slot behind launcher() and setLauncher().
 */
#include "platform/desktop/Launcher.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <QStandardPaths>
#include <QString>

#include "platform/desktop/Backend.h"
#include "platform/desktop/SystemLauncher.h"
#include "platform/framework/NameIgnoringCase.h"
#include "platform/framework/NameSearch.h"
#include "platform/framework/Text.h"

namespace desktop {

namespace {

namespace fs = std::filesystem;

Backend<Launcher, SystemLauncher> gLauncherBackend;

// The program of an application bundle: Contents/MacOS/<bundle name without
// ".app">, the same name in another letter case, or the folder's only program.
std::optional<fs::path> bundleProgram(const fs::path &bundle) {
    const fs::path macos = bundle / "Contents" / "MacOS";
    std::error_code ec;
    if (!fs::is_directory(macos, ec))
        return std::nullopt;
    std::string stem = bundle.filename().string();
    // The caller has already tested for the ".app" ending, so there are four characters to drop:
    // "Foo.app" gives "Foo".
    stem.resize(stem.size() - 4);
    if (const auto named = fw::FindNameIgnoringCase(
            macos.string(), stem, [](const std::string &path) { return fw::IsExecutableFile(path); }))
        return macos / *named;
    std::vector<fs::path> programs;
    for (const auto &entry : fs::directory_iterator(macos, ec))
        if (fw::IsExecutableFile(entry.path().string()))
            programs.push_back(entry.path());
    // With two or more programs there is no telling which is the main one, so none is picked.
    if (programs.size() == 1)
        return programs.front();
    return std::nullopt;
}

// The general escapes of a desktop entry's string values.
std::string unescapeValue(const std::string &v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        // An unknown escape keeps its backslash, because Exec values carry a second layer of
        // quoting that execProgramWord undoes later. A file's \\$ becomes \$ here and a plain $
        // there, inside double quotes.
        default:
            out += '\\';
            out += v[i];
            break;
        }
    }
    return out;
}

// An empty string means that the key was missing or had no value. readDesktopEntry also uses this
// to tell whether a key is already taken, so "Exec=" followed by "Exec=foo" gives foo.
struct DesktopEntry {
    std::string type, exec, name;
    bool hidden = false;
};

// Gives none only when the file cannot be opened or has no [Desktop Entry] group; missing keys are
// left for the callers to judge.
std::optional<DesktopEntry> readDesktopEntry(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    DesktopEntry entry;
    bool inMainGroup = false, sawMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line, and with it the group header below
        // would not compare equal.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Any other group, such as a [Desktop Action ...] one, switches reading off, so the
            // Exec line of an action is not taken for the entry's own.
            inMainGroup = line == "[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::string value = line.substr(eq + 1);
        // A value of nothing but spaces has no first other character and is erased whole.
        value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size()
                                                                         : value.find_first_not_of(' '));
        // The first line of a key counts; localised keys ("Name[ja]") are other keys.
        if (key == "Type" && entry.type.empty())
            entry.type = unescapeValue(value);
        else if (key == "Exec" && entry.exec.empty())
            entry.exec = unescapeValue(value);
        else if (key == "Name" && entry.name.empty())
            entry.name = unescapeValue(value);
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    if (!sawMainGroup)
        return std::nullopt;
    return entry;
}

// The list serves two lookups. isInterpreterName compares it with the result of baseProgramName,
// so a name must be in lower case to match there. installedInterpreters searches $PATH for each
// name exactly as spelled, which is where forms with a digit, such as kde-open5, count.
const char *const kInterpreters[] = {
    // shells
    "sh",
    "bash",
    "dash",
    "zsh",
    "ksh",
    "mksh",
    "pdksh",
    "oksh",
    "yash",
    "csh",
    "tcsh",
    "fish",
    "rc",
    "es",
    "nu",
    "busybox",
    "toybox",
    "env",
    "nohup",
    "setsid",
    "xargs",
    "sudo",
    "doas",
    "pkexec",
    "su",
    "script",
    // script interpreters
    "python",
    "pypy",
    "perl",
    "ruby",
    "irb",
    "node",
    "nodejs",
    "deno",
    "bun",
    "php",
    "lua",
    "luajit",
    "tclsh",
    "wish",
    "expect",
    "awk",
    "gawk",
    "mawk",
    "nawk",
    "pwsh",
    "powershell",
    "rscript",
    "r",
    "guile",
    "racket",
    "sbcl",
    "clisp",
    "ecl",
    "julia",
    "ocaml",
    "escript",
    "erl",
    "elixir",
    "java",
    "jshell",
    "groovy",
    "scala",
    "kotlin",
    "dotnet",
    "mono",
    "runghc",
    "runhaskell",
    "swift",
    "gdb",
    "vim",
    "nvim",
    "emacs",
    // generic openers (would hand the file on to whatever opens it, this program included)
    "xdg-open",
    "gio",
    "gvfs-open",
    "kde-open",
    "kde-open5",
    "kioclient",
    "kioclient5",
    "exo-open",
    "mimeopen",
    "open",
    "see",
    "run-mailcap",
    "sensible-editor",
    "sensible-browser",
    "x-www-browser",
    "x-terminal-emulator",
};

// The name without a trailing version: "python3.11" -> "python", "tclsh8.6" -> "tclsh".
std::string baseProgramName(std::string name) {
    name = fw::Lowercase(name);
    while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '.' ||
                             name.back() == '-' || name.back() == '_'))
        name.pop_back();
    return name;
}

bool isInterpreterName(const std::string &name) {
    const std::string base = baseProgramName(name);
    for (const char *known : kInterpreters)
        if (base == known)
            return true;
    return false;
}

// The program that starts desktop entries: "gio launch ENTRY FILE".
std::string desktopLauncherProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("gio")).toStdString();
}

// A script starting with "#!" fails this test, and so does a file shorter than four bytes, because
// the read itself fails.
bool startsWithElfMagic(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

bool sameBytes(const fs::path &a, const fs::path &b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y)
        return false;
    char bx[65536], by[65536];
    // gcount tells how much of a block was really read, so a short last block is compared only up
    // to its end. Two files of 100000 bytes take three rounds, of 65536, 34464 and 0 bytes; the
    // empty round means that both ended without a difference.
    while (true) {
        x.read(bx, sizeof bx);
        y.read(by, sizeof by);
        if (x.gcount() != y.gcount() || !std::equal(bx, bx + x.gcount(), by))
            return false;
        if (x.gcount() == 0)
            return true;
    }
}

// The shells and interpreters this system has: /etc/shells and every known
// interpreter name found on $PATH, links followed.
std::vector<fs::path> installedInterpreters() {
    std::vector<fs::path> found;
    std::error_code ec;
    // Paths that do not resolve to a regular file are passed over. One file may be listed several
    // times, for instance from /etc/shells and again from $PATH, which costs only a repeated
    // comparison.
    auto add = [&](const fs::path &p) {
        const fs::path real = fs::canonical(p, ec);
        if (!ec && fs::is_regular_file(real, ec))
            found.push_back(real);
    };
    std::ifstream shells("/etc/shells");
    for (std::string line; std::getline(shells, line);)
        if (!line.empty() && line[0] == '/')
            add(line);
    for (const char *name : kInterpreters) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            add(path.toStdString());
    }
    return found;
}

// A copy of a shell or interpreter under another name.
bool isCopyOfInterpreter(const fs::path &program) {
    std::error_code ec;
    const auto size = fs::file_size(program, ec);
    // When the size cannot be read, the answer is the one that makes isSafeProgram refuse the
    // program.
    if (ec)
        return true;
    for (const fs::path &known : installedInterpreters()) {
        // Comparing sizes first is cheap and spares reading the contents of nearly all candidates.
        const auto knownSize = fs::file_size(known, ec);
        if (!ec && knownSize == size && sameBytes(program, known))
            return true;
    }
    return false;
}

// A compiled program, links followed, that is no shell, interpreter or generic
// opener by name and no copy of one.
bool isSafeProgram(const fs::path &path) {
    std::error_code ec;
    const fs::path program = fs::canonical(path, ec);
    if (ec || !fw::IsExecutableFile(program.string()) || !startsWithElfMagic(program))
        return false;
    // The name test comes first because the copy test searches $PATH for the whole list and may
    // read large files.
    return !IsCommandInterpreter(program.string()) && !isCopyOfInterpreter(program);
}

// The program word of an Exec line, unquoted as the desktop's launcher splits
// it ('…', "…" with backslash escapes, a backslash outside quotes); empty when
// the line has none or ends inside quotes.
std::string execProgramWord(const std::string &exec) {
    std::string word;
    std::size_t i = exec.find_first_not_of(" \t");
    if (i == std::string::npos)
        return {};
    // Holds the quote character that is open, or 0 outside quotes. For "/opt/My App/run" %f the
    // blank inside the quotes joins the word and the one after the closing quote ends it, giving
    // /opt/My App/run.
    char quote = 0;
    for (; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (quote == '"') {
            // Inside double quotes a backslash escapes only the double quote, the backquote, the
            // dollar sign and itself; before any other character it stays in the word.
            if (c == '"')
                quote = 0;
            else if (c == '\\' && i + 1 < exec.size() &&
                     std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                word += exec[++i];
            else
                word += c;
        } else if (c == ' ' || c == '\t') {
            break;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else {
            word += c;
        }
    }
    return quote ? std::string() : word;
}

// The program a desktop entry's Exec line starts: an absolute path as it
// stands, a bare name found on $PATH; none otherwise.
std::optional<fs::path> execProgram(const std::string &exec) {
    const std::string word = execProgramWord(exec);
    if (word.empty())
        return std::nullopt;
    // A relative path such as bin/tool would depend on the current folder, so it gives none.
    if (word.find('/') != std::string::npos)
        return word.front() == '/' ? std::optional<fs::path>(word) : std::nullopt;
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(word));
    if (found.isEmpty())
        return std::nullopt;
    return fs::path(found.toStdString());
}

} // namespace

// The returned text has its value escapes undone but still holds its quotes and field codes such
// as %f, so it is not yet a program path.
std::optional<std::string> DesktopEntryExec(const std::string &entry) {
    const fs::path file(entry);
    std::error_code ec;
    if (!fw::EndsWithText(file.filename().string(), ".desktop") || !fs::is_regular_file(file, ec))
        return std::nullopt;
    const auto read = readDesktopEntry(file);
    if (!read || read->type != "Application" || read->exec.empty())
        return std::nullopt;
    return read->exec;
}

bool IsSafeDocumentReceiver(const std::vector<std::string> &argv) {
    if (argv.empty())
        return false;
    const std::string gio = desktopLauncherProgram();
    // This is the form LaunchCommand builds for a desktop entry. Without this branch gio itself
    // would be judged, and since its name is in kInterpreters, every desktop entry would be
    // refused. An entry whose program cannot be worked out is refused too.
    if (argv.size() == 4 && !gio.empty() && argv[0] == gio && argv[1] == "launch") {
        // The entry's Exec line starts its program: the same rule holds for it.
        const auto exec = DesktopEntryExec(argv[2]);
        const auto program = exec ? execProgram(*exec) : std::nullopt;
        return program && isSafeProgram(*program);
    }
    return isSafeProgram(argv[0]);
}

// Tests the name as given and then that of the file it leads to, so a link called "viewer" that
// points to bash is recognised as well. A path that cannot be resolved is judged by its given name
// alone.
bool IsCommandInterpreter(const std::string &program) {
    const fs::path p(program);
    if (isInterpreterName(p.filename().string()))
        return true;
    std::error_code ec;
    const fs::path resolved = fs::canonical(p, ec);
    return !ec && isInterpreterName(resolved.filename().string());
}

// The reference holds only while this backend stays installed: setLauncher drops the slot's share
// of the old one, so fetch it anew rather than keeping it.
Launcher &launcher() {
    return gLauncherBackend.Get();
}

void setLauncher(std::shared_ptr<Launcher> backend) {
    gLauncherBackend.Set(std::move(backend));
}

std::optional<std::vector<std::string>> LaunchCommand(const std::string &application,
                                                      const std::string &document) {
    const fs::path app(application);
    // An absolute path keeps the result independent of the current folder; bare application names
    // are not looked up here.
    if (!app.is_absolute() || document.empty())
        return std::nullopt;
    std::error_code ec;
    // A folder counts only as a bundle: /Apps/Foo.app with the program Contents/MacOS/Foo gives
    // that program's full path followed by the document.
    if (fs::is_directory(app, ec)) {
        if (!fw::EndsWithText(app.filename().string(), ".app"))
            return std::nullopt;
        auto program = bundleProgram(app);
        if (!program)
            return std::nullopt;
        return std::vector<std::string>{program->string(), document};
    }
    if (!fs::is_regular_file(app, ec))
        return std::nullopt;
    if (fw::EndsWithText(app.filename().string(), ".desktop")) {
        // The desktop's own launcher reads the entry and starts its Exec line.
        auto entry = readDesktopEntry(app);
        // The entry is read beforehand so that one that is hidden, is no application or has
        // nothing to start is refused here instead of being passed to gio.
        if (!entry || entry->hidden || entry->type != "Application" || entry->exec.empty())
            return std::nullopt;
        const std::string gio = desktopLauncherProgram();
        if (gio.empty())
            return std::nullopt;
        // The entry's path is passed on, not its Exec line, so gio deals with the quoting and
        // field codes. Keep the order and the count of four: IsSafeDocumentReceiver recognises the
        // command by them and reads the entry from the third place.
        return std::vector<std::string>{gio, "launch", application, document};
    }
    if (!fw::IsExecutableFile(app.string()))
        return std::nullopt;
    return std::vector<std::string>{application, document};
}

} // namespace desktop

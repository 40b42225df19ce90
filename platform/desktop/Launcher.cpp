#include "platform/desktop/Launcher.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <QStandardPaths>
#include <QString>

#include "platform/desktop/SystemLauncher.h"

namespace desktop {

namespace {

namespace fs = std::filesystem;

std::mutex gBackendMutex;
std::shared_ptr<Launcher> gBackend;

bool equalsIgnoringCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool endsWithIgnoringCase(const std::string &s, const std::string &suffix) {
    return s.size() >= suffix.size() && equalsIgnoringCase(s.substr(s.size() - suffix.size()), suffix);
}

bool isExecutableFile(const fs::path &p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The program of an application bundle: Contents/MacOS/<bundle name without
// ".app">, the same name in another letter case, or the folder's only program.
std::optional<fs::path> bundleProgram(const fs::path &bundle) {
    const fs::path macos = bundle / "Contents" / "MacOS";
    std::error_code ec;
    if (!fs::is_directory(macos, ec))
        return std::nullopt;
    std::string stem = bundle.filename().string();
    stem.resize(stem.size() - 4);
    if (isExecutableFile(macos / stem))
        return macos / stem;
    std::vector<fs::path> programs;
    for (const auto &entry : fs::directory_iterator(macos, ec)) {
        if (!isExecutableFile(entry.path()))
            continue;
        if (equalsIgnoringCase(entry.path().filename().string(), stem))
            return entry.path();
        programs.push_back(entry.path());
    }
    if (programs.size() == 1)
        return programs.front();
    return std::nullopt;
}

// The general escapes of a desktop entry's string values.
std::string unescapeValue(const std::string &v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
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
        default:
            out += '\\';
            out += v[i];
            break;
        }
    }
    return out;
}

struct DesktopEntry {
    std::string type, exec, name;
    bool hidden = false;
};

std::optional<DesktopEntry> readDesktopEntry(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    DesktopEntry entry;
    bool inMainGroup = false, sawMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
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

// Splits an Exec value into words: blanks separate, "..." quotes with \" \` \$ \\ escapes.
std::optional<std::vector<std::string>> splitExec(const std::string &exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 == exec.size())
                    return std::nullopt;
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            quoted = inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.push_back(word);
    return words;
}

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
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

} // namespace

bool IsCommandInterpreter(const std::string &program) {
    const fs::path p(program);
    if (isInterpreterName(p.filename().string()))
        return true;
    std::error_code ec;
    const fs::path resolved = fs::canonical(p, ec);
    return !ec && isInterpreterName(resolved.filename().string());
}

Launcher &launcher() {
    std::lock_guard lock(gBackendMutex);
    if (!gBackend)
        gBackend = std::make_shared<SystemLauncher>();
    return *gBackend;
}

void setLauncher(std::shared_ptr<Launcher> backend) {
    std::lock_guard lock(gBackendMutex);
    gBackend = std::move(backend);
}

std::optional<std::vector<std::string>> ExpandDesktopExec(const std::string &exec,
                                                          const std::string &document,
                                                          const std::string &entryName,
                                                          const std::string &entryPath) {
    auto words = splitExec(exec);
    if (!words)
        return std::nullopt;
    std::vector<std::string> out;
    bool documentPlaced = false;
    for (const std::string &w : *words) {
        if (w == "%F" || w == "%U" || w == "%f" || w == "%u") {
            if (!documentPlaced)
                out.push_back(document);
            documentPlaced = true;
            continue;
        }
        std::string expanded;
        bool dropWord = false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '%' || i + 1 == w.size()) {
                expanded += w[i];
                continue;
            }
            const char code = w[++i];
            switch (code) {
            case '%':
                expanded += '%';
                break;
            case 'f':
            case 'u':
                if (!documentPlaced)
                    expanded += document;
                documentPlaced = true;
                break;
            case 'F':
            case 'U':
                // A list code inside a word has no defined meaning: the word goes.
                dropWord = true;
                break;
            case 'c':
                expanded += entryName;
                break;
            case 'k':
                expanded += entryPath;
                break;
            default:
                break; // %i and the deprecated codes expand to nothing
            }
        }
        if (!dropWord && !(expanded.empty() && w.size() == 2 && w[0] == '%'))
            out.push_back(expanded);
    }
    if (!documentPlaced || out.empty())
        return std::nullopt;
    return out;
}

std::optional<std::vector<std::string>> LaunchCommand(const std::string &application,
                                                      const std::string &document) {
    const fs::path app(application);
    if (!app.is_absolute() || document.empty())
        return std::nullopt;
    std::error_code ec;
    if (fs::is_directory(app, ec)) {
        if (!endsWithIgnoringCase(app.filename().string(), ".app"))
            return std::nullopt;
        auto program = bundleProgram(app);
        if (!program)
            return std::nullopt;
        return std::vector<std::string>{program->string(), document};
    }
    if (!fs::is_regular_file(app, ec))
        return std::nullopt;
    if (endsWithIgnoringCase(app.filename().string(), ".desktop")) {
        auto entry = readDesktopEntry(app);
        if (!entry || entry->hidden || entry->type != "Application" || entry->exec.empty())
            return std::nullopt;
        auto argv = ExpandDesktopExec(entry->exec, document, entry->name, application);
        if (!argv)
            return std::nullopt;
        std::string &program = argv->front();
        if (program.find('/') == std::string::npos) {
            const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
            if (found.isEmpty())
                return std::nullopt;
            program = found.toStdString();
        }
        if (!fs::path(program).is_absolute() || !isExecutableFile(program))
            return std::nullopt;
        return argv;
    }
    if (!isExecutableFile(app))
        return std::nullopt;
    return std::vector<std::string>{application, document};
}

} // namespace desktop

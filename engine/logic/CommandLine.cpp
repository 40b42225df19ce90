/*
 * Keeps a command line as an ordered list of template and value pieces, and expands, cuts, prints
 * and splits that list. Searches go through find, which looks at template pieces only, so text
 * that was put in as a value is never matched. Each edit builds or splices pieces and then calls
 * normalize, which the next search relies on. Words reads the finished list as shell-like words,
 * while Text and ShellText join it back into one string. SplitCommandWords and MaskCredentials
 * work on plain text that has no pieces.
 */
#include "engine/logic/CommandLine.h"

#include <algorithm>
#include <cctype>

#include "platform/framework/Text.h"

namespace engine {

CommandLine::CommandLine(std::string templateText) {
    pieces_.push_back({std::move(templateText), false});
    normalize();
}

// Restores the rule that no template piece is empty and no two template pieces are neighbours.
// find looks inside one piece at a time, so a placeholder split over two neighbouring template
// pieces would be missed. Empty values are kept: they still separate the template text on either
// side, and inside quotes they stand for an empty argument.
void CommandLine::normalize() {
    std::vector<LinePiece> out;
    for (auto &p : pieces_) {
        if (!p.value && p.text.empty())
            continue;
        if (!p.value && !out.empty() && !out.back().value)
            out.back().text += p.text;
        else
            out.push_back(std::move(p));
    }
    pieces_ = std::move(out);
}

std::optional<CommandLine::Hit> CommandLine::find(std::string_view text, std::size_t fromPiece,
                                                  std::size_t fromOffset) const {
    if (text.empty())
        return std::nullopt;
    for (std::size_t i = fromPiece; i < pieces_.size(); ++i) {
        if (pieces_[i].value)
            continue;
        // The offset belongs to the starting piece only; later pieces are searched from their
        // beginning.
        const std::size_t at = fw::FindText(pieces_[i].text, text, i == fromPiece ? fromOffset : 0);
        if (at != std::string::npos)
            return Hit{i, at};
    }
    return std::nullopt;
}

bool CommandLine::Contains(std::string_view text) const {
    return find(text).has_value();
}

// Builds a new list instead of editing in place, so the replacement is not searched during this
// call even when it holds the searched text itself. Replacing "X" in "aXbX" by a value v yields
// "a", v, "b", v and an empty template piece, which normalize drops; the count is 2.
int CommandLine::ReplaceAllWith(std::string_view text, const std::vector<LinePiece> &replacement) {
    int count = 0;
    std::vector<LinePiece> out;
    for (const auto &p : pieces_) {
        // Empty search text has to be passed over here: a match of length zero would leave start
        // where it is and the loop below would not end.
        if (p.value || text.empty()) {
            out.push_back(p);
            continue;
        }
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = fw::FindText(p.text, text, start);
            if (at == std::string::npos)
                break;
            out.push_back({p.text.substr(start, at - start), false});
            out.insert(out.end(), replacement.begin(), replacement.end());
            start = at + text.size();
            ++count;
        }
        out.push_back({p.text.substr(start), false});
    }
    pieces_ = std::move(out);
    normalize();
    return count;
}

int CommandLine::ReplaceAll(std::string_view text, const std::string &value) {
    return ReplaceAllWith(text, {LinePiece{value, true}});
}

int CommandLine::RemoveAll(std::string_view text) {
    // With no pieces put in, normalize joins the text on both sides of each match. The pass is
    // single, so a match that forms at such a join stays: removing "ab" from "aabb" leaves "ab"
    // and returns 1.
    return ReplaceAllWith(text, {});
}

bool CommandLine::ReplaceFirst(std::string_view text, const std::string &value) {
    const auto hit = find(text);
    if (!hit)
        return false;
    const LinePiece p = pieces_[hit->piece];
    // The piece is split into the text before the match, the value and the text after it. Either
    // template part may be empty, which normalize cleans up.
    std::vector<LinePiece> repl = {{p.text.substr(0, hit->offset), false},
                                   {value, true},
                                   {p.text.substr(hit->offset + text.size()), false}};
    pieces_.erase(pieces_.begin() + static_cast<long>(hit->piece));
    pieces_.insert(pieces_.begin() + static_cast<long>(hit->piece), repl.begin(), repl.end());
    normalize();
    return true;
}

std::optional<std::string> CommandLine::TextAfter(std::string_view marker, char stop) const {
    const auto hit = find(marker);
    if (!hit)
        return std::nullopt;
    std::string out;
    for (std::size_t i = hit->piece; i < pieces_.size(); ++i) {
        const LinePiece &p = pieces_[i];
        if (p.value) {
            out += p.text;
            continue;
        }
        const std::size_t from = i == hit->piece ? hit->offset + marker.size() : 0;
        const std::size_t end = p.text.find(stop, from);
        if (end != std::string::npos) {
            out += p.text.substr(from, end - from);
            return out;
        }
        out += p.text.substr(from);
    }
    return out;
}

// Unlike TextAfter, this looks for stop inside values too: on a value a"b.mp4 after the marker, a
// double quote as stop cuts only the a. The stop character itself is not removed and begins the
// text that remains. Without a stop character, everything after the marker is cut.
std::optional<std::string> CommandLine::CutAfterAndReplace(std::string_view marker, char stop,
                                                           std::string_view replacement) {
    const auto hit = find(marker);
    if (!hit)
        return std::nullopt;
    std::string cut;
    std::vector<LinePiece> out(pieces_.begin(), pieces_.begin() + static_cast<long>(hit->piece));
    const LinePiece &first = pieces_[hit->piece];
    out.push_back({first.text.substr(0, hit->offset), false});
    // Added as template text, so later searches find placeholders in it and Words parses its
    // quotes and blanks.
    out.push_back({std::string(replacement), false});
    bool stopped = false;
    for (std::size_t i = hit->piece; i < pieces_.size(); ++i) {
        const LinePiece &p = pieces_[i];
        const std::size_t from = i == hit->piece ? hit->offset + marker.size() : 0;
        if (stopped) {
            out.push_back(p);
            continue;
        }
        const std::size_t end = p.text.find(stop, from);
        if (end == std::string::npos) {
            cut += p.text.substr(from);
            continue;
        }
        cut += p.text.substr(from, end - from);
        // The rest keeps its value flag, so the remaining half of a value is still neither
        // searched nor parsed.
        out.push_back({p.text.substr(end), p.value});
        stopped = true;
    }
    pieces_ = std::move(out);
    normalize();
    return cut;
}

std::string CommandLine::Text() const {
    std::string out;
    for (const auto &p : pieces_)
        out += p.text;
    return out;
}

std::string CommandLine::ShellText() const {
    std::string out;
    for (const auto &p : pieces_) {
        if (!p.value) {
            out += p.text;
            continue;
        }
        for (char c : p.text) {
            if (c == '"' || c == '\\' || c == '$' || c == '`')
                out += '\\';
            out += c;
        }
    }
    return out;
}

namespace {

bool isNameStart(char c) {
    // The cast is needed because isalpha is undefined for negative char values, which bytes above
    // 127 can be.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

// The expansion a "$" starts in sh, when the next character starts one.
std::string dollarError(std::string_view text, std::size_t i) {
    // A dollar sign at the end of its template piece counts as a plain character, even when a
    // value follows it.
    if (i + 1 >= text.size())
        return {};
    const char n = text[i + 1];
    if (n == '(')
        return "refused: the command line holds a shell command substitution \"$(\"";
    if (n == '{' || isNameStart(n))
        return "refused: the command line holds a shell variable \"$" + std::string(1, n) + "\"";
    return {};
}

std::string operatorError(char c) {
    if (c == '\n' || c == '\r')
        return "refused: the command line holds a line break";
    return std::string("refused: the command line holds the shell operator \"") + c + "\"";
}

} // namespace

// Reads the pieces as one stream: the quote state and the word being built carry over from piece
// to piece. The pieces -o ", the value my file and " therefore give the two words -o and my file.
// A refusal returns at once with the words collected so far still in the result, so callers must
// check ok() before using them.
CommandWords CommandLine::Words() const {
    enum class Quote { None, Single, Double };
    CommandWords result;
    std::string word;
    bool inWord = false;
    Quote quote = Quote::None;
    // inWord is kept apart from the word's text so that "" yields an empty argument, while a run
    // of blanks yields none.
    auto endWord = [&] {
        if (inWord)
            result.words.push_back(word);
        word.clear();
        inWord = false;
    };
    for (const auto &p : pieces_) {
        if (p.value) {
            word += p.text;
            // An empty value outside quotes starts no argument of its own; between quotes it gives
            // an empty one.
            if (!p.text.empty() || quote != Quote::None)
                inWord = true;
            continue;
        }
        const std::string &t = p.text;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            switch (quote) {
            case Quote::Single:
                if (c == '\'')
                    quote = Quote::None;
                else
                    word += c;
                break;
            case Quote::Double:
                if (c == '"') {
                    // Inside double quotes a backslash escapes only these characters. Before any
                    // other it stays in the word, so "a\b" keeps its backslash.
                    quote = Quote::None;
                } else if (c == '\\' && i + 1 < t.size() &&
                           (t[i + 1] == '$' || t[i + 1] == '`' || t[i + 1] == '"' || t[i + 1] == '\\' ||
                            t[i + 1] == '\n')) {
                    if (t[i + 1] != '\n')
                        word += t[i + 1];
                    ++i;
                } else if (c == '`') {
                    result.error = "refused: the command line holds a shell command substitution \"`\"";
                    return result;
                } else if (c == '$' && !dollarError(t, i).empty()) {
                    result.error = dollarError(t, i);
                    return result;
                } else {
                    word += c;
                }
                break;
            case Quote::None:
                if (c == ' ' || c == '\t') {
                    endWord();
                } else if (c == '\'') {
                    quote = Quote::Single;
                    inWord = true;
                } else if (c == '"') {
                    quote = Quote::Double;
                    inWord = true;
                } else if (c == '\\') {
                    // The check sees this template piece only, so a backslash directly before a
                    // value is refused as well.
                    if (i + 1 >= t.size()) {
                        result.error = "refused: the command line ends in a backslash";
                        return result;
                    }
                    // A backslash before a line break continues the line: both characters vanish
                    // and no word is started.
                    if (t[i + 1] != '\n') {
                        word += t[i + 1];
                        inWord = true;
                    }
                    // Reached only for unquoted template text; the same characters inside quotes
                    // or in a value are ordinary text.
                    ++i;
                } else if (c == '|' || c == ';' || c == '&' || c == '<' || c == '>' || c == '(' || c == ')' ||
                           c == '\n' || c == '\r') {
                    result.error = operatorError(c);
                    return result;
                } else if (c == '`') {
                    result.error = "refused: the command line holds a shell command substitution \"`\"";
                    return result;
                } else if (c == '$' && !dollarError(t, i).empty()) {
                    result.error = dollarError(t, i);
                    return result;
                } else {
                    word += c;
                    inWord = true;
                }
                break;
            }
        }
    }
    if (quote != Quote::None) {
        result.error = "refused: the command line has a quote that is not closed";
        return result;
    }
    // The last word usually has no blank after it to end it.
    endWord();
    return result;
}

CommandWords SplitCommandWords(const std::string &text) {
    return CommandLine(text).Words();
}

namespace {

// Number of UTF-8 characters in text (continuation bytes not counted).
std::size_t utf8Length(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx, so "é", two bytes long, counts once.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

// Scans for an option at the start of a word, then masks what follows the first colon of its
// value: -U bob:pass -x becomes -U bob:**** -x. A value without a colon is left as it is.
std::string MaskCredentials(const std::string &text) {
    static const char *const options[] = {"--proxy-user", "--user", "-U", "-u"};
    std::string out = text;
    std::size_t i = 0;
    while (i < out.size()) {
        const bool wordStart =
            i == 0 || out[i - 1] == ' ' || out[i - 1] == '\t' || out[i - 1] == '"' || out[i - 1] == '\'';
        const char *matched = nullptr;
        if (wordStart && out[i] == '-')
            for (const char *opt : options) {
                const std::string_view o(opt);
                if (out.compare(i, o.size(), o) == 0) {
                    const std::size_t after = i + o.size();
                    // Short options may have their value attached, as in -Ubob:pass. Long ones
                    // need a blank or "=" after them, so --username is not taken for --user.
                    const bool longOpt = o.size() > 2;
                    const char next = after < out.size() ? out[after] : '\0';
                    if (next == ' ' || (longOpt && next == '=') ||
                        (!longOpt && next != '\0' && next != ' ')) {
                        matched = opt;
                        break;
                    }
                }
            }
        if (!matched) {
            ++i;
            continue;
        }
        std::size_t v = i + std::string_view(matched).size();
        while (v < out.size() && (out[v] == ' ' || out[v] == '='))
            ++v;
        char closing = ' ';
        // A quoted value runs to the matching quote and may hold blanks; an unquoted one ends at
        // the next blank.
        if (v < out.size() && (out[v] == '"' || out[v] == '\'')) {
            closing = out[v];
            ++v;
        }
        std::size_t end = out.find(closing, v);
        if (end == std::string::npos)
            end = out.size();
        // A colon at or past end belongs to a later argument and must not be used.
        const std::size_t colon = out.find(':', v);
        if (colon != std::string::npos && colon < end) {
            const std::size_t n = utf8Length(std::string_view(out).substr(colon + 1, end - colon - 1));
            out.replace(colon + 1, end - colon - 1, std::string(n, '*'));
            // The asterisks can take fewer bytes than the password did, so end is computed again
            // before the scan resumes there.
            end = colon + 1 + n;
        }
        i = end;
    }
    return out;
}

} // namespace engine

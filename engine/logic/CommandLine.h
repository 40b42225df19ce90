#pragma once
// One command line while its template is expanded, and its split into words.
//
// A line is a sequence of pieces: template text, in which placeholders are
// still found, and values that replaced a placeholder. A value is never searched
// again, so a title that holds "<%OutputFile%>" or a file name that holds a quote
// stays exactly what it is. Splitting into words reads the template text the way
// sh reads a simple command ('…', "…" with backslash escapes, blanks between
// words) and puts each value into its word whole: a value is always part of one
// argument, whatever characters it holds. Template text that would make a shell
// do more than run one program (| ; & < > ( ), a back quote, $(…), ${…}, $name,
// a line break) is refused with an error rather than passed on literally.
//
// Text searches ignore ASCII letter case, as the placeholders and option words
// are ASCII.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct LinePiece {
    std::string text;
    bool value = false; // put in for a placeholder; never searched or parsed
};

// The words of a line, or why it cannot run without a shell.
struct CommandWords {
    std::vector<std::string> words;
    std::string error; // empty when the line splits cleanly
    bool ok() const { return error.empty(); }
};

class CommandLine {
public:
    CommandLine() = default;
    explicit CommandLine(std::string templateText);

    const std::vector<LinePiece> &Pieces() const { return pieces_; }

    // Whether the template text holds text (letter case ignored).
    bool Contains(std::string_view text) const;
    // Replaces every occurrence of text in the template text by value (one
    // value piece each); the number replaced.
    int ReplaceAll(std::string_view text, const std::string &value);
    // Replaces the first occurrence only; false when there is none.
    bool ReplaceFirst(std::string_view text, const std::string &value);
    // Replaces every occurrence of text in the template text by the pieces given.
    int ReplaceAllWith(std::string_view text, const std::vector<LinePiece> &replacement);
    // Removes every occurrence of text from the template text.
    int RemoveAll(std::string_view text);

    // The text that follows the first occurrence of marker, values included, up to
    // the first `stop` character in template text (values are taken whole) or the
    // end; none when the marker is missing.
    std::optional<std::string> TextAfter(std::string_view marker, char stop) const;
    // The text after the first occurrence of marker up to the first `stop`
    // character anywhere (values included) or the end; that text is removed and the
    // marker replaced by the template text `replacement`. Returns the removed text;
    // none when the marker is missing.
    std::optional<std::string> CutAfterAndReplace(std::string_view marker, char stop,
                                                  std::string_view replacement);

    // The line as text: template text and values as they are.
    std::string Text() const;
    // The line as a shell would need it: each value with a backslash before every
    // double quote, backslash, dollar sign and back quote (the template puts values
    // between double quotes).
    std::string ShellText() const;

    // The words of the line (see above).
    CommandWords Words() const;

private:
    // Finds text in template pieces from (piece, offset); npos piece when none.
    struct Hit {
        std::size_t piece;
        std::size_t offset;
    };
    std::optional<Hit> find(std::string_view text, std::size_t fromPiece = 0,
                            std::size_t fromOffset = 0) const;
    void normalize();

    std::vector<LinePiece> pieces_;
};

// sh-style words of a plain text (no values), with the same refusals.
CommandWords SplitCommandWords(const std::string &text);

// The text with the password of every credential option (-U, --proxy-user, -u,
// --user followed by user ":" password) replaced by one asterisk per character.
std::string MaskCredentials(const std::string &text);

} // namespace engine

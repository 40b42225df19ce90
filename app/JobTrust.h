#pragma once
// Job files from outside: a job file the program did not sign runs only after
// the user has seen what it would do and agreed, unless the command line named
// it after "--trust" (for scripts that write their own job files).
#include <string>
#include <vector>

#include "platform/framework/FolderItem.h"
#include "platform/framework/ui/Dialogs.h"

class CConvSetting;

namespace JobTrust {

// The command-line word before the job files a script vouches for.
inline constexpr const char *kTrustOption = "--trust";

// Trusts the file at path (as it resolves now) for this run of the program.
void TrustFile(const std::string &path);
bool IsTrustedFile(const fw::FolderItem &file);
// Forgets every trusted file (tests).
void Reset();

// The documents of a command line or a hand-over: each word that does not
// begin with "-" is a document; a document after "--trust" is trusted on the
// way. The words are absolute paths already.
std::vector<std::string> TakeDocuments(const std::vector<std::string> &words);

// What the job would do, one item a line: the job file, every distinct
// program its command lines run, the input, the output and what LaunchApp
// would start (for a desktop entry its Exec line) or why it would not be
// started. outputChoice names the job's output type as the window shows it.
std::string Summary(const CConvSetting &job, const fw::FolderItem &file, const std::string &outputChoice);
// The job's command lines, one a line, each word quoted where it holds more
// than letters, digits and plain punctuation. In both texts control and format
// characters show as U+FFFD and very long words are cut, so they show what runs
// and nothing can hide in them.
std::string CommandLines(const CConvSetting &job);
// A word as a command line shows it: as it stands, or between double quotes
// with a backslash before each double quote, backslash, dollar sign and back
// quote.
std::string QuotedWord(const std::string &word);

// Text as a question may show it: control and format characters (such as
// bidirectional overrides) replaced by U+FFFD, a very long text cut.
std::string ShownText(const std::string &text);
// Puts intro, a blank line and listing into the question's explanation; a
// listing too long for it is cut there and unfolds whole under the details.
void SetListing(fw::MessageDialog &question, const std::string &intro, const std::string &listing);

// Whether the job read from file may run: a job the program signed, a file
// named after "--trust", or a job the user agrees to in the question (the
// summary above the command lines, which scroll; "実行しない" is the default
// button and Escape). An agreed job becomes CConvSetting::Origin::Agreed.
bool MayRun(CConvSetting &job, const fw::FolderItem &file, const std::string &outputChoice);

} // namespace JobTrust

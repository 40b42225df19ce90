/*
 * Decides whether a job file may run its commands, asking the user when its origin is outside and
 * it is not on the trusted list. TakeDocuments and TrustFile fill that list, a set of resolved
 * paths shared by the whole process until Reset; MayRun consults it before it builds a question
 * from Summary and CommandLines. Both pass text taken from the job through ShownText and quote
 * words only after that, so shortening never cuts off a closing quote. An agreement is recorded in
 * the job itself, not in the list.
 */
#include "app/JobTrust.h"

#include "engine/logic/CommandExpander.h"
#include "engine/logic/CommandLine.h"
#include "platform/desktop/Launcher.h"
#include "platform/framework/ui/Dialogs.h"
#include "settings/CConvSetting.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

namespace JobTrust {

namespace {

// Words longer than this are cut in the question.
constexpr qsizetype kShownWordLength = 1000;
// The explanation shows this many lines; the rest unfolds under the details.
constexpr std::size_t kExplanationLines = 40;

std::set<std::string> &trusted() {
    static std::set<std::string> files;
    return files;
}

// Follows links and removes relative parts, so one file reached by two paths yields one key. A
// path that does not exist or cannot be resolved gives an empty string, which the callers treat as
// not trusted.
std::string resolved(const std::string &path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? std::string() : real.string();
}

} // namespace

std::string ShownText(const std::string &text) {
    QString out = QString::fromStdString(text);
    // Line breaks and bidirectional marks are among the characters replaced, so a file name cannot
    // use them to upset the layout of the question.
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar::ReplacementCharacter;
    // The length counts UTF-16 units and is read before the text is replaced: 1200 units become
    // the first 1000 and a note that names 1200.
    if (out.size() > kShownWordLength)
        out = out.left(kShownWordLength) + QStringLiteral("…（全%1文字）").arg(out.size());
    return out.toStdString();
}

void SetListing(fw::MessageDialog &question, const std::string &intro, const std::string &listing) {
    std::size_t lines = 0, cut = 0;
    while (cut < listing.size() && lines < kExplanationLines) {
        const std::size_t end = listing.find('\n', cut);
        cut = end == std::string::npos ? listing.size() : end + 1;
        ++lines;
    }
    question.Explanation = intro + "\n\n" + listing.substr(0, cut);
    if (cut < listing.size()) {
        question.Explanation += "…（続きは「詳細を表示」で見られます）";
        question.Details = listing;
    }
}

void TrustFile(const std::string &path) {
    if (std::string real = resolved(path); !real.empty())
        trusted().insert(std::move(real));
}

bool IsTrustedFile(const fw::FolderItem &file) {
    const std::string real = resolved(file.POSIXPath());
    return !real.empty() && trusted().count(real) > 0;
}

void Reset() {
    trusted().clear();
}

std::vector<std::string> TakeDocuments(const std::vector<std::string> &words) {
    std::vector<std::string> documents;
    bool trustNext = false;
    for (const std::string &word : words) {
        if (word == kTrustOption) {
            trustNext = true;
            continue;
        }
        // Empty words and other options are dropped; the documents keep their order.
        if (word.empty() || word[0] == '-')
            continue;
        if (trustNext)
            TrustFile(word);
        documents.push_back(word);
    }
    return documents;
}

// Leaves a word of letters, digits and a few signs as it is and puts any other into double quotes,
// escaping the four characters a shell still interprets there: a b$c becomes "a b\$c". An empty
// word becomes a pair of quotes, so it stays visible.
std::string QuotedWord(const std::string &word) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    };
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain))
        return word;
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Summary(const CConvSetting &job, const fw::FolderItem &file, const std::string &outputChoice) {
    std::string text = "ジョブファイル: " + ShownText(file.POSIXPath()) + "\n";
    std::vector<std::string> programs;
    for (const std::string &command : job.Command) {
        if (command.empty())
            continue;
        const engine::CommandWords split = engine::SplitCommandWords(engine::TemplateLineText(command));
        // A line that cannot be split names no program and is left out here; CommandLines still
        // lists it.
        if (!split.ok() || split.words.empty())
            continue;
        std::string shown = QuotedWord(ShownText(split.words.front()));
        switch (engine::ClassifyCommand(split.words, std::string())) {
        case engine::CommandRunner::QuickTimeTool:
        case engine::CommandRunner::AtomTool:
        case engine::CommandRunner::EsdsTool:
            shown += "（このプログラムの中のツール）";
            break;
        case engine::CommandRunner::VeziZevov:
            shown += "（実行されません）";
            break;
        default:
            break;
        }
        // Compared in the shown form, so a program used by three commands is listed once, at its
        // first place.
        if (std::find(programs.begin(), programs.end(), shown) == programs.end())
            programs.push_back(std::move(shown));
    }
    text += "動くプログラム:" + std::string(programs.empty() ? " なし" : "") + "\n";
    for (const std::string &program : programs)
        text += "    " + program + "\n";
    text += "入力ファイル: " + ShownText(job.InputFile) + "\n";
    text += "出力: " + ShownText(outputChoice) + "\n";
    if (job.OutputType == 1)
        text += "出力先フォルダ: " + ShownText(job.OutputFile) + "\n";
    text += "結果を渡すアプリケーション (LaunchApp): " +
            (job.LaunchApp.empty() ? "なし" : ShownText(job.LaunchApp));
    if (job.LaunchApp.empty())
        return text;
    // The command is built with the job file's path as the document. Only its program is shown, or
    // the Exec line when the application is a desktop entry.
    const auto argv = desktop::LaunchCommand(job.LaunchApp, file.POSIXPath());
    if (!argv) {
        text += "\n    （開けるアプリケーションではないので、結果は渡しません）";
        return text;
    }
    if (const auto exec = desktop::DesktopEntryExec(job.LaunchApp))
        text += "\n    Exec=" + ShownText(*exec);
    else
        text += "\n    動くプログラム: " + QuotedWord(ShownText(argv->front()));
    if (!desktop::IsSafeDocumentReceiver(*argv))
        text += "\n    （シェルやインタプリタ、スクリプトを動かすので、結果は渡しません）";
    return text;
}

std::string CommandLines(const CConvSetting &job) {
    std::string text;
    for (const std::string &command : job.Command) {
        if (command.empty())
            continue;
        const engine::CommandWords split =
            engine::SplitCommandWords(engine::MaskCredentials(engine::TemplateLineText(command)));
        if (!split.ok() || split.words.empty()) {
            text += "（実行できない行） " + ShownText(command) + "\n";
            continue;
        }
        std::string line;
        for (const std::string &word : split.words)
            line += (line.empty() ? "" : " ") + QuotedWord(ShownText(word));
        text += line + "\n";
    }
    if (text.empty())
        return "（コマンドはありません）";
    // Drops the newline after the last line; the text is not empty here, which pop_back requires.
    text.pop_back();
    return text;
}

// Both ways to an agreement set the origin to Agreed, so a later call with the same job returns at
// the first test. A refusal leaves the origin as it was, and the next call asks again.
bool MayRun(CConvSetting &job, const fw::FolderItem &file, const std::string &outputChoice) {
    if (job.mOrigin != CConvSetting::Origin::Outside)
        return true;
    if (IsTrustedFile(file)) {
        job.mOrigin = CConvSetting::Origin::Agreed;
        return true;
    }
    fw::MessageDialog question;
    question.Icon = fw::MessageDialog::IconCaution;
    question.Message = "「" + ShownText(file.Name()) +
                       "」はこのプログラムが書いたジョブファイルではありません。"
                       "実行しますか？";
    question.Explanation = "実行すると、下のコマンドがあなたの権限で動きます。"
                           "心当たりのないファイルなら「実行しない」を選んでください。\n\n" +
                           Summary(job, file, outputChoice);
    question.Listing = CommandLines(job);
    question.ActionButton = {"実行する", true};
    question.CancelButton = {"実行しない", true};
    question.CancelIsDefault = true;
    // Every result but the action button counts as a refusal.
    if (question.ShowModal() != fw::MessageDialog::Pressed::Action)
        return false;
    job.mOrigin = CConvSetting::Origin::Agreed;
    return true;
}

} // namespace JobTrust

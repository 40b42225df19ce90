#include "app/JobTrust.h"

#include "engine/logic/CommandExpander.h"
#include "engine/logic/CommandLine.h"
#include "platform/framework/ui/Dialogs.h"
#include "settings/CConvSetting.h"

#include <QString>

#include <filesystem>
#include <set>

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

std::string resolved(const std::string &path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? std::string() : real.string();
}

} // namespace

std::string ShownText(const std::string &text) {
    QString out = QString::fromStdString(text);
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar::ReplacementCharacter;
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
        if (word.empty() || word[0] == '-')
            continue;
        if (trustNext)
            TrustFile(word);
        documents.push_back(word);
    }
    return documents;
}

std::string Listing(const CConvSetting &job, const fw::FolderItem &file, const std::string &outputChoice) {
    std::string text = "ジョブファイル: " + ShownText(file.POSIXPath()) + "\n";
    int number = 0;
    for (const std::string &command : job.Command) {
        if (command.empty())
            continue;
        ++number;
        const engine::CommandWords split =
            engine::SplitCommandWords(engine::MaskCredentials(engine::TemplateLineText(command)));
        if (!split.ok() || split.words.empty()) {
            text += "コマンド " + std::to_string(number) + "（実行できない行）: " + ShownText(command) + "\n";
            continue;
        }
        text += "コマンド " + std::to_string(number) + ": " + ShownText(split.words.front()) + "\n";
        for (std::size_t i = 1; i < split.words.size(); ++i)
            text += "    引数 " + std::to_string(i) + ": " + ShownText(split.words[i]) + "\n";
    }
    if (number == 0)
        text += "コマンド: なし\n";
    text += "入力ファイル: " + ShownText(job.InputFile) + "\n";
    text += "出力: " + ShownText(outputChoice) + "\n";
    if (job.OutputType == 1)
        text += "出力先フォルダ: " + ShownText(job.OutputFile) + "\n";
    text += "結果を渡すアプリケーション (LaunchApp): " +
            (job.LaunchApp.empty() ? "なし" : ShownText(job.LaunchApp));
    return text;
}

bool MayRun(CConvSetting &job, const fw::FolderItem &file, const std::string &outputChoice) {
    if (job.mOrigin != CConvSetting::Origin::Outside)
        return true;
    if (IsTrustedFile(file)) {
        job.mOrigin = CConvSetting::Origin::Agreed;
        return true;
    }
    const std::string listing = Listing(job, file, outputChoice);
    fw::MessageDialog question;
    question.Icon = fw::MessageDialog::IconCaution;
    question.Message = "「" + ShownText(file.Name()) +
                       "」はこのプログラムが書いたジョブファイルではありません。"
                       "実行しますか？";
    SetListing(question,
               "実行すると、次のコマンドがあなたの権限で動きます。"
               "心当たりのないファイルなら「実行しない」を選んでください。",
               listing);
    question.ActionButton = {"実行する", true};
    question.CancelButton = {"実行しない", true};
    question.CancelIsDefault = true;
    if (question.ShowModal() != fw::MessageDialog::Pressed::Action)
        return false;
    job.mOrigin = CConvSetting::Origin::Agreed;
    return true;
}

} // namespace JobTrust

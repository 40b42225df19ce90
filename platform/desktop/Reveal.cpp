/*
 * Shows a file through the file manager's D-Bus service, or else opens the folder that holds it.
 * Reveal accepts absolute paths, tries ShowItems, and calls OpenFolder when that fails; OpenFolder
 * first asks HasFolderHandler whether there is anything to open a folder with. The D-Bus call and
 * the handler query both block the caller and share timeoutMs_, while the opener itself runs
 * detached.
 */
#include "platform/desktop/Reveal.h"

#include "platform/desktop/Backend.h"
#include "platform/framework/FileDescriptor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace desktop {

namespace {

Backend<Revealer, SystemRevealer> gRevealerBackend;

QString localPath(const std::string &path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// Works on the text alone: "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives ".". The
// root needs its own case, since cutting at position 0 would leave an empty path.
std::string folderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

Revealer &revealer() {
    return gRevealerBackend.Get();
}

void setRevealer(std::shared_ptr<Revealer> backend) {
    gRevealerBackend.Set(std::move(backend));
}

SystemRevealer::SystemRevealer(std::vector<std::string> openFolder, int dbusTimeoutMs,
                               std::vector<std::string> handlerQuery)
    : openFolder_(std::move(openFolder)), timeoutMs_(dbusTimeoutMs), handlerQuery_(std::move(handlerQuery)) {}

bool SystemRevealer::Reveal(const std::string &path) {
    if (path.empty() || path.front() != '/')
        return false;
    // The folder is opened only when ShowItems answers false, so a successful call does not bring
    // up a second window.
    return ShowItems(path) || OpenFolder(path);
}

bool SystemRevealer::ShowItems(const std::string &path) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(localPath(path)).toEncoded());
    // ShowItems takes a list of URIs and a startup id; the id is left empty.
    call << QStringList{uri} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs_);
    // A timeout arrives as an error message, just like a missing service, and so leads to the
    // folder fallback.
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool SystemRevealer::HasFolderHandler() const {
    if (handlerQuery_.empty())
        return true;
    QProcess query;
    QStringList args;
    for (std::size_t i = 1; i < handlerQuery_.size(); ++i)
        args << localPath(handlerQuery_[i]);
    query.setStandardErrorFile(QProcess::nullDevice());
    fw::CloseOnExecAboveStdio();
    query.start(localPath(handlerQuery_.front()), args);
    // A query that cannot start or overruns the timeout counts as no handler; the second wait lets
    // the killed process be collected before the QProcess goes away.
    if (!query.waitForFinished(timeoutMs_)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

bool SystemRevealer::OpenFolder(const std::string &path) const {
    if (openFolder_.empty() || !HasFolderHandler())
        return false;
    QProcess opener;
    opener.setProgram(localPath(openFolder_.front()));
    QStringList args;
    for (std::size_t i = 1; i < openFolder_.size(); ++i)
        args << localPath(openFolder_[i]);
    // The folder is passed, not the file: given the file, the opener would open the document
    // itself.
    args << localPath(folderOf(path));
    opener.setArguments(args);
    // The opener's complaints do not belong on the terminal the program was
    // started from; the caller logs a failure.
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    fw::CloseOnExecAboveStdio();
    return opener.startDetached();
}

} // namespace desktop

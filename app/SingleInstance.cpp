/*
 * Passes document paths between two starts of the program over a local socket. The sender goes
 * through HandOver, which encodes the paths, writes them and blocks until one receipt byte comes
 * back. The receiver goes through Listen, which takes the lock, opens the server and lets
 * acceptConnections collect bytes for each connection until Decode reports a complete message. It
 * then answers and posts the paths to the handler. Encode and Decode must agree on the format, and
 * both sides must derive the same socket path.
 */
#include "app/SingleInstance.h"

#include "platform/framework/FileDescriptor.h"
#include "platform/framework/Timer.h"
#include "platform/framework/TrustedPath.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/EventGuard.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[4] = {'V', 'M', 'O', '1'};
constexpr char kReceipt = 'K';
constexpr std::uint32_t kMaxPaths = 10000;
constexpr std::uint32_t kMaxPathBytes = 65536;
// Bounds the message as a whole; the two limits above alone would still allow 10000 paths of 65536
// bytes, about 655 MB.
constexpr std::size_t kMaxMessageBytes = 4u << 20;

// Writes the high byte first whatever the machine's byte order: 258 becomes the bytes 0, 0, 1, 2.
void putWord(std::string &out, std::uint32_t v) {
    out.push_back(static_cast<char>((v >> 24) & 0xFF));
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

// Moves pos only on success. pos must not exceed in.size(), because the unsigned subtraction would
// wrap to a huge number and let the read run past the end.
bool getWord(const std::string &in, std::size_t &pos, std::uint32_t &v) {
    if (in.size() - pos < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(in[pos + i]);
    pos += 4;
    return true;
}

// FNV-1a, enough to tell configuration folders apart in a socket name.
std::uint32_t hashText(const std::string &text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// A folder (not a link) of this user that no one else may write to.
bool ownPrivateFolder(const std::string &path) {
    struct stat st {};
    // lstat judges the entry itself, so a link is seen as a link and not as the folder it points
    // to.
    return ::lstat(path.c_str(), &st) == 0 &&
           fw::IsOwnPrivateFolder(st, fw::OwnFolderAccess::NoOtherWriter, ::getuid());
}

// The folder of the socket: the session's runtime folder, else a folder of the
// user's own in the temporary folder (made with mode 0700; one that is there
// already is judged as it is); empty when neither can be trusted.
std::string socketFolder() {
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && ownPrivateFolder(runtime))
        return runtime;
    const std::string temp = QDir::tempPath().toStdString();
    const std::string name = "vidmori-" + std::to_string(static_cast<unsigned>(::getuid()));
    // The handle serves only as the base for looking up name, so the check and the creation work
    // inside this one opened folder.
    const fw::FileDescriptor tempFolder(::open(temp.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!tempFolder.IsOpen() ||
        !fw::OpenOwnFolder(tempFolder.get(), name, fw::OwnFolderAccess::NoOtherWriter, true, ::getuid())
             .Taken())
        return {};
    return temp + "/" + name;
}

// Whether the program at the other end of a connected local socket runs as uid.
bool peerRunsAs(qintptr descriptor, unsigned uid) {
    // The kernel supplies these credentials, so the other program cannot state a user of its own
    // choosing. A negative descriptor counts as a mismatch.
    struct ucred cred {};
    socklen_t length = sizeof cred;
    return descriptor >= 0 &&
           ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 &&
           length == sizeof cred && cred.uid == uid;
}

} // namespace

SingleInstance::SingleInstance(std::string socketPath) : socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    // Members are destroyed in reverse order of declaration, so the server goes before the lock:
    // the lock is still held while the socket is being closed.
    if (server_)
        server_->close();
}

unsigned SingleInstance::OwnUid() {
    return static_cast<unsigned>(::getuid());
}

std::string SingleInstance::DefaultSocketPath() {
    const std::string dir = socketFolder();
    if (dir.empty())
        return {};
    std::string prefs;
    if (auto p = fw::SpecialFolder::Preferences())
        prefs = p->POSIXPath();
    // The longest name needs 29 bytes: 9 for the prefix, up to 10 digits, a dash, 8 hex digits and
    // the final null.
    char name[64];
    std::snprintf(name, sizeof name, "/vidmori-%u-%08x", static_cast<unsigned>(getuid()), hashText(prefs));
    return dir + name;
}

// One path "/a" gives 14 bytes: 4 of magic, 4 for the count, 4 for the length and 2 of text. An
// empty list gives 8 bytes and is a valid message.
std::string SingleInstance::Encode(const std::vector<std::string> &paths) {
    std::string out(kMagic, sizeof kMagic);
    putWord(out, static_cast<std::uint32_t>(paths.size()));
    for (const auto &p : paths) {
        putWord(out, static_cast<std::uint32_t>(p.size()));
        out += p;
    }
    return out;
}

// Starts again from the first byte at every call, so the caller passes everything received so far.
// Use paths only after Complete; other results may leave some of them filled in.
SingleInstance::DecodeState SingleInstance::Decode(const std::string &bytes,
                                                   std::vector<std::string> &paths) {
    paths.clear();
    // Compares as much of the magic as has arrived: "VM" is still Incomplete, while a wrong first
    // byte is Malformed at once instead of waiting for more.
    const std::size_t magicLen = std::min(bytes.size(), sizeof kMagic);
    if (bytes.compare(0, magicLen, std::string(kMagic, magicLen)) != 0)
        return DecodeState::Malformed;
    if (bytes.size() > kMaxMessageBytes)
        return DecodeState::Malformed;
    std::size_t pos = sizeof kMagic;
    if (bytes.size() < pos)
        return DecodeState::Incomplete;
    std::uint32_t count = 0;
    if (!getWord(bytes, pos, count))
        return DecodeState::Incomplete;
    if (count > kMaxPaths)
        return DecodeState::Malformed;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t len = 0;
        if (!getWord(bytes, pos, len))
            return DecodeState::Incomplete;
        // Tested before asking for more bytes, so a length that would be refused anyway never
        // keeps the connection waiting.
        if (len > kMaxPathBytes)
            return DecodeState::Malformed;
        if (bytes.size() - pos < len)
            return DecodeState::Incomplete;
        paths.push_back(bytes.substr(pos, len));
        pos += len;
    }
    // A message must end exactly at its last path; extra bytes spoil it even though all the paths
    // were read.
    if (pos != bytes.size())
        return DecodeState::Malformed;
    return DecodeState::Complete;
}

// The timeout applies to each wait separately, so the whole call can take longer than timeoutMs.
// False after the write means no valid receipt, not that the paths failed to arrive.
bool SingleInstance::HandOver(const std::string &socketPath, const std::vector<std::string> &paths,
                              int timeoutMs, unsigned peerUid) {
    if (socketPath.empty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!peerRunsAs(socket.socketDescriptor(), peerUid)) {
        socket.abort();
        return false;
    }
    const std::string message = Encode(paths);
    socket.write(message.data(), static_cast<qint64>(message.size()));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Tests for bytes already received first, since waitForReadyRead reports only new data and
    // could otherwise wait for a receipt that is already there.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char receipt = 0;
    return socket.read(&receipt, 1) == 1 && receipt == kReceipt;
}

bool SingleInstance::Listen(Handler handler) {
    if (socketPath_.empty())
        return false;
    // The instance that holds the lock is the one that listens; a lock left
    // by an instance that died is taken over, and so is its socket.
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(socketPath_ + ".lock"));
    // Zero means no waiting for the holder. The lock must be won before removeServer below, which
    // would otherwise delete the socket of an instance that is still running.
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    handler_ = std::move(handler);
    const QString name = QString::fromStdString(socketPath_);
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        server_.reset();
        lock_.reset();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { acceptConnections(); });
    return true;
}

bool SingleInstance::Listening() const {
    return server_ && server_->isListening();
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        // Refused connections are dropped before the count goes up, so they use no place among the
        // permitted ones.
        if (connections_ >= maxConnections || !peerRunsAs(socket->socketDescriptor(), OwnUid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        // Counting down on destruction covers every way a connection can end, as disconnection,
        // timeout and malformed data all lead to deleteLater.
        QObject::connect(socket, &QObject::destroyed, server_.get(), [this] { --connections_; });
        // A sender that stalls is cut off; so is one that never goes away.
        QTimer::singleShot(connectionTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // Shared by all runs of the readyRead slot, because one message may arrive in several
        // pieces.
        auto buffer = std::make_shared<std::string>();
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            const QByteArray chunk = socket->readAll();
            buffer->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            std::vector<std::string> paths;
            switch (Decode(*buffer, paths)) {
            case DecodeState::Incomplete:
                return;
            case DecodeState::Malformed:
                socket->abort();
                socket->deleteLater();
                return;
            case DecodeState::Complete:
                break;
            }
            // The receipt confirms that the paths were taken, not that they could be opened; the
            // sender need not wait for any dialog.
            socket->write(&kReceipt, 1);
            socket->flush();
            // Empties the buffer so that later bytes on this connection are decoded as a new
            // message, not as a tail that spoils this one.
            buffer->clear();
            // The documents open after this slot returns: opening may show a
            // modal dialog, which must not run inside the socket's signal.
            fw::PostToEventLoop(server_.get(), [this, paths = std::move(paths)] {
                if (handler_)
                    fw::Guard("SingleInstance.HandOver", [&] { handler_(paths); });
            });
        });
    }
}

#pragma once
// One running Vidmori per user configuration. The first instance listens on a
// local socket; a later start hands its document paths to it and ends, and the
// running instance opens them as if they had been opened from the desktop.
//
// The socket lives in $XDG_RUNTIME_DIR, else in a folder of the user's own in
// the temporary folder ("vidmori-<uid>", made with mode 0700), and is named
// after the user and the Preferences folder, so a test that points
// $XDG_CONFIG_HOME elsewhere gets an instance of its own. A folder that another
// user owns, that others may write to, or that is a link is not used: then
// there is no hand-over and every start runs on its own. Both ends check the
// other's user (SO_PEERCRED) before anything is sent: a program of another user
// listening on the name gets no paths, and no connection of another user is
// read. A hand-over is a small framed message (magic, count, then each path
// with its length); anything malformed or oversized is dropped, and so is a
// connection that has not delivered its message in time or finds too many
// others waiting.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class SingleInstance {
public:
    using Handler = std::function<void(std::vector<std::string>)>;

    explicit SingleInstance(std::string socketPath = DefaultSocketPath());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // The socket path for the current user and Preferences folder; empty when
    // no folder of the user's own can be had for it.
    static std::string DefaultSocketPath();
    // The user this program runs as.
    static unsigned OwnUid();

    // Sends paths (may be empty) to the instance listening on socketPath and
    // waits for its receipt. False when no instance answered, or when the
    // listening program does not run as peerUid (then nothing is sent).
    static bool HandOver(const std::string &socketPath, const std::vector<std::string> &paths,
                         int timeoutMs = 5000, unsigned peerUid = OwnUid());

    // Bounds on the connections of senders: how many may wait at once, and how
    // long each may take to deliver its message.
    int maxConnections = 8;
    int connectionTimeoutMs = 10000;

    // Starts listening. Each hand-over reaches handler on the event loop, after
    // the sender has been answered. False when another instance holds the
    // socket (or is about to listen on it); the socket and lock of an
    // instance that died are taken over.
    bool Listen(Handler handler);
    bool Listening() const;
    const std::string &SocketPath() const { return socketPath_; }

    // The message that carries paths, and its decoding: Incomplete while more
    // bytes are needed, Malformed for bytes that can never become a message.
    static std::string Encode(const std::vector<std::string> &paths);
    enum class DecodeState { Incomplete, Complete, Malformed };
    static DecodeState Decode(const std::string &bytes, std::vector<std::string> &paths);

private:
    void acceptConnections();

    std::string socketPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    Handler handler_;
    int connections_ = 0;
};

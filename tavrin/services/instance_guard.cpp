#include "services/instance_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace tavrin {

namespace {

// Room in a local socket's address, with some to spare: a longer path cannot
// be bound at all.
constexpr int max_socket_path_bytes = 100;

// How long a start waits for another one that is making the same check, and
// for the first instance to take its call.
constexpr int wait_ms = 5000;

} // namespace

InstanceGuard::InstanceGuard(const QString& folder, QObject* parent)
    : QObject(parent)
    , folder_(folder) {}

InstanceGuard::~InstanceGuard() = default;

QString InstanceGuard::server_name() const {
    const QString path = QDir(folder_).filePath(QStringLiteral("instance.socket"));
    if (path.toLocal8Bit().size() <= max_socket_path_bytes) {
        return path;
    }
    // Qt puts a bare name in the system's temporary folder; the digest of the
    // folder keeps it one per user and data folder.
    return QStringLiteral("tavrin-") +
           QString::fromLatin1(
               QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

QString InstanceGuard::lock_path() const {
    return QDir(folder_).filePath(QStringLiteral("instance.lock"));
}

bool InstanceGuard::claim() {
    if (server_ != nullptr) {
        return true;
    }
    QDir().mkpath(folder_);
    // Only around the check: otherwise two starts could both find nobody
    // listening, and the second would remove the first one's socket. A lock
    // left by a crash is taken over by QLockFile itself.
    QLockFile turn(lock_path());
    turn.tryLock(wait_ms);

    QLocalSocket first;
    first.connectToServer(server_name());
    if (first.waitForConnected(wait_ms)) {
        // Connecting is the whole request.
        first.disconnectFromServer();
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
            Q_EMIT activation_requested();
        }
    });
    // Nobody answers, so a socket still there was left by a crash.
    QLocalServer::removeServer(server_name());
    server_->listen(server_name());
    return true;
}

} // namespace tavrin

#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tavrin {

// Keeps the program to one running instance per data folder: two instances
// on one document would write its one autosave copy in turn, and after a
// crash of both only one text could come back. The first instance listens
// on a local socket in the folder; a later start that reaches it asks it to
// come forward and does not start. A short lock file around the check lets
// two starts at the same moment take turns.
class InstanceGuard : public QObject {
    Q_OBJECT

public:
    explicit InstanceGuard(const QString& folder, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // True when this is the first instance, which from now on answers later
    // starts. False when another instance answered and has been asked to
    // come forward. A socket or lock left by a crashed instance is taken
    // over. Where nothing can be set up the program starts unguarded (true),
    // rather than not at all.
    bool claim();

    // The local socket's name: its path in the folder, or, where that path
    // would be too long for a socket, a name derived from it.
    QString server_name() const;
    QString lock_path() const;

Q_SIGNALS:
    // A later start asked this instance to come forward.
    void activation_requested();

private:
    QString folder_;
    QLocalServer* server_ = nullptr;
};

} // namespace tavrin

#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tavrin::testing {

// The folder of the documents a test opens. reset() gives each test a clean
// start: the settings cleared, no autosave copies, the folder empty.
class DocumentFolder {
public:
    // Writes a file into the folder; its path.
    QString file(const QString& name, const QByteArray& contents) const;
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    QString path() const { return dir_.path(); }
    void reset() const;

private:
    QTemporaryDir dir_;
};

} // namespace tavrin::testing

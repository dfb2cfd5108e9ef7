/*
 * Fills and empties the folder that a test's documents live in; files go through write_bytes,
 * which fails the running test when it cannot write.
 */
#include "document_folder.h"

#include "services/autosave.h"
#include "test_files.h"

#include <QDir>
#include <QSettings>

namespace tavrin::testing {

QString DocumentFolder::file(const QString& name, const QByteArray& contents) const {
    const QString path = dir_.filePath(name);
    write_bytes(path, contents);
    return path;
}

void DocumentFolder::reset() const {
    QSettings().clear();
    QDir(AutosaveService().folder()).removeRecursively();
    QDir(dir_.path()).removeRecursively();
    // removeRecursively() takes the folder itself away too, so it is made again under the same
    // path.
    QDir().mkpath(dir_.path());
}

} // namespace tavrin::testing

#include "services/workspace_files.h"

#include "services/text_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace tavrin {

namespace {

constexpr Qt::CaseSensitivity file_name_case =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

constexpr QDir::Filters every_entry =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

} // namespace

bool is_markdown_name(const QString& name) {
    return name.endsWith(QLatin1String(".md"), file_name_case) ||
           name.endsWith(QLatin1String(".markdown"), file_name_case);
}

QStringList list_markdown_files(const QString& root) {
    struct Entry {
        QString key;
        QString path;
    };
    std::vector<Entry> entries;
    QDirIterator it(root, every_entry, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!is_markdown_name(it.fileName())) {
            continue;
        }
        const QFileInfo info = it.fileInfo();
        if (!info.isFile()) {
            continue;
        }
        QString path = QDir::toNativeSeparators(info.filePath());
        entries.push_back({path.toLower(), std::move(path)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key < b.key || (a.key == b.key && a.path < b.path);
    });
    QStringList result;
    result.reserve(static_cast<qsizetype>(entries.size()));
    for (const Entry& entry : entries) {
        if (result.isEmpty() || result.last() != entry.path) {
            result.append(entry.path);
        }
    }
    return result;
}

QStringList list_workspace_folders(const QString& root, int limit) {
    QStringList folders{root};
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (folders.size() < limit && it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink()) {
            folders.append(info.filePath());
        }
    }
    return folders;
}

void remove_path(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) {
        QFile file(path);
        if (!file.remove()) {
            throw FileError(file.errorString().toStdString());
        }
        return;
    }
    const QFileInfoList children = QDir(path).entryInfoList(every_entry);
    for (const QFileInfo& child : children) {
        remove_path(child.filePath());
    }
    if (!QDir().rmdir(path)) {
        throw FileError(
            QStringLiteral("no se pudo borrar la carpeta %1").arg(QDir::toNativeSeparators(path))
                .toStdString());
    }
}

} // namespace tavrin

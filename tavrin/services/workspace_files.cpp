/*
 * Names, lists and deletes the entries of a folder tree. The listings walk the tree with
 * QDirIterator without entering linked folders, and the Markdown one also asks undecodable_entries
 * about each folder, then sorts everything and drops repeats. Renaming and base names share one
 * rule for what counts as an extension, and is_markdown_name decides what is listed and which
 * extension a rename keeps. Failed deletions are thrown as FileError.
 */
#include "services/workspace_files.h"

#include "services/failure_reason.h"
#include "services/file_names.h"
#include "services/text_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace tavrin {

namespace {

constexpr Qt::CaseSensitivity file_name_case =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// Hidden and system entries must be included: remove_path deletes what this filter lists, and a
// folder with anything left in it cannot be removed. Leaving out "." and ".." keeps the recursion
// from going back to the folder itself or its parent.
constexpr QDir::Filters every_entry =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Where the extension of a name starts (its dot), or -1 when it has none.
// An extension is a last part of letters and digits with at least one
// letter: "notas.txt" has one, while "Capítulo 1.2", "Sr. Pérez" and a
// hidden ".notas" have none, and a rename must not take their tail for one.
qsizetype extension_start(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers a name without a dot (-1), one whose only dot comes first (0) and one that ends in a
    // dot.
    if (dot <= 0 || dot == name.size() - 1) {
        return -1;
    }
    bool letter = false;
    for (qsizetype i = dot + 1; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!c.isLetterOrNumber()) {
            return -1;
        }
        letter = letter || c.isLetter();
    }
    return letter ? dot : -1;
}

} // namespace

std::optional<QString> renamed_entry_name(const QString& current, const QString& typed,
                                          bool is_folder) {
    QString name = typed.trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype kept = extension_start(current);
    // Whatever its letter case: the tree shows "Notas.MD" as well.
    const bool markdown = kept >= 0 && is_markdown_name(current.mid(kept).toLower());
    // Renaming "notas.md" to "ideas" gives "ideas.md", and to "Capítulo 1.2" gives "Capítulo
    // 1.2.md", while "ideas.txt" is taken as typed.
    if (!is_folder && markdown && extension_start(name) < 0) {
        name += current.mid(kept);
    }
    // Compared after the extension is added, so typing "notas" for "notas.md" also counts as no
    // change.
    if (name == current) {
        return std::nullopt;
    }
    return name;
}

qsizetype base_name_length(const QString& name, bool is_folder) {
    const qsizetype dot = is_folder ? -1 : extension_start(name);
    return dot < 0 ? name.size() : dot;
}

bool is_markdown_name(const QString& name) {
    return name.endsWith(QLatin1String(".md"), file_name_case) ||
           name.endsWith(QLatin1String(".markdown"), file_name_case);
}

QStringList list_markdown_files(const QString& root) {
    std::atomic_int found{0};
    const std::atomic_bool cancelled{false};
    return list_markdown_files(root, found, cancelled);
}

QStringList list_markdown_files(const QString& root, std::atomic_int& found,
                                const std::atomic_bool& cancelled) {
    struct Entry {
        QString key;
        QString path;
    };
    std::vector<Entry> entries;
    const auto add = [&](const QString& file_path) {
        QString path = QDir::toNativeSeparators(file_path);
        // The members of a braced list are initialised from left to right, so the key is made
        // before the path is moved from.
        entries.push_back({path.toLower(), std::move(path)});
        // Relaxed order is enough because the counter publishes no other data. It counts entries
        // before repeats are dropped, so it can end above the length of the result.
        found.store(static_cast<int>(entries.size()), std::memory_order_relaxed);
    };
    // Qt's walk leaves out the files whose names are not UTF-8; they are
    // listed all the same, so that whoever reads them reports why it cannot.
    const auto add_undecodable = [&](const QString& folder) {
        for (const UndecodableEntry& entry : undecodable_entries(folder)) {
            if (!entry.is_folder && is_markdown_name(entry.name)) {
                add(QDir(folder).filePath(entry.name));
            }
        }
    };
    // The iterator gives what lies below root but not root itself, so root's own entries are asked
    // for here.
    add_undecodable(root);
    QDirIterator it(root, every_entry, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (cancelled.load(std::memory_order_relaxed)) {
            return {};
        }
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            // The walk does not enter a linked folder, so its undecodable names are left out too.
            if (!info.isSymLink()) {
                add_undecodable(info.filePath());
            }
        } else if (is_markdown_name(it.fileName()) && info.isFile()) {
            add(info.filePath());
        }
    }
    // Paths that differ only in letter case share a key; comparing the paths next gives a fixed
    // order and puts identical ones side by side, which the loop below needs to drop repeats.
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
    // The limit is tested before hasNext(), so the walk goes no further once the list is full.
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
    // isDir() follows links, so the link test has to come first, or a link to a folder would have
    // its target emptied. A path that does not exist also comes this way and fails in remove().
    if (info.isSymLink() || !info.isDir()) {
        QFile file(path);
        // Cleared so that a failure which sets no errno is not explained by an older error.
        errno = 0;
        if (!file.remove()) {
            throw FileError(failure_reason(file, errno).toStdString());
        }
        return;
    }
    // The whole list is read before the first deletion, so the deletions cannot disturb the
    // reading.
    const QFileInfoList children = QDir(path).entryInfoList(every_entry);
    for (const QFileInfo& child : children) {
        remove_path(child.filePath());
    }
    // rmdir() removes only an empty folder, which is why the children go first.
    if (!QDir().rmdir(path)) {
        throw FileError(
            QStringLiteral("no se pudo borrar la carpeta %1").arg(QDir::toNativeSeparators(path))
                .toStdString());
    }
}

} // namespace tavrin

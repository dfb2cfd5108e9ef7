#include "ui/file_model.h"

#include "services/workspace_files.h"

#include <QMutexLocker>

namespace tavrin {

namespace {

// The kind of entry whose icon and type name are the same for all its
// members, or nothing for the rare ones asked of the base provider each
// time (drives, and what is neither a file nor a folder).
QString entry_kind(const QFileInfo& info) {
    if (info.isRoot()) {
        return {};
    }
    if (info.isDir()) {
        return QStringLiteral("/");
    }
    if (info.isFile()) {
        // The MIME type, and so the icon and the type name, of the files the
        // tree shows follows from the suffix alone.
        return QStringLiteral(".") + info.suffix();
    }
    return {};
}

} // namespace

QIcon KindIconProvider::icon(IconType type) const {
    return base_->icon(type);
}

QIcon KindIconProvider::icon(const QFileInfo& info) const {
    const QString kind = entry_kind(info);
    if (kind.isEmpty()) {
        return base_->icon(info);
    }
    QMutexLocker lock(&mutex_);
    const auto found = icons_.constFind(kind);
    if (found != icons_.constEnd()) {
        return *found;
    }
    return *icons_.insert(kind, base_->icon(info));
}

QString KindIconProvider::type(const QFileInfo& info) const {
    const QString kind = entry_kind(info);
    if (kind.isEmpty()) {
        return base_->type(info);
    }
    QMutexLocker lock(&mutex_);
    const auto found = types_.constFind(kind);
    if (found != types_.constEnd()) {
        return *found;
    }
    return *types_.insert(kind, base_->type(info));
}

MarkdownFileSystemModel::MarkdownFileSystemModel(QObject* parent)
    : QFileSystemModel(parent)
    , kind_icons_(iconProvider()) {
    setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    setNameFilters({QStringLiteral("*.md"), QStringLiteral("*.markdown")});
    setNameFilterDisables(false);
    // Left in place while the base class is destroyed, which asks it for
    // nothing: setting the default back would look up every node's icon again.
    setIconProvider(&kind_icons_);
}

void MarkdownFileSystemModel::set_root_path(const QString& root) {
    root_path_ = root;
    setRootPath(root);
}

std::optional<QString> MarkdownFileSystemModel::path_for_index(const QModelIndex& index) const {
    if (!index.isValid()) {
        return std::nullopt;
    }
    return filePath(index);
}

QStringList MarkdownFileSystemModel::list_markdown_files(const QString& root) {
    return tavrin::list_markdown_files(root);
}

} // namespace tavrin

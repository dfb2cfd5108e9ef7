#include "ui/file_model.h"

#include "services/workspace_files.h"

namespace tavrin {

MarkdownFileSystemModel::MarkdownFileSystemModel(QObject* parent) : QFileSystemModel(parent) {
    setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    setNameFilters({QStringLiteral("*.md"), QStringLiteral("*.markdown")});
    setNameFilterDisables(false);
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

#pragma once

#include <QFileSystemModel>

#include <optional>

namespace tavrin {

// The workspace tree's model: every folder, and the Markdown files only.
class MarkdownFileSystemModel : public QFileSystemModel {
    Q_OBJECT

public:
    explicit MarkdownFileSystemModel(QObject* parent = nullptr);

    // The workspace folder in canonical form; absent until one is opened.
    // The whole program asks it whether a workspace is open.
    const std::optional<QString>& root_path() const { return root_path_; }
    void set_root_path(const QString& root);

    std::optional<QString> path_for_index(const QModelIndex& index) const;

    static QStringList list_markdown_files(const QString& root);

private:
    std::optional<QString> root_path_;
};

} // namespace tavrin

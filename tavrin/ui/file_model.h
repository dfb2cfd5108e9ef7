#pragma once

#include "services/name_order.h"

#include <QAbstractFileIconProvider>
#include <QFileSystemModel>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

// The file system model's own icons and type names, asked of `base` once per
// kind of entry (a folder, a file of one suffix) and kept. The model asks
// for them for every entry of a folder, on the window's thread, each time it
// lists the folder again; the default provider looks every file up in the
// MIME database with a stat of its own, seconds for a folder of 100,000
// files at every change inside it.
class KindIconProvider : public QAbstractFileIconProvider {
public:
    explicit KindIconProvider(const QAbstractFileIconProvider* base)
        : base_(base) {}

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    // The answer for the info's kind: kept from the first time, or asked
    // each time for the rare entries that have no kind.
    template <typename T, typename Ask>
    T per_kind(QHash<QString, T>& cache, const QFileInfo& info, Ask ask) const;

    const QAbstractFileIconProvider* base_;
    // Guards icons_ and types_, should the model ever ask from its gatherer
    // thread as well as from the window's.
    mutable QMutex mutex_;
    mutable QHash<QString, QIcon> icons_;
    mutable QHash<QString, QString> types_;
};

// The workspace tree's model: every folder, and the Markdown files only.
// Entries whose names are not UTF-8, which the file system model leaves out,
// follow a folder's own rows under their decoded names, with no children:
// the user sees them, and opening one says why it cannot be done. Their
// indexes are this model's own, so the file system model's functions that
// read an index are hidden here by ones that know them.
class MarkdownFileSystemModel : public QFileSystemModel {
    Q_OBJECT

public:
    explicit MarkdownFileSystemModel(QObject* parent = nullptr);
    ~MarkdownFileSystemModel() override;

    using QFileSystemModel::index;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    QString filePath(const QModelIndex& index) const;
    QString fileName(const QModelIndex& index) const;
    bool isDir(const QModelIndex& index) const;

    // The workspace folder in canonical form; absent until one is opened.
    // The whole program asks it whether a workspace is open.
    const std::optional<QString>& root_path() const { return root_path_; }
    void set_root_path(const QString& root);

    std::optional<QString> path_for_index(const QModelIndex& index) const;

    static QStringList list_markdown_files(const QString& root);

    // Leaves the rows in the order they came: the tree shows them through
    // WorkspaceTreeOrder, and a sort here, by another collation, would cost
    // a large folder a second sort at each change for nothing.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct UndecodableRow {
        QString folder;
        QString name;
        bool is_folder;
    };
    // The row's entry when the index is one of the rows added here.
    const UndecodableRow* undecodable_row(const QModelIndex& index) const;
    // Lists the folder's entries whose names are not UTF-8 again, once the
    // file system model has listed the folder.
    void refresh_undecodable_rows(const QString& folder);

    std::optional<QString> root_path_;
    KindIconProvider kind_icons_;
    // By folder path, after the folder's own rows; each row's index points at
    // its entry.
    std::map<QString, std::vector<std::unique_ptr<UndecodableRow>>> undecodable_;
    QSet<const void*> undecodable_pointers_;
};

// The workspace tree's rows in the order of NameOrder: the file system model
// sorts by the collation of the locale alone, which for the C locale is
// plain character order. Rows the model adds are put in their places a
// moment later, a whole batch in one sort: placed one by one, a folder of
// 100,000 files would be laid out again for every file.
class WorkspaceTreeOrder : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit WorkspaceTreeOrder(MarkdownFileSystemModel* model, QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    struct Entry {
        QString name;
        bool is_folder;
        QCollatorSortKey key;
    };
    // What a row is sorted by. During one sort of a batch, kept per row: a
    // sort of 100,000 rows asks for each row about 30 times.
    const Entry& entry(const QModelIndex& index) const;
    void sort_batch();

    MarkdownFileSystemModel* model_;
    NameOrder order_;
    QTimer* sort_timer_;
    // Only while sort_batch runs: between sorts the model may delete rows
    // and reuse their addresses.
    mutable QHash<const void*, Entry> entries_;
    bool sorting_batch_ = false;
};

} // namespace tavrin

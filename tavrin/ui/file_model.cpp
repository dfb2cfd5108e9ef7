/*
 * Supplies the workspace tree: a file system model extended with rows for names that are not
 * UTF-8, an icon provider that caches by kind, and a proxy that sorts the result. When the base
 * model reports a folder loaded, refresh_undecodable_rows rebuilds that folder's extra rows, which
 * sit after the base model's own. Each override first asks undecodable_row whose index it holds,
 * and passes on to the base class only what belongs to it. Inserted rows start a timer in
 * WorkspaceTreeOrder, whose sort_batch then orders them all at once.
 */
#include "ui/file_model.h"

#include "services/file_names.h"
#include "services/workspace_files.h"

#include <QDir>

#include <QMutexLocker>

namespace tavrin {

namespace {

// The kind of entry whose icon and type name are the same for all its
// members, or nothing for the rare ones asked of the base provider each
// time (drives, and what is neither a file nor a folder).
QString entry_kind(const QFileInfo& info) {
    // Tested before isDir, since a drive root is a directory too and would otherwise share the
    // folders' cached icon.
    if (info.isRoot()) {
        return {};
    }
    if (info.isDir()) {
        return QStringLiteral("/");
    }
    // "notes.md" gives ".md" and a file without a suffix gives ".", which is not empty and so is
    // cached as well. The leading dot keeps every suffix apart from the folders' "/".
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

template <typename T, typename Ask>
T KindIconProvider::per_kind(QHash<QString, T>& cache, const QFileInfo& info, Ask ask) const {
    const QString kind = entry_kind(info);
    if (kind.isEmpty()) {
        return ask();
    }
    // The lock is held while ask runs, and QMutex is not recursive: an ask that came back into
    // icon(info) or type(info) for an entry with a kind would deadlock. Both callers ask only
    // base_.
    QMutexLocker lock(&mutex_);
    const auto found = cache.constFind(kind);
    if (found != cache.constEnd()) {
        return *found;
    }
    return *cache.insert(kind, ask());
}

QIcon KindIconProvider::icon(const QFileInfo& info) const {
    return per_kind(icons_, info, [&] { return base_->icon(info); });
}

QString KindIconProvider::type(const QFileInfo& info) const {
    // Qt names these kinds in English whatever the translation loaded (its
    // Spanish catalogue lacks them, and the MIME database follows the
    // system's locale): the tree's two kinds get the window's language.
    return per_kind(types_, info, [&] {
        if (info.isDir()) {
            return QStringLiteral("Carpeta");
        }
        // The cache key keeps the suffix's case, so "MD" and "md" are stored separately; lowering
        // it here gives both the same name.
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown")) {
            return QStringLiteral("Documento Markdown");
        }
        return base_->type(info);
    });
}

// kind_icons_ takes the provider the base class starts with, so it must be built before
// setIconProvider installs it; read afterwards, the provider would be its own base and call itself
// without end.
MarkdownFileSystemModel::MarkdownFileSystemModel(QObject* parent)
    : QFileSystemModel(parent)
    , kind_icons_(iconProvider()) {
    setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    setNameFilters({QStringLiteral("*.md"), QStringLiteral("*.markdown")});
    // Files that fail the name filters are hidden instead of shown greyed out. AllDirs above keeps
    // folders listed whatever their names.
    setNameFilterDisables(false);
    // Left in place while the base class is destroyed, which asks it for
    // nothing: setting the default back would look up every node's icon again.
    setIconProvider(&kind_icons_);
    connect(this, &QFileSystemModel::directoryLoaded, this,
            &MarkdownFileSystemModel::refresh_undecodable_rows);
}

MarkdownFileSystemModel::~MarkdownFileSystemModel() = default;

const MarkdownFileSystemModel::UndecodableRow*
MarkdownFileSystemModel::undecodable_row(const QModelIndex& index) const {
    // The pointer is looked up in the set before the cast because the base model's indexes carry
    // pointers to its own nodes. All columns of an added row share one pointer, so any of them is
    // recognised.
    if (undecodable_pointers_.isEmpty() || !index.isValid() ||
        !undecodable_pointers_.contains(index.internalPointer())) {
        return nullptr;
    }
    return static_cast<const UndecodableRow*>(index.internalPointer());
}

void MarkdownFileSystemModel::refresh_undecodable_rows(const QString& folder) {
    std::vector<UndecodableEntry> found = undecodable_entries(folder);
    // Folders stay whatever their name, files only with a Markdown name, to match the filters on
    // the base model's rows.
    std::erase_if(found, [](const UndecodableEntry& entry) {
        return !entry.is_folder && !is_markdown_name(entry.name);
    });
    auto rows = undecodable_.find(folder);
    if (found.empty() && rows == undecodable_.end()) {
        return;
    }
    // An unchanged list, in the same order, emits no signals, so views keep their selection and
    // the existing indexes stay usable.
    if (rows != undecodable_.end() &&
        std::equal(found.begin(), found.end(), rows->second.begin(), rows->second.end(),
                   [](const UndecodableEntry& entry, const std::unique_ptr<UndecodableRow>& row) {
                       return entry.name == row->name && entry.is_folder == row->is_folder;
                   })) {
        return;
    }
    const QModelIndex parent = QFileSystemModel::index(folder);
    if (!parent.isValid()) {
        return;
    }
    // The qualified call counts only the base model's rows, which is where the added ones begin.
    // With 5 own rows, 2 old entries and 3 new ones, rows 5 to 6 are removed and then rows 5 to 7
    // inserted.
    const int first = QFileSystemModel::rowCount(parent);
    if (rows != undecodable_.end()) {
        beginRemoveRows(parent, first, first + static_cast<int>(rows->second.size()) - 1);
        for (const auto& row : rows->second) {
            // Taken out of the set before erase frees the entries, so that a later node at a
            // reused address is not mistaken for one of them.
            undecodable_pointers_.remove(row.get());
        }
        undecodable_.erase(rows);
        endRemoveRows();
    }
    if (found.empty()) {
        return;
    }
    beginInsertRows(parent, first, first + static_cast<int>(found.size()) - 1);
    auto& added = undecodable_[folder];
    for (const UndecodableEntry& entry : found) {
        // Indexes hold the address of the entry itself, which stays put when the vector grows
        // because each one is allocated on its own.
        added.push_back(std::make_unique<UndecodableRow>(
            UndecodableRow{folder, entry.name, entry.is_folder}));
        undecodable_pointers_.insert(added.back().get());
    }
    endInsertRows();
}

QModelIndex MarkdownFileSystemModel::index(int row, int column, const QModelIndex& parent) const {
    if (undecodable_pointers_.isEmpty()) {
        return QFileSystemModel::index(row, column, parent);
    }
    if (undecodable_row(parent) != nullptr || row < 0 || column < 0 ||
        column >= columnCount(parent)) {
        return {};
    }
    // The base model's rows come first. With 5 of them, row 6 is the entry at position 1 of the
    // folder's list, and a row past the end of that list gives an invalid index.
    const int own = QFileSystemModel::rowCount(parent);
    if (row < own) {
        return QFileSystemModel::index(row, column, parent);
    }
    const auto rows = undecodable_.find(QFileSystemModel::filePath(parent));
    if (parent.column() > 0 || rows == undecodable_.end() ||
        row - own >= static_cast<int>(rows->second.size())) {
        return {};
    }
    return createIndex(row, column, rows->second.at(static_cast<size_t>(row - own)).get());
}

// An added row stores its folder's path, not an index, so the parent is looked up again at each
// call and follows the base model's current rows.
QModelIndex MarkdownFileSystemModel::parent(const QModelIndex& child) const {
    if (const UndecodableRow* row = undecodable_row(child)) {
        return QFileSystemModel::index(row->folder);
    }
    return QFileSystemModel::parent(child);
}

// Goes through parent() and index() so that a step from a base row to an added one, or back,
// works. The parameter hides the method's name, hence this->index.
QModelIndex MarkdownFileSystemModel::sibling(int row, int column, const QModelIndex& index) const {
    if (undecodable_pointers_.isEmpty()) {
        return QFileSystemModel::sibling(row, column, index);
    }
    return this->index(row, column, parent(index));
}

bool MarkdownFileSystemModel::hasChildren(const QModelIndex& parent) const {
    return undecodable_row(parent) == nullptr && QFileSystemModel::hasChildren(parent);
}

bool MarkdownFileSystemModel::canFetchMore(const QModelIndex& parent) const {
    return undecodable_row(parent) == nullptr && QFileSystemModel::canFetchMore(parent);
}

void MarkdownFileSystemModel::fetchMore(const QModelIndex& parent) {
    if (undecodable_row(parent) == nullptr) {
        QFileSystemModel::fetchMore(parent);
    }
}

// Must agree with index(): the base model's rows plus the folder's added ones, counted under
// column 0 only, and none below an added row.
int MarkdownFileSystemModel::rowCount(const QModelIndex& parent) const {
    if (undecodable_pointers_.isEmpty()) {
        return QFileSystemModel::rowCount(parent);
    }
    if (undecodable_row(parent) != nullptr) {
        return 0;
    }
    const int own = QFileSystemModel::rowCount(parent);
    if (parent.column() > 0) {
        return own;
    }
    const auto rows = undecodable_.find(QFileSystemModel::filePath(parent));
    return rows == undecodable_.end() ? own : own + static_cast<int>(rows->second.size());
}

// Added rows are answered here without the base model. The tooltip with the reason applies to
// every column; otherwise only the name (0) and type (2) columns have content, and the rest stay
// blank.
QVariant MarkdownFileSystemModel::data(const QModelIndex& index, int role) const {
    const UndecodableRow* row = undecodable_row(index);
    if (row == nullptr) {
        return QFileSystemModel::data(index, role);
    }
    if (role == Qt::ToolTipRole) {
        return undecodable_name_reason();
    }
    switch (index.column()) {
    case 0:
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case FileNameRole:
            return row->name;
        case FilePathRole:
            return filePath(index);
        case Qt::DecorationRole:
            return kind_icons_.icon(row->is_folder ? QAbstractFileIconProvider::Folder
                                                   : QAbstractFileIconProvider::File);
        default:
            return {};
        }
    case 2:
        if (role == Qt::DisplayRole) {
            return row->is_folder ? QStringLiteral("Carpeta")
                                  : QStringLiteral("Documento Markdown");
        }
        return {};
    default:
        return {};
    }
}

bool MarkdownFileSystemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    return undecodable_row(index) == nullptr && QFileSystemModel::setData(index, value, role);
}

// Without the editable, drag and drop flags, an added row can be selected but not renamed or moved
// from the tree.
Qt::ItemFlags MarkdownFileSystemModel::flags(const QModelIndex& index) const {
    if (undecodable_row(index) != nullptr) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    return QFileSystemModel::flags(index);
}

// Added rows are dropped from a mixed selection, so the base class builds its data from indexes it
// knows.
QMimeData* MarkdownFileSystemModel::mimeData(const QModelIndexList& indexes) const {
    QModelIndexList own;
    for (const QModelIndex& index : indexes) {
        if (undecodable_row(index) == nullptr) {
            own.append(index);
        }
    }
    return QFileSystemModel::mimeData(own);
}

bool MarkdownFileSystemModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                           int column, const QModelIndex& parent) {
    return undecodable_row(parent) == nullptr &&
           QFileSystemModel::dropMimeData(data, action, row, column, parent);
}

// This hides a base method that is not virtual, so only calls made through this class reach it; a
// call through a QFileSystemModel pointer would treat an added row as a base node.
QString MarkdownFileSystemModel::filePath(const QModelIndex& index) const {
    if (const UndecodableRow* row = undecodable_row(index)) {
        return QDir(row->folder).filePath(row->name);
    }
    return QFileSystemModel::filePath(index);
}

QString MarkdownFileSystemModel::fileName(const QModelIndex& index) const {
    if (const UndecodableRow* row = undecodable_row(index)) {
        return row->name;
    }
    return QFileSystemModel::fileName(index);
}

bool MarkdownFileSystemModel::isDir(const QModelIndex& index) const {
    if (const UndecodableRow* row = undecodable_row(index)) {
        return row->is_folder;
    }
    return QFileSystemModel::isDir(index);
}

void MarkdownFileSystemModel::set_root_path(const QString& root) {
    // Stored before setRootPath, which emits rootPathChanged, so that slots run by that signal
    // already read the new folder from root_path().
    root_path_ = root;
    setRootPath(root);
}

std::optional<QString> MarkdownFileSystemModel::path_for_index(const QModelIndex& index) const {
    if (!index.isValid()) {
        return std::nullopt;
    }
    return filePath(index);
}

void MarkdownFileSystemModel::sort(int, Qt::SortOrder) {}

QStringList MarkdownFileSystemModel::list_markdown_files(const QString& root) {
    // The namespace is spelled out because the bare name would find this method and recurse.
    return tavrin::list_markdown_files(root);
}

WorkspaceTreeOrder::WorkspaceTreeOrder(MarkdownFileSystemModel* model, QObject* parent)
    : QSortFilterProxyModel(parent)
    , model_(model)
    , sort_timer_(new QTimer(this)) {
    // With dynamic sorting off, the proxy does not re-sort by itself when rows arrive; the timer
    // below takes that over.
    setDynamicSortFilter(false);
    setSourceModel(model);
    sort(0, Qt::AscendingOrder);
    sort_timer_->setSingleShot(true);
    // An interval of zero fires once control is back in the event loop. Starting a pending timer
    // only restarts it, so ten rowsInserted signals in a row end in one sort.
    sort_timer_->setInterval(0);
    connect(sort_timer_, &QTimer::timeout, this, &WorkspaceTreeOrder::sort_batch);
    connect(model, &QAbstractItemModel::rowsInserted, sort_timer_, qOverload<>(&QTimer::start));
    connect(model, &QFileSystemModel::rootPathChanged, this, [this] { order_.forget(); });
}

// The flag makes lessThan use the per-row cache for this sort alone, and clearing entries_
// afterwards makes the next batch read names afresh.
void WorkspaceTreeOrder::sort_batch() {
    sorting_batch_ = true;
    sort(0, Qt::AscendingOrder);
    sorting_batch_ = false;
    entries_.clear();
}

const WorkspaceTreeOrder::Entry& WorkspaceTreeOrder::entry(const QModelIndex& index) const {
    auto found = entries_.constFind(index.internalPointer());
    if (found == entries_.constEnd()) {
        const QString name = model_->fileName(index);
        // The name, folder flag and collation key are worked out at a row's first comparison and
        // reused for the others in the batch.
        found = entries_.emplace(index.internalPointer(),
                                 Entry{name, model_->isDir(index), order_.sort_key(name)});
    }
    return *found;
}

bool WorkspaceTreeOrder::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // A comparison outside sort_batch asks the model directly and leaves entries_ empty. Both
    // indexes are the source model's, so they need no mapping first.
    if (!sorting_batch_) {
        return order_.before(model_->fileName(left), model_->isDir(left), model_->fileName(right),
                             model_->isDir(right));
    }
    const Entry& a = entry(left);
    const Entry& b = entry(right);
    return NameOrder::before(a.name, a.is_folder, a.key, b.name, b.is_folder, b.key);
}

} // namespace tavrin

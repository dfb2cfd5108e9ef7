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

template <typename T, typename Ask>
T KindIconProvider::per_kind(QHash<QString, T>& cache, const QFileInfo& info, Ask ask) const {
    const QString kind = entry_kind(info);
    if (kind.isEmpty()) {
        return ask();
    }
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
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown")) {
            return QStringLiteral("Documento Markdown");
        }
        return base_->type(info);
    });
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

void MarkdownFileSystemModel::sort(int, Qt::SortOrder) {}

QStringList MarkdownFileSystemModel::list_markdown_files(const QString& root) {
    return tavrin::list_markdown_files(root);
}

WorkspaceTreeOrder::WorkspaceTreeOrder(MarkdownFileSystemModel* model, QObject* parent)
    : QSortFilterProxyModel(parent)
    , model_(model)
    , sort_timer_(new QTimer(this)) {
    setDynamicSortFilter(false);
    setSourceModel(model);
    sort(0, Qt::AscendingOrder);
    sort_timer_->setSingleShot(true);
    sort_timer_->setInterval(0);
    connect(sort_timer_, &QTimer::timeout, this, &WorkspaceTreeOrder::sort_batch);
    connect(model, &QAbstractItemModel::rowsInserted, sort_timer_, qOverload<>(&QTimer::start));
    connect(model, &QFileSystemModel::rootPathChanged, this, [this] { order_.forget(); });
}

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
        found = entries_.emplace(index.internalPointer(),
                                 Entry{name, model_->isDir(index), order_.sort_key(name)});
    }
    return *found;
}

bool WorkspaceTreeOrder::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (!sorting_batch_) {
        return order_.before(model_->fileName(left), model_->isDir(left), model_->fileName(right),
                             model_->isDir(right));
    }
    const Entry& a = entry(left);
    const Entry& b = entry(right);
    return NameOrder::before(a.name, a.is_folder, a.key, b.name, b.is_folder, b.key);
}

} // namespace tavrin

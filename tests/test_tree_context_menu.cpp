// The workspace tree's context menu: its entries on an item or below the rows, and their targets.
#include "test_main.h"
#include "ui/file_model.h"
#include "ui/workspace/tree_context_menu.h"
#include "window_helpers.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>

using namespace tavrin;
using tavrin::testing::texts;

namespace {

// Every command of the menu, each recording what it was given as
// "entry: path".
struct RecordedCommands {
    // In the order the commands ran, which the test compares with the order of the menu.
    QStringList calls;

    // The returned functions keep pointers to this object and to the model, so both have to
    // outlive the menu that holds them.
    TreeMenuCommands commands(const MarkdownFileSystemModel& model) {
        // Builds one recorder per entry; the label is copied into the inner function because the
        // argument is gone by the time the entry is triggered. An absent path is written as "-".
        const auto record = [this](const QString& entry) {
            return [this, entry](const std::optional<QString>& path) {
                calls.append(entry + QStringLiteral(": ") + path.value_or(QStringLiteral("-")));
            };
        };
        // The order is that of the fields of TreeMenuCommands; most of them accept the same
        // recorder, so the compiler would not notice two being swapped.
        return {record(QStringLiteral("nuevo")),
                record(QStringLiteral("carpeta")),
                [this, &model](const QModelIndex& source) {
                    // Renaming is given the model index instead of a path, so the path is looked
                    // up here to make its line look like the others.
                    calls.append(QStringLiteral("renombrar: ") +
                                 model.path_for_index(source).value_or(QStringLiteral("-")));
                },
                record(QStringLiteral("borrar")),
                record(QStringLiteral("ubicación")),
                [this](const QString& root) {
                    calls.append(QStringLiteral("refrescar: ") + root);
                }};
    }
};

} // namespace

// Builds the menu for an item, triggers all its actions and compares the recorded calls, which
// checks labels, order and targets together.
class TestTreeContextMenu : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    QString root_;

private Q_SLOTS:
    // Runs before every row, so each one starts from a newly made workspace.
    void init() { root_ = tavrin::testing::fresh_small_workspace(temp_.path()); }

    void entries_and_their_targets_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("entries");
        // Each entry's label and what its command is given, the workspace
        // folder written as "<root>".
        QTest::addColumn<QStringList>("calls");
        const QStringList on_item{"Nuevo Markdown…", "Nueva carpeta…",  "---", "Renombrar…",
                                  "Borrar…",         "Abrir ubicación", "---", "Refrescar"};
        QTest::newRow("file") << QStringLiteral("a.md") << on_item
                              << QStringList{"nuevo: <root>/a.md",     "carpeta: <root>/a.md",
                                             "renombrar: <root>/a.md", "borrar: <root>/a.md",
                                             "ubicación: <root>/a.md", "refrescar: <root>"};
        QTest::newRow("folder") << QStringLiteral("sub") << on_item
                                << QStringList{"nuevo: <root>/sub",     "carpeta: <root>/sub",
                                               "renombrar: <root>/sub", "borrar: <root>/sub",
                                               "ubicación: <root>/sub", "refrescar: <root>"};
        // With no item, renaming, deleting and opening the location drop out, and the two creating
        // entries act on the workspace folder itself.
        QTest::newRow("space below the rows")
            << QString() << QStringList{"Nuevo Markdown…", "Nueva carpeta…", "---", "Refrescar"}
            << QStringList{"nuevo: <root>", "carpeta: <root>", "refrescar: <root>"};
    }

    void entries_and_their_targets() {
        QFETCH(QString, item);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, calls);
        QWidget window;
        MarkdownFileSystemModel model;
        model.set_root_path(root_);
        const QModelIndex source =
            item.isEmpty() ? QModelIndex() : model.index(root_ + QLatin1Char('/') + item);
        // Guards the set-up: a path the model does not find would give an invalid index, and the
        // row would then test the menu for empty space by mistake.
        QCOMPARE(source.isValid(), !item.isEmpty());
        // Declared before the menu, so that it is destroyed after the actions that point to it.
        RecordedCommands recorded;
        const std::unique_ptr<QMenu> menu =
            make_tree_context_menu(&window, model, source, root_, recorded.commands(model));
        QVERIFY(menu != nullptr);
        QCOMPARE(texts(menu->actions()), entries);
        // Separators are actions too and are triggered along with the rest; they must record
        // nothing.
        for (QAction* action : menu->actions()) {
            action->trigger();
        }
        // The temporary folder differs in every run, so its path is replaced by the marker that
        // the table uses.
        QCOMPARE(recorded.calls.replaceInStrings(root_, QStringLiteral("<root>")), calls);
    }

    // Without a workspace there is nothing for the entries to act on.
    void no_menu_without_a_workspace() {
        QWidget window;
        MarkdownFileSystemModel model;
        RecordedCommands recorded;
        // The index is invalid here as for the space below the rows; it is the absent root that
        // makes the result null.
        QVERIFY(make_tree_context_menu(&window, model, QModelIndex(), std::nullopt,
                                       recorded.commands(model)) == nullptr);
    }
};

TAVRIN_TEST_MAIN(TestTreeContextMenu)
#include "test_tree_context_menu.moc"

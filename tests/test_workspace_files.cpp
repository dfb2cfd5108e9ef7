// Workspace files: rename names, listings that walk no link, removal that follows none.
#include "services/search_in_files.h"
#include "services/text_file.h"
#include "services/workspace_files.h"
#include "ui/file_model.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;

// Checks, on real temporary folders, how a renamed entry gets its name, which Markdown files and
// folders the listings return, and what a removal takes away. The rename and link cases are table
// driven: the slot ending in _data fills the rows and the slot it is named after runs once per
// row. The other slots build a small tree with write_bytes and QFile::link, call the service and
// compare the outcome with paths spelled out by hand. Each tree lives in a QTemporaryDir local to
// its slot, so no slot relies on files left by another.
class TestWorkspaceFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rename box: what it selects of the current name, and the name
    // that the entry then takes ("" for no rename at all).
    void rename_names_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("folder");
        // Count of leading characters that come selected: "Tareas.md" gives 6, leaving ".md" out,
        // while a folder is selected whole, so a folder called "notas.md" gives 8.
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("renamed");
        QTest::newRow("no extension keeps the old one")
            << "Tareas.md" << false << 6 << "Tareas nuevas" << "Tareas nuevas.md";
        QTest::newRow("old extension kept with its case")
            << "Notas.MARKDOWN" << false << 5 << "otras" << "otras.MARKDOWN";
        QTest::newRow("typed Markdown extension as typed")
            << "Tareas.md" << false << 6 << "Tareas.markdown" << "Tareas.markdown";
        QTest::newRow("typed other extension as typed")
            << "Tareas.md" << false << 6 << "Tareas.txt" << "Tareas.txt";
        // The last dot is followed by "2", which does not count as a typed extension, so ".md" is
        // still added.
        QTest::newRow("number is no extension")
            << "Tareas.md" << false << 6 << "Capítulo 1.2" << "Capítulo 1.2.md";
        QTest::newRow("abbreviation is no extension")
            << "Tareas.md" << false << 6 << "Sr. Pérez" << "Sr. Pérez.md";
        QTest::newRow("hidden name is no extension")
            << "Tareas.md" << false << 6 << ".tareas" << ".tareas.md";
        QTest::newRow("moved into a subfolder") << "a.md" << false << 1 << "sub/b" << "sub/b.md";
        QTest::newRow("trimmed") << "a.md" << false << 1 << "  b  " << "b.md";
        // In "v1.2.md" the base name runs to the last dot, 4 characters; the ".3" of the typed
        // "v1.3" is again a number and not an extension.
        QTest::newRow("several dots: the last one") << "v1.2.md" << false << 4 << "v1.3" << "v1.3.md";
        QTest::newRow("folder as typed") << "sub" << true << 3 << "otra" << "otra";
        QTest::newRow("folder named like a file") << "notas.md" << true << 8 << "otra" << "otra";
        // "Tareas" gets its ".md" back first and then equals the current name, hence no rename.
        QTest::newRow("base name only is no rename") << "Tareas.md" << false << 6 << "Tareas" << "";
        QTest::newRow("same name is no rename") << "Tareas.md" << false << 6 << "Tareas.md" << "";
        QTest::newRow("blank is no rename") << "Tareas.md" << false << 6 << "   " << "";
    }

    void rename_names() {
        QFETCH(QString, current);
        QFETCH(bool, folder);
        QFETCH(int, selected);
        QFETCH(QString, typed);
        QFETCH(QString, renamed);
        QCOMPARE(base_name_length(current, folder), selected);
        // An empty optional stands for no rename; value_or turns it into the "" of the table.
        QCOMPARE(renamed_entry_name(current, typed, folder).value_or(QString()), renamed);
    }

    void markdown_listing() {
        QTemporaryDir dir;
        for (const char* name : {"B.md", "a.md", "sub/c.md", "sub/deep/Z.markdown", ".oculto.md",
                                 "notas.txt", "Mayus.MD", "x.md.bak", ".a.md.part"}) {
            write_bytes(dir.filePath(QString::fromLatin1(name)), "x");
        }
        // A folder whose name ends in .md must not be listed as if it were a file.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("carpeta.md")));
        QTemporaryDir outside;
        write_bytes(outside.filePath(QStringLiteral("fuera.md")), "x");
        // If the listing went through this link, fuera.md would turn up in the result.
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("enlace"))));

        const QString root = dir.path();
        auto native = [&root](const char* name) {
            return QDir::toNativeSeparators(root + QLatin1Char('/') + QLatin1String(name));
        };
        // List equality also checks the order: "a.md" before "B.md" shows that case is ignored in
        // sorting. Mayus.MD is expected to be absent, so case does count when the extension is
        // matched.
        QCOMPARE(MarkdownFileSystemModel::list_markdown_files(root),
                 (QStringList{native(".oculto.md"), native("a.md"), native("B.md"),
                              native("sub/c.md"), native("sub/deep/Z.markdown")}));
    }

    void watched_folders_are_capped() {
        QTemporaryDir dir;
        QDir root(dir.path());
        for (int i = 0; i < 12; ++i) {
            QVERIFY(root.mkpath(QStringLiteral("d%1/e").arg(i)));
        }
        QTemporaryDir outside;
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("enlace"))));
        const QStringList all = list_workspace_folders(dir.path(), 1500);
        // 12 folders d0 to d11, each with its own e, make 24, and the root itself makes 25. The
        // linked folder adds nothing.
        QCOMPARE(all.size(), 25);
        QCOMPARE(all.first(), dir.path());
        const QStringList capped = list_workspace_folders(dir.path(), 10);
        // The limit counts the root too, so a cap of 10 leaves room for 9 folders below it.
        QCOMPARE(capped.size(), 10);
        QCOMPARE(capped.first(), dir.path());
    }

    // A loop of links and a link to the file system's root inside the
    // workspace: listing for the tree's watcher, for search in files and for
    // the directory export ends, with the workspace's own notes only.
    void links_are_not_walked_data() {
        QTest::addColumn<QString>("link_target"); // "" for the workspace itself: a loop
        QTest::newRow("loop of links") << QString();
        QTest::newRow("link to the root") << QStringLiteral("/");
    }

    void links_are_not_walked() {
        QFETCH(QString, link_target);
        QTemporaryDir dir;
        // The temporary path may itself pass through a link on some systems; the canonical form
        // keeps the expected paths comparable with the listed ones.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        write_bytes(root + QStringLiteral("/a.md"), "aguja");
        write_bytes(root + QStringLiteral("/sub/b.md"), "aguja");
        QVERIFY(QFile::link(link_target.isEmpty() ? root : link_target,
                            root + QStringLiteral("/sub/enlace")));
        const QStringList notes{QDir::toNativeSeparators(root + QStringLiteral("/a.md")),
                                QDir::toNativeSeparators(root + QStringLiteral("/sub/b.md"))};
        QCOMPARE(list_markdown_files(root), notes);
        QCOMPARE(iter_markdown_files(root), notes);
        QCOMPARE(list_workspace_folders(root, 1500),
                 (QStringList{root, root + QStringLiteral("/sub")}));
        SearchWorker worker(root, QStringLiteral("aguja"), false, false);
        QStringList found;
        connect(&worker, &SearchWorker::file_matches, this,
                [&found](const QString& full_path) { found.append(full_path); });
        // Calling run() directly does the search in this thread, so the matches are already in
        // found when it returns.
        worker.run();
        // The order in which matches are reported is not part of the check; notes is already in
        // sorted order.
        found.sort();
        QCOMPARE(found, notes);
    }

    void removing_never_follows_links() {
        QTemporaryDir dir;
        QTemporaryDir outside;
        write_bytes(outside.filePath(QStringLiteral("tesoro.md")), "no borrar");
        const QString folder = dir.filePath(QStringLiteral("carpeta"));
        write_bytes(folder + QStringLiteral("/dentro.md"), "x");
        write_bytes(folder + QStringLiteral("/.oculto/y.md"), "y");
        QVERIFY(QFile::link(outside.path(), folder + QStringLiteral("/enlace")));
        // One link leads to a folder and one to a file, because a recursive removal could go wrong
        // through either.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("tesoro.md")),
                            folder + QStringLiteral("/archivo-enlace.md")));

        remove_path(folder);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(read_bytes(outside.filePath(QStringLiteral("tesoro.md"))), QByteArray("no borrar"));

        // A link chosen itself goes, its target stays.
        const QString link = dir.filePath(QStringLiteral("otro-enlace"));
        QVERIFY(QFile::link(outside.path(), link));
        remove_path(link);
        // isSymLink looks at the link itself. exists() would follow it, and could not tell a
        // removed link from one left dangling.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("tesoro.md"))));

        // A path with nothing at it is reported as an error and not passed over in silence.
        QVERIFY_THROWS_EXCEPTION(FileError, remove_path(dir.filePath(QStringLiteral("nada"))));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it, or its
// meta-object would be missing at link time.
TAVRIN_TEST_MAIN(TestWorkspaceFiles)
#include "test_workspace_files.moc"

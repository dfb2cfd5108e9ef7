// Files whose names are not valid UTF-8: found in the folders, shown in the
// workspace tree, refused on opening, and listed with the reason by search,
// replace and the directory export.
#include "scripted_dialogs.h"
#include "services/file_names.h"
#include "services/search_in_files.h"
#include "services/settings.h"
#include "services/text_file.h"
#include "services/workspace_files.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/export_dialog.h"
#include "ui/file_model.h"
#include "ui/main_window.h"
#include "ui/search_in_files_dialog.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// Creates a file or a folder under a name of raw bytes, which no QString
// path can spell.
void make_raw(const QString& folder, const QByteArray& name, const QByteArray& contents,
              bool is_folder = false) {
    // Only the folder part goes through Qt's encoding; the name is appended as raw bytes.
    // "caf\xe9.md" therefore reaches the system with the single byte E9, which is no valid UTF-8
    // before a dot.
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    if (is_folder) {
        // QVERIFY and QCOMPARE return from the function they stand in, so this helper has to
        // return void. A failure here is recorded, but the test that called it runs on.
        QVERIFY(::mkdir(path.constData(), 0755) == 0);
        return;
    }
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    // A write that stores fewer bytes than asked fails the comparison too, not just one that
    // returns -1.
    QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
    ::close(fd);
}

// The tree's names under the folder's row, as shown.
QStringList shown_names(const QAbstractItemModel& model, const QModelIndex& parent) {
    // Reads the rows the model holds at this moment. A test that waits for a name calls this again
    // through a QTRY macro until the name turns up.
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        names << model.index(row, 0, parent).data().toString();
    }
    return names;
}

} // namespace

// Every test starts from the same small workspace, built by init, with five Markdown files that
// each hold "hola" once. Two of them have names that are not UTF-8, and this is where the counts
// of 3 and 2 in the tests below come from.
class TestFileNames : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // Set anew by init. It is canonical, free of links, so a path that the tested code resolves
    // still compares equal as text.
    QString root_;
    int workspaces_ = 0;
    // "café.md" in Latin-1, as Qt decodes it.
    const QString bad_name_ = QStringLiteral("caf\uFFFD.md");

    // For a name with U+FFFD this spells the character itself, the bytes EF BF BD. path(bad_name_)
    // thus encodes to a path that is not on disk, where the name has the byte E9; the tests use it
    // as the shown form of that file.
    QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }

private Q_SLOTS:
    // QTest calls this before each test function, so the raw files are made again under ws1, ws2
    // and so on, and a rename or replacement in one test does not reach the next.
    void init() {
        QSettings().clear();
        // A folder of its own for each test: Qt cannot delete what it cannot
        // name.
        root_ = QFileInfo(temp_.path()).canonicalFilePath() +
                QStringLiteral("/ws%1").arg(++workspaces_);
        write_bytes(path(QStringLiteral("ok.md")), "hola\n");
        // Has to come before the raw file in sub, because a plain open creates a file but not its
        // folder.
        write_bytes(path(QStringLiteral("sub/dentro.md")), "hola\n");
        // A \x escape takes in as many hex digits as follow it. The dot here and the "s" in the
        // next name end it; a letter from a to f would be swallowed.
        make_raw(root_, "caf\xe9.md", "hola\n");
        make_raw(root_ + QStringLiteral("/sub"), "m\xe1s.md", "hola\n");
        make_raw(root_, "notas\xff.txt", "hola\n");
        make_raw(root_, "carpeta\xff", {}, true);
        // A name that holds U+FFFD itself is valid UTF-8 and an ordinary file.
        write_bytes(path(QStringLiteral("raro\uFFFD.md")), "hola\n");
    }

    // Runs after the last test and before temp_ is destroyed. std::filesystem works on the raw
    // bytes of names, so it can remove the entries that Qt cannot spell; the error_code overload
    // keeps a failure from throwing.
    void cleanupTestCase() {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(temp_.path()).toStdString(), ignored);
    }

    void entries_and_paths() {
        std::vector<UndecodableEntry> found = undecodable_entries(root_);
        // The order in which the folder is read is not fixed, so the entries are sorted by name
        // before the comparison.
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        const std::vector<UndecodableEntry> expected{
            {bad_name_, false},
            {QStringLiteral("carpeta\uFFFD"), true},
            {QStringLiteral("notas\uFFFD.txt"), false},
        };
        QCOMPARE(found, expected);

        QVERIFY(has_undecodable_name(path(bad_name_)));
        QVERIFY(has_undecodable_name(path(QStringLiteral("sub/m\uFFFDs.md"))));
        QVERIFY(!has_undecodable_name(path(QStringLiteral("raro\uFFFD.md"))));
        QVERIFY(!has_undecodable_name(path(QStringLiteral("ok.md"))));
        // Nothing on disk matches this name, raw or spelled, so it counts as an ordinary missing
        // file.
        QVERIFY(!has_undecodable_name(path(QStringLiteral("falta\uFFFD.md"))));
    }

    // Undecodable Markdown files stay in the list in their shown form, so later steps can report
    // them. "notas\xff.txt" is left out for its extension and "carpeta\xff" because it is a
    // folder.
    void listed_with_the_other_files() {
        QCOMPARE(list_markdown_files(root_),
                 (QStringList{path(bad_name_), path(QStringLiteral("ok.md")),
                              path(QStringLiteral("raro\uFFFD.md")),
                              path(QStringLiteral("sub/dentro.md")),
                              path(QStringLiteral("sub/m\uFFFDs.md"))}));
    }

    void reading_says_why() {
        try {
            read_text_file(path(bad_name_));
            QFAIL("read");
        } catch (const FileError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), undecodable_name_reason());
        }
        // Pins the wording once. The other tests compare with the function's result, so a new
        // wording needs a change here alone.
        QCOMPARE(undecodable_name_reason(),
                 QStringLiteral("El nombre no es UTF-8 válido; cámbialo para poder abrirlo"));
    }

    void tree_shows_and_opening_refuses() {
        MainWindow window(std::make_unique<SettingsService>(), AppPreferences());
        window.show();
        window.open_directory_path(root_);
        QAbstractItemModel* tree = window.tree()->model();
        const QModelIndex top = window.tree()->rootIndex();
        // The tree fills while the event loop runs, so the names are waited for instead of checked
        // at once.
        QTRY_VERIFY(shown_names(*tree, top).contains(bad_name_));
        QTRY_VERIFY(shown_names(*tree, top).contains(QStringLiteral("carpeta\uFFFD")));
        // An absence cannot be waited for; it is checked after the two other undecodable names of
        // the same folder have shown up.
        QVERIFY(!shown_names(*tree, top).contains(QStringLiteral("notas\uFFFD.txt")));
        QTRY_VERIFY(shown_names(*tree, top).contains(QStringLiteral("ok.md")));
        const QModelIndex sub = window.tree_index(path(QStringLiteral("sub")));
        window.tree()->expand(sub);
        QTRY_COMPARE(shown_names(*tree, sub),
                     (QStringList{QStringLiteral("dentro.md"), QStringLiteral("m\uFFFDs.md")}));

        // indexOf gives -1 for an absent name, which would make an invalid index. The wait above
        // has already seen the name in the tree.
        const QModelIndex bad = tree->index(int(shown_names(*tree, top).indexOf(bad_name_)), 0, top);
        QCOMPARE(bad.data(Qt::ToolTipRole).toString(), undecodable_name_reason());
        QVERIFY(!tree->hasChildren(bad));
        ScriptedDialogs dialogs;
        // The answer is queued before the double click because the handler, with its message box,
        // runs inside the emit; the checks right after it count on that.
        dialogs.answer(QMessageBox::Ok);
        Q_EMIT window.tree()->doubleClicked(bad);
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("critical"));
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("No se pudo abrir el archivo:\n%1\n\n%2")
                                              .arg(path(bad_name_), undecodable_name_reason()));
        QVERIFY(window.open_editors().empty());

        // A name put right shows under its new name, and the old row goes.
        const QByteArray old_name = QFile::encodeName(root_) + "/caf\xe9.md";
        // Renames by raw bytes, from the single E9 to the UTF-8 pair C3 A9, as a user would do
        // outside the program. The tree has to notice by itself, hence the two waits.
        QVERIFY(::rename(old_name.constData(),
                         QFile::encodeName(path(QStringLiteral("café.md"))).constData()) == 0);
        QTRY_VERIFY(!shown_names(*tree, top).contains(bad_name_));
        QTRY_VERIFY(shown_names(*tree, top).contains(QStringLiteral("café.md")));
    }

    // Runs the worker directly on this thread, so both spies are full when run returns. The dialog
    // below searches on its own and has to be waited for.
    void search_lists_it_as_not_processed() {
        SearchWorker worker(root_, QStringLiteral("hola"), true, false);
        QSignalSpy skipped(&worker, &SearchWorker::file_skipped);
        QSignalSpy files(&worker, &SearchWorker::file_matches);
        worker.run();
        QCOMPARE(skipped.size(), 2);
        QCOMPARE(skipped[0], (QList<QVariant>{bad_name_, undecodable_name_reason()}));
        QCOMPARE(skipped[1], (QList<QVariant>{QDir::toNativeSeparators(QStringLiteral("sub/m\uFFFDs.md")),
                                              undecodable_name_reason()}));
        QCOMPARE(files.size(), 3);

        SearchInFilesDialog dialog(nullptr, root_);
        dialog.query()->setText(QStringLiteral("hola"));
        dialog.search();
        QTRY_VERIFY(!dialog.is_busy());
        QStringList rows;
        for (int i = 0; i < dialog.results()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = dialog.results()->topLevelItem(i);
            rows << item->text(0) + QLatin1Char('|') + item->text(1);
        }
        // On failure the rows found are printed, which a bare contains would not show.
        QVERIFY2(rows.contains(bad_name_ + QStringLiteral("|No procesado: ") +
                               undecodable_name_reason()),
                 qPrintable(rows.join(QLatin1Char('\n'))));
        QCOMPARE(dialog.status()->text(), QStringLiteral("Coincidencias: 3 | No procesados: 2"));
    }

    void replace_lists_it_as_not_written() {
        ReplaceWorker worker(root_, QStringLiteral("hola"), QStringLiteral("adiós"), true, false);
        QSignalSpy not_written(&worker, &ReplaceWorker::file_not_written);
        QSignalSpy finished(&worker, &ReplaceWorker::finished);
        worker.run();
        QCOMPARE(not_written.size(), 2);
        QCOMPARE(not_written[0], (QList<QVariant>{bad_name_, undecodable_name_reason()}));
        // One "hola" in each of the three readable files gives 3 for both numbers; the two refused
        // files count in neither.
        QCOMPARE(finished[0], (QList<QVariant>{3, 3}));
    }

    void directory_export_names_it() {
        const QStringList files = list_markdown_files(root_);
        ExportDirectoryDialog dialog(nullptr, root_, files);
        dialog.show();
        QStringList rows;
        // The list shows names relative to the root, so a file at the top appears as its bare
        // name.
        for (int row = 0; row < dialog.list()->count(); ++row) {
            rows << dialog.list()->item(row)->text();
        }
        QVERIFY2(rows.contains(bad_name_), qPrintable(rows.join(QLatin1Char('\n'))));

        ScriptedDialogs dialogs;
        // Answers are used in the order they are queued: the file to save to, then Cancel to the
        // question about the file that could not be read.
        dialogs.answer_file(path(QStringLiteral("salida.html"))).answer(QMessageBox::Cancel);
        dialog.btn_export_html()->click();
        QTRY_VERIFY(!dialog.is_busy());
        QCOMPARE(dialogs.asked().size(), 2);
        QCOMPARE(dialogs.asked()[1].kind, QStringLiteral("question"));
        QCOMPARE(dialogs.asked()[1].text,
                 QStringLiteral("No se pudo exportar el directorio a HTML:\n\n%1: %2")
                     .arg(bad_name_, undecodable_name_reason()));
        // After Cancel no output may be left behind, not even one with the readable files in it.
        QVERIFY(!QFile::exists(path(QStringLiteral("salida.html"))));
    }
};

// The moc output is included at the end because a Q_OBJECT class defined in a .cpp file needs it
// in the same translation unit.
TAVRIN_TEST_MAIN(TestFileNames)
#include "test_file_names.moc"

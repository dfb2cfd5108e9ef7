// A large file loaded off the window's thread, and the text direction its document is told.
#include "document_folder.h"
#include "editor_helpers.h"
#include "outline_shape.h"
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "services/text_stats.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

using namespace tavrin;
using tavrin::testing::DocumentFolder;
using tavrin::testing::large_markdown;
using tavrin::testing::outline_shape;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::type;
using tavrin::testing::write_bytes;

class TestBackgroundLoad : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

    QString file(const QString& name, const QByteArray& contents) {
        return dir_.file(name, contents);
    }

private Q_SLOTS:
    void init() {
        dir_.reset();
    }

    // A large file opens at once, empty and read-only, with its text, its
    // modified state and its title already right for the rest of the
    // program; the text comes in whole, without an undo step, counted and
    // outlined, and ready to edit.
    void large_file_loads_in_the_background_data() {
        QTest::addColumn<bool>("recovered");
        QTest::newRow("from disk") << false;
        QTest::newRow("recovered from autosave") << true;
    }

    void large_file_loads_in_the_background() {
        QFETCH(bool, recovered);
        const QString path = file(QStringLiteral("grande.md"), large_markdown("en disco"));
        const QString expected =
            QString::fromUtf8(large_markdown(recovered ? "sin guardar" : "en disco"));
        ScriptedDialogs dialogs;
        if (recovered) {
            AutosaveService().write_autosave(path, expected);
            dialogs.answer(QMessageBox::Yes);
        }
        EditorSubWindow editor(path);
        QVERIFY(editor.is_loading());
        QVERIFY(editor.editor()->isReadOnly());
        QCOMPARE(editor.editor()->placeholderText(), loading_placeholder_text);
        QCOMPARE(editor.text(), expected);
        QCOMPARE(editor.is_modified(), recovered);
        QCOMPARE(editor.windowTitle(),
                 recovered ? QStringLiteral("grande.md *") : QStringLiteral("grande.md"));

        QTRY_VERIFY(!editor.is_loading());
        QCOMPARE(editor.editor()->toPlainText(), expected);
        QVERIFY(!editor.editor()->isReadOnly());
        QVERIFY(editor.editor()->placeholderText().isEmpty());
        QCOMPARE(editor.is_modified(), recovered);
        QVERIFY(!editor.editor()->document()->isUndoAvailable());
        QCOMPARE(editor.editor()->textCursor().position(), 0);
        const TextCounts counts = count_text(expected);
        QTRY_COMPARE(
            editor.stats_label()->text(),
            QStringLiteral("Palabras %1 | Caracteres %2").arg(counts.words).arg(counts.chars));
        QTRY_COMPARE(outline_shape(editor.outline()->invisibleRootItem()),
                     QStringLiteral("Título@1[Final@%1]")
                         .arg(editor.editor()->document()->blockCount() - 2));

        type(editor, QStringLiteral("x"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("grande.md *"));
        editor.editor()->undo();
        QCOMPARE(editor.text(), expected);
    }

    // What needs the document waits for it rather than act on the empty one;
    // closing in the middle leaves nothing running.
    void large_file_operations_wait_for_the_text() {
        const QByteArray contents = large_markdown("fin");
        const QString path = file(QStringLiteral("espera.md"), contents);
        {
            EditorSubWindow closed_at_once(path);
            QVERIFY(closed_at_once.is_loading());
        }
        EditorSubWindow editor(path);
        QVERIFY(editor.is_loading());
        editor.select_at(3, 2, 4);
        QVERIFY(!editor.is_loading());
        QCOMPARE(editor.editor()->textCursor().selectedText(), QStringLiteral("inea"));

        EditorSubWindow saved(path);
        QVERIFY(saved.is_loading());
        saved.save();
        QVERIFY(!saved.is_modified());
        QCOMPARE(saved.editor()->toPlainText(), QString::fromUtf8(contents));
        QCOMPARE(read_bytes(path), contents);
    }

    // A large reload keeps the old text in sight until the new one is in,
    // puts the cursor back and lets the old document go.
    void large_file_reloads_in_the_background() {
        const QString path = file(QStringLiteral("recarga.md"), large_markdown("uno"));
        EditorSubWindow editor(path);
        QTRY_VERIFY(!editor.is_loading());
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        editor.select_at(2, 1, 0);
        const int position = editor.editor()->textCursor().position();
        const QPointer<QTextDocument> before = editor.editor()->document();

        write_bytes(path, large_markdown("dos"));
        QTRY_COMPARE(editor.text(), QString::fromUtf8(large_markdown("dos")));
        QTRY_VERIFY(!editor.is_loading());
        QCOMPARE(editor.editor()->toPlainText(), QString::fromUtf8(large_markdown("dos")));
        QVERIFY(!editor.is_modified());
        QCOMPARE(editor.editor()->textCursor().position(), position);
        QVERIFY(before.isNull());

        // Once more, now over a document that a load gave the editor.
        const QPointer<QTextDocument> second = editor.editor()->document();
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        write_bytes(path, large_markdown("tres"));
        QTRY_COMPARE(editor.text(), QString::fromUtf8(large_markdown("tres")));
        QTRY_VERIFY(!editor.is_loading());
        QVERIFY(second.isNull());
    }

    // A document without a right-to-left letter is told that it reads left
    // to right, which spares Qt looking for each line's direction at every
    // keystroke; one with such a letter, typed in later included, leaves the
    // direction to each line.
    void text_direction_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("right_to_left");
        QTest::newRow("Spanish") << QByteArray("# Título\n\nñandú") << false;
        QTest::newRow("a Hebrew line") << QByteArray("# Título\n\nשלום") << true;
        QTest::newRow("large, Spanish") << large_markdown("fin") << false;
        QTest::newRow("large, Arabic at the end") << large_markdown("مرحبا") << true;
    }

    void text_direction() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, right_to_left);
        const auto direction = [](EditorSubWindow& editor) {
            return editor.editor()->document()->defaultTextOption().textDirection();
        };
        EditorSubWindow editor(file(QStringLiteral("dir.md"), contents));
        QTRY_VERIFY(!editor.is_loading());
        QCOMPARE(direction(editor), right_to_left ? Qt::LayoutDirectionAuto : Qt::LeftToRight);
        if (!right_to_left) {
            type(editor, QStringLiteral("sí"));
            QCoreApplication::processEvents();
            QCOMPARE(direction(editor), Qt::LeftToRight);
            type(editor, QStringLiteral("שלום"));
            QTRY_COMPARE(direction(editor), Qt::LayoutDirectionAuto);
        }
    }
};

TAVRIN_TEST_MAIN(TestBackgroundLoad)
#include "test_background_load.moc"

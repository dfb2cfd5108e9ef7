// The document sub-window as a whole: toolbar, read-outs, questions, the disk, the outline.
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "services/settings.h"
#include "services/syntax_colours.h"
#include "services/text_file.h"
#include "services/text_stats.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMainWindow>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/resource.h>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;
using tavrin::testing::ScriptedDialogs;

namespace {

QStringList action_labels(EditorSubWindow& editor) {
    QStringList labels;
    for (QAction* action : editor.findChild<QToolBar*>()->actions()) {
        if (action->isSeparator()) {
            labels.append(QStringLiteral("---"));
        } else if (!action->text().isEmpty()) {
            labels.append(action->text());
        }
    }
    return labels;
}

// "title@line" for each entry, children in brackets.
QString outline_shape(QTreeWidgetItem* parent) {
    QStringList parts;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* item = parent->child(i);
        QString part = item->text(0) + QLatin1Char('@') +
                       QString::number(item->data(0, Qt::UserRole).toList().value(0).toInt());
        if (item->childCount() > 0) {
            part += QLatin1Char('[') + outline_shape(item) + QLatin1Char(']');
        }
        parts += part;
    }
    return parts.join(QLatin1Char(','));
}

QAction* action(EditorSubWindow& editor, const QString& label) {
    for (QAction* a : editor.findChild<QToolBar*>()->actions()) {
        if (a->text() == label) {
            return a;
        }
    }
    return nullptr;
}

void type(EditorSubWindow& editor, const QString& text) {
    editor.editor()->textCursor().insertText(text);
}

// Markdown just long enough to be made into the editor's document off the
// window's thread, with a fence opened far below the top and never closed.
QByteArray large_markdown(const QByteArray& last_line) {
    QByteArray text = "# Título\n\n";
    for (int i = 0; text.size() < background_load_chars + 100; ++i) {
        text += "linea " + QByteArray::number(i) + " con **negrita**\n";
    }
    return text + "## Final\n```\n" + last_line;
}

// A preview render that keeps the theme of every page it is asked for.
struct ThemeRecorder {
    QMutex mutex;
    QStringList themes; // guarded by mutex

    static PreviewRendering rendering(const std::shared_ptr<ThemeRecorder>& recorder) {
        return {[recorder] {
            return [recorder](const QString&, const QString& theme) {
                QMutexLocker lock(&recorder->mutex);
                recorder->themes.append(theme);
                return RenderResult{QStringLiteral("<html><body><p>x</p></body></html>"),
                                    QString()};
            };
        }};
    }

    QString last() {
        QMutexLocker lock(&mutex);
        return themes.value(themes.size() - 1);
    }
    qsizetype count() {
        QMutexLocker lock(&mutex);
        return themes.size();
    }
};

// The colour the editor shows the first character of a line in.
QColor shown_colour(EditorSubWindow& editor, int line) {
    const QTextBlock block = editor.editor()->document()->findBlockByNumber(line);
    return block.layout()->formats().value(0).format.foreground().color();
}

} // namespace

class TestEditor : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString file(const QString& name, const QByteArray& contents) {
        const QString path = dir_.filePath(name);
        write_bytes(path, contents);
        return path;
    }

private Q_SLOTS:
    void init() {
        QSettings().clear();
        QDir(AutosaveService().folder()).removeRecursively();
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void fresh_document() {
        const QString path = file(QStringLiteral("nota.md"), "# Título\n\nDos palabras 😀\n## Sub\n");
        EditorSubWindow editor(path);
        QCOMPARE(editor.windowTitle(), QStringLiteral("nota.md"));
        QVERIFY(!editor.is_modified());
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 1, Col 1"));
        QCOMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 7 | Caracteres 32"));
        QCOMPARE(editor.outline()->topLevelItemCount(), 1);
        QCOMPARE(editor.outline()->topLevelItem(0)->child(0)->text(0), QStringLiteral("Sub"));
        QVERIFY(editor.outline()->isHeaderHidden());
        QCOMPARE(editor.outline()->minimumWidth(), 180);
        QCOMPARE(editor.outline()->maximumWidth(), 420);

        QCOMPARE(action_labels(editor),
                 (QStringList{"Guardar", "Guardar como…", "---", "Buscar…", "Buscar siguiente",
                              "Reemplazar…", "Ir a línea…", "---", "Ajuste de línea", "Estructura",
                              "Vista dividida", "Sync scroll", "Exportar PDF…", "Exportar HTML…",
                              "Copiar HTML"}));
        QCOMPARE(action(editor, QStringLiteral("Guardar"))->shortcut(),
                 QKeySequence(QKeySequence::Save));
        QCOMPARE(action(editor, QStringLiteral("Guardar como…"))->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+Shift+S")));
        QCOMPARE(action(editor, QStringLiteral("Ir a línea…"))->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+G")));
        QVERIFY(!action(editor, QStringLiteral("Buscar siguiente"))
                     ->shortcuts()
                     .contains(QKeySequence(QStringLiteral("Ctrl+G"))));
        for (const auto& [label, checked] : {std::pair{"Ajuste de línea", true},
                                             std::pair{"Estructura", true},
                                             std::pair{"Vista dividida", false},
                                             std::pair{"Sync scroll", true}}) {
            QVERIFY(action(editor, QString::fromUtf8(label))->isCheckable());
            QCOMPARE(action(editor, QString::fromUtf8(label))->isChecked(), checked);
        }
        QCOMPARE(editor.findChild<QToolBar*>()->windowTitle(), QStringLiteral("Editor"));
        QVERIFY(!editor.findChild<QToolBar*>()->isMovable());

        QCOMPARE(editor.tabs()->count(), 2);
        QCOMPARE(editor.tabs()->tabText(0), QStringLiteral("Editor"));
        QCOMPARE(editor.tabs()->tabText(1), QStringLiteral("Previsualización"));
        QCOMPARE(editor.tabs()->currentIndex(), 0);
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        QVERIFY(browser != nullptr);
        QVERIFY(browser->openExternalLinks());
        QVERIFY(browser->openLinks());
    }

    void typing_marks_and_counts() {
        EditorSubWindow editor(file(QStringLiteral("vacio.md"), ""));
        QCOMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 0 | Caracteres 0"));
        type(editor, QStringLiteral("hola\tmundo\n\u00a0x"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("vacio.md *"));
        QCOMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 0 | Caracteres 0"));
        QTRY_COMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 3 | Caracteres 13"));
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 2, Col 3"));
        editor.editor()->undo();
        QCOMPARE(editor.windowTitle(), QStringLiteral("vacio.md"));
    }

    // At the end of the toolbar they went into its overflow menu whenever the
    // sub-window was narrower than all the actions.
    void read_outs_stay_in_sight_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 600;
        QTest::newRow("1200") << 1200;
        QTest::newRow("1600") << 1600;
    }

    void read_outs_stay_in_sight() {
        QFETCH(int, width);
        EditorSubWindow editor(file(QStringLiteral("vista.md"), "uno dos\n"));
        editor.resize(width, 500);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* toolbar = editor.findChild<QToolBar*>();
        QLabel* labels[] = {editor.position_label(), editor.stats_label()};
        for (QLabel* label : labels) {
            QVERIFY(label->isVisible());
            QVERIFY(!toolbar->isAncestorOf(label));
            const QRect box(label->mapTo(&editor, QPoint(0, 0)), label->size());
            // Whole, in a row under the editor and its preview.
            QVERIFY(editor.rect().contains(box));
            QVERIFY(box.width() >= label->sizeHint().width());
            QVERIFY(box.top() >= editor.stack()->mapTo(&editor, QPoint(0, 0)).y() +
                                     editor.stack()->height());
        }
        // Right-aligned: the counts end near the right edge, the position
        // stands just before them.
        const QRect stats(editor.stats_label()->mapTo(&editor, QPoint(0, 0)),
                          editor.stats_label()->size());
        const QRect position(editor.position_label()->mapTo(&editor, QPoint(0, 0)),
                             editor.position_label()->size());
        QVERIFY(editor.width() - stats.right() < 30);
        QVERIFY(position.right() < stats.left());
        QVERIFY(stats.left() - position.right() < 40);
        // The texts still follow the cursor and the counts.
        editor.editor()->moveCursor(QTextCursor::End);
        type(editor, QStringLiteral("tres"));
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 2, Col 5"));
        QTRY_COMPARE(editor.stats_label()->text(), QStringLiteral("Palabras 3 | Caracteres 12"));
    }

    // The box takes any line number, so that typing one past the end is not
    // cut to its first digits; a line past the end is the last one.
    void go_to_line_asks_within_the_document() {
        EditorSubWindow editor(file(QStringLiteral("tres.md"), "a\nb\nc"));
        ScriptedDialogs dialogs;
        dialogs.answer_int(2).answer_int(std::nullopt).answer_int(9999);
        editor.go_to_line();
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Tavrin"));
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("Ir a la línea"));
        QCOMPARE(dialogs.asked()[0].value, 1);
        QCOMPARE(dialogs.asked()[0].minimum, 1);
        QCOMPARE(dialogs.asked()[0].maximum, std::numeric_limits<int>::max());
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 2, Col 1"));
        editor.go_to_line(); // cancelled: stays
        QCOMPARE(dialogs.asked()[1].value, 2);
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 2, Col 1"));
        editor.go_to_line();
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 3, Col 1"));
    }

    // A paste that would make a line longer than the editor takes is refused
    // with a warning and leaves the document as it was; one that reaches the
    // limit exactly goes in.
    void paste_of_an_overlong_line_is_refused() {
        EditorSubWindow editor(file(QStringLiteral("pegar.md"), "abc\nde"));
        QTextEdit* text = editor.editor();
        text->moveCursor(QTextCursor::Start);
        text->moveCursor(QTextCursor::EndOfLine); // after "abc"
        const int room = int(max_editor_line) - 3;
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        QApplication::clipboard()->setText(QString(room + 1, QLatin1Char('x')));
        text->paste();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("No se insertó el texto: la línea tendría %1 caracteres y el "
                                "editor solo admite líneas de hasta %2.")
                     .arg(max_editor_line + 1)
                     .arg(max_editor_line));
        QCOMPARE(text->toPlainText(), QStringLiteral("abc\nde"));
        QVERIFY(!editor.is_modified());

        QApplication::clipboard()->setText(QString(room, QLatin1Char('x')));
        text->paste();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(text->document()->firstBlock().length() - 1, int(max_editor_line));
        QVERIFY(editor.is_modified());
    }

    // A line with a long stretch that has nowhere to break shows unwrapped:
    // wrapped, its layout took the window for seconds. Opened, the mark is
    // no edit; pasted, it is part of the paste's undo step.
    void unbreakable_lines_show_unwrapped() {
        const QString brackets(int(max_wrapped_run) * 3, QLatin1Char('['));
        const QString prose = QStringLiteral("una frase corta. ").repeated(1000);
        const QString text = QStringLiteral("# Título\n") + brackets + QLatin1Char('\n') + prose;
        EditorSubWindow editor(file(QStringLiteral("corchetes.md"), text.toUtf8()));
        QTRY_VERIFY(!editor.is_loading());
        QTextDocument* document = editor.editor()->document();
        const auto unwrapped = [document](int line) {
            return document->findBlockByNumber(line).blockFormat().nonBreakableLines();
        };
        QCOMPARE(editor.text(), text);
        QVERIFY(!unwrapped(0));
        QVERIFY(unwrapped(1));
        QVERIFY(!unwrapped(2));
        QVERIFY(!document->isUndoAvailable());
        QVERIFY(!editor.is_modified());

        editor.editor()->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QStringLiteral("\n") + QString(int(max_wrapped_run), QLatin1Char('&')));
        editor.editor()->paste();
        QVERIFY(unwrapped(3));
        QCOMPARE(editor.text(), text + QLatin1Char('\n') + QString(int(max_wrapped_run), QLatin1Char('&')));
        document->undo();
        QCOMPARE(editor.text(), text);
        QVERIFY(!editor.is_modified());
    }

    void select_at_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        // Text: "uno\ndos\ntres" (positions 0..11); the cursor starts at 5.
        QTest::newRow("line and column") << 2 << 2 << 2 << 5 << 7;
        QTest::newRow("line 0 acts as 1, column 0 as 1") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("negative length acts as 0") << 3 << 1 << -4 << 8 << 8;
        QTest::newRow("column past the line runs on") << 1 << 6 << 0 << 5 << 5;
        QTest::newRow("selection past the end is refused") << 3 << 3 << 50 << 10 << 10;
        QTest::newRow("line past the last changes nothing") << 4 << 1 << 0 << 5 << 5;
    }

    void select_at() {
        QFETCH(int, line);
        QFETCH(int, col);
        QFETCH(int, length);
        QFETCH(int, anchor);
        QFETCH(int, position);
        EditorSubWindow editor(file(QStringLiteral("sel.md"), "uno\ndos\ntres"));
        QTextCursor start = editor.editor()->textCursor();
        start.setPosition(5);
        editor.editor()->setTextCursor(start);
        editor.tabs()->setCurrentIndex(1);
        editor.select_at(line, col, length);
        QCOMPARE(editor.editor()->textCursor().anchor(), anchor);
        QCOMPARE(editor.editor()->textCursor().position(), position);
        // Only a line that exists brings the editor tab forward.
        QCOMPARE(editor.tabs()->currentIndex(), line <= 3 ? 0 : 1);
    }

    void split_view_keeps_the_same_widgets() {
        EditorSubWindow editor(file(QStringLiteral("split.md"), "uno"));
        QTextEdit* text = editor.editor();
        QWidget* preview = editor.preview();
        text->moveCursor(QTextCursor::End);
        type(editor, QStringLiteral(" dos"));
        QAction* split = action(editor, QStringLiteral("Vista dividida"));
        split->setChecked(true);
        QVERIFY(editor.split_mode());
        QCOMPARE(editor.tabs()->count(), 0);
        auto* splitter = qobject_cast<QSplitter*>(editor.stack()->currentWidget());
        QVERIFY(splitter != nullptr);
        QCOMPARE(splitter->widget(0), text);
        QCOMPARE(splitter->widget(1), preview);
        split->setChecked(false);
        QCOMPARE(editor.tabs()->count(), 2);
        QCOMPARE(editor.tabs()->currentIndex(), 0);
        QCOMPARE(editor.stack()->currentWidget(), editor.tabs());
        split->setChecked(true);
        QCOMPARE(editor.editor(), text);
        QCOMPARE(text->toPlainText(), QStringLiteral("uno dos"));
        QCOMPARE(text->textCursor().position(), 7);
        text->undo();
        QCOMPARE(text->toPlainText(), QStringLiteral("uno"));
        editor.toggle_split_view(true); // already on: nothing
        QCOMPARE(splitter->count(), 2);
    }

    // The preview was squeezed to nothing when its tab had never been shown.
    void split_view_shares_the_width_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("preview_seen_first");
        QTest::newRow("1200, preview never shown") << 1200 << false;
        QTest::newRow("1600, preview never shown") << 1600 << false;
        QTest::newRow("1200, preview shown before") << 1200 << true;
    }

    void split_view_shares_the_width() {
        QFETCH(int, width);
        QFETCH(bool, preview_seen_first);
        EditorSubWindow editor(file(QStringLiteral("mitad.md"), "# Mitad\n\ntexto\n"));
        editor.resize(width, 700);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        if (preview_seen_first) {
            editor.tabs()->setCurrentIndex(1);
            editor.tabs()->setCurrentIndex(0);
        }
        QAction* split = action(editor, QStringLiteral("Vista dividida"));
        for (int round = 0; round < 2; ++round) {
            split->setChecked(true);
            auto* splitter = qobject_cast<QSplitter*>(editor.stack()->currentWidget());
            QTRY_VERIFY(editor.preview()->isVisible());
            const int editor_width = editor.editor()->width();
            const int preview_width = editor.preview()->width();
            QVERIFY2(std::abs(editor_width - preview_width) <= splitter->handleWidth() + 2,
                     qPrintable(QStringLiteral("editor %1, preview %2")
                                    .arg(editor_width)
                                    .arg(preview_width)));
            // A moved handle is the user's, until the split view is turned on again.
            splitter->setSizes({editor_width + preview_width - 50, 50});
            split->setChecked(false);
        }
    }

    // The preview's page takes the dark theme only in the dark theme with
    // the setting on; the editor's colours follow the theme either way. A
    // change applied to an open document takes effect at once.
    void preview_and_colours_follow_the_theme_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<QString>("page");
        QTest::newRow("light") << "light" << true << "light";
        QTest::newRow("dark") << "dark" << true << "dark";
        QTest::newRow("dark, any letter case") << "Dark" << true << "dark";
        QTest::newRow("dark, preview always light") << "dark" << false << "light";
        QTest::newRow("light, setting off") << "light" << false << "light";
    }

    void preview_and_colours_follow_the_theme() {
        QFETCH(QString, theme);
        QFETCH(bool, follow);
        QFETCH(QString, page);
        SettingsService settings;
        settings.save_theme(theme);
        settings.save_preview_follows_theme(follow);
        const auto recorder = std::make_shared<ThemeRecorder>();
        EditorSubWindow editor(file(QStringLiteral("tema.md"), "# Tema\n"), nullptr,
                               ThemeRecorder::rendering(recorder));
        editor.tabs()->setCurrentIndex(1);
        QTRY_COMPARE(recorder->count(), qsizetype(1));
        QCOMPARE(recorder->last(), page);
        QCOMPARE(shown_colour(editor, 0),
                 *syntax_colour(MarkdownStyle::heading1, theme).foreground);

        // The other theme, applied to the open document.
        const bool dark = theme.toLower() == QLatin1String("dark");
        const QString other = dark ? QStringLiteral("light") : QStringLiteral("dark");
        settings.save_theme(other);
        settings.save_preview_follows_theme(true);
        editor.apply_look();
        QCOMPARE(shown_colour(editor, 0),
                 *syntax_colour(MarkdownStyle::heading1, other).foreground);
        if (other != page) {
            QTRY_COMPARE(recorder->count(), qsizetype(2));
        }
        QCOMPARE(recorder->last(), other);
    }

    // A link's anchor selects its heading's line and shows it at the top.
    void show_heading_selects_it_data() {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<int>("line"); // 0: none
        QTest::newRow("heading far down") << "mitad-del-texto" << 45;
        QTest::newRow("encoded accent") << "secci%C3%B3n" << 3;
        QTest::newRow("unknown") << "nada" << 0;
    }

    void show_heading_selects_it() {
        QFETCH(QString, anchor);
        QFETCH(int, line);
        QByteArray text = "# Inicio\n\n## Sección\n";
        for (int i = 0; i < 40; ++i) {
            text += "relleno " + QByteArray::number(i) + "\n";
        }
        text += "\n## Mitad del texto\n";
        for (int i = 0; i < 40; ++i) {
            text += "más " + QByteArray::number(i) + "\n";
        }
        EditorSubWindow editor(file(QStringLiteral("anclas.md"), text));
        editor.resize(700, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.tabs()->setCurrentIndex(1);
        editor.editor()->moveCursor(QTextCursor::Start);
        QCOMPARE(editor.show_heading(anchor), line > 0);
        const QTextCursor cursor = editor.editor()->textCursor();
        if (line == 0) {
            QCOMPARE(cursor.position(), 0);
            QCOMPARE(editor.tabs()->currentIndex(), 1);
            return;
        }
        QCOMPARE(cursor.blockNumber() + 1, line);
        QCOMPARE(cursor.selectedText(), cursor.block().text());
        QCOMPARE(editor.tabs()->currentIndex(), 0);
        if (line > 3) {
            // Shown at the top, not at the bottom edge.
            QVERIFY(editor.editor()->cursorRect().top() <
                    editor.editor()->viewport()->height() / 3);
        }
    }

    // The split view's share given back to a document, and the toolbar
    // shows the view on when it is turned on from outside.
    void split_share_is_given_back() {
        EditorSubWindow editor(file(QStringLiteral("reparto.md"), "# A\n"));
        editor.resize(1000, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QCOMPARE(editor.split_ratio(), 0.5);
        editor.set_split_ratio(0.3); // off: nothing
        QCOMPARE(editor.split_ratio(), 0.5);
        editor.toggle_split_view(true);
        QVERIFY(action(editor, QStringLiteral("Vista dividida"))->isChecked());
        QTRY_VERIFY(editor.preview()->isVisible());
        editor.set_split_ratio(0.3);
        QVERIFY(std::abs(editor.split_ratio() - 0.3) < 0.01);
        QVERIFY(editor.editor()->width() < editor.preview()->width());
        editor.toggle_split_view(false);
        QVERIFY(!action(editor, QStringLiteral("Vista dividida"))->isChecked());
    }

    void wrap_and_outline_toggles() {
        EditorSubWindow editor(file(QStringLiteral("t.md"), "# A\n"));
        editor.show();
        action(editor, QStringLiteral("Ajuste de línea"))->setChecked(false);
        QCOMPARE(editor.editor()->lineWrapMode(), QTextEdit::NoWrap);
        action(editor, QStringLiteral("Ajuste de línea"))->setChecked(true);
        QCOMPARE(editor.editor()->lineWrapMode(), QTextEdit::WidgetWidth);
        action(editor, QStringLiteral("Estructura"))->setChecked(false);
        QVERIFY(editor.outline()->isHidden());
        type(editor, QStringLiteral("# B\n"));
        QTRY_COMPARE(editor.outline()->topLevelItemCount(), 2);
        action(editor, QStringLiteral("Estructura"))->setChecked(true);
        QVERIFY(editor.outline()->isVisible());
    }

    void saving_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("markdown file") << "doc.md" << true;
        QTest::newRow("no extension") << "LEEME" << true;
        QTest::newRow("vanished before saving") << "ido.md" << false;
    }

    void saving() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const QString path = file(name, "primera\r\nversión\r\n");
        EditorSubWindow editor(path);
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("primera\nversión\n"));
        if (!exists) {
            QFile::remove(path);
        }
        type(editor, QStringLiteral("segunda "));
        editor.write_autosave_now();
        const AutosaveService store;
        QVERIFY(QFileInfo::exists(store.autosave_path_for(path)));

        editor.save();
        QVERIFY(!editor.is_modified());
        QCOMPARE(editor.windowTitle(), name);
        QCOMPARE(read_bytes(path), QByteArray("segunda primera\nversi\xc3\xb3n\n"));
        QVERIFY(!QFileInfo::exists(store.autosave_path_for(path)));
        const QString backup = path + QStringLiteral(".bak");
        if (exists) {
            // The backup is a copy of the old file's bytes.
            QCOMPARE(read_bytes(backup), QByteArray("primera\r\nversi\xc3\xb3n\r\n"));
        } else {
            QVERIFY(!QFileInfo::exists(backup));
        }

        type(editor, QStringLiteral("tercera "));
        editor.save();
        QCOMPARE(read_bytes(backup), QByteArray("segunda primera\nversi\xc3\xb3n\n"));
    }

    void save_as_data() {
        QTest::addColumn<bool>("target_exists");
        QTest::newRow("new file") << false;
        QTest::newRow("over an existing file") << true;
    }

    void save_as() {
        QFETCH(bool, target_exists);
        const QString path = file(QStringLiteral("origen.md"), "texto");
        const QString target = dir_.filePath(QStringLiteral("destino.md"));
        if (target_exists) {
            write_bytes(target, "viejo destino");
        }
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("nuevo "));
        ScriptedDialogs dialogs;
        dialogs.answer_file(QString()).answer_file(target);
        editor.save_as(); // cancelled
        QVERIFY(editor.is_modified());
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Guardar como"));
        QCOMPARE(dialogs.asked()[0].text, path);
        editor.save_as();
        QCOMPARE(editor.file_path(), target);
        QCOMPARE(editor.windowTitle(), QStringLiteral("destino.md"));
        QCOMPARE(read_bytes(target), QByteArray("nuevo texto"));
        QCOMPARE(read_bytes(path), QByteArray("texto"));
        QCOMPARE(QFileInfo::exists(target + QStringLiteral(".bak")), target_exists);
        if (target_exists) {
            QCOMPARE(read_bytes(target + QStringLiteral(".bak")), QByteArray("viejo destino"));
        }
    }

    void failed_save_loses_nothing_data() {
        QTest::addColumn<QString>("target_name"); // empty for a save in place
        QTest::newRow("save breaks half-way") << QString();
        QTest::newRow("save as breaks half-way") << "otro.md";
        QTest::newRow("save as to a path under a regular file") << "seguro.md/dentro.md";
    }

    void failed_save_loses_nothing() {
        QFETCH(QString, target_name);
        const QString path = file(QStringLiteral("seguro.md"), "original");
        EditorSubWindow editor(path);
        auto* watcher = editor.findChild<QFileSystemWatcher*>();
        type(editor, QStringLiteral("cambio "));
        editor.write_autosave_now();
        QSignalSpy renamed(&editor, &EditorSubWindow::file_path_changed);
        ScriptedDialogs dialogs;
        const QString target = target_name.isEmpty() ? path : dir_.filePath(target_name);
        set_write_fault_for_testing([&target](const QString& p) { return p == target; });
        if (target_name.isEmpty()) {
            dialogs.answer(QMessageBox::Ok);
            editor.save();
        } else {
            dialogs.answer_file(target).answer(QMessageBox::Ok);
            editor.save_as();
        }
        set_write_fault_for_testing({});
        QCOMPARE(dialogs.asked().last().kind, QStringLiteral("critical"));
        QVERIFY(dialogs.asked().last().text.startsWith(
            QStringLiteral("No se pudo guardar:\n%1\n\n").arg(target)));
        QVERIFY(editor.is_modified());
        QCOMPARE(read_bytes(path), QByteArray("original"));
        if (target != path) {
            QVERIFY(!QFileInfo::exists(target));
        }
        QVERIFY(AutosaveService().read_autosave(path).has_value());
        // The document stays on the file it came from, which is still the
        // one saved, watched and named.
        QCOMPARE(editor.file_path(), path);
        QCOMPARE(renamed.size(), 0);
        QCOMPARE(editor.windowTitle(), QStringLiteral("seguro.md *"));
        QTRY_COMPARE(watcher->files(), QStringList{path});
        editor.save();
        QCOMPARE(read_bytes(path), QByteArray("cambio original"));
    }

    void recovery_on_opening() {
        const QString path = file(QStringLiteral("rec.md"), "en disco");
        const AutosaveService store;
        store.write_autosave(path, QStringLiteral("en disco"));
        {
            EditorSubWindow same(path); // same text: nothing to ask
            QVERIFY(!same.is_modified());
        }
        store.write_autosave(path, QStringLiteral("sin guardar"));
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::No).answer(QMessageBox::Yes);
        {
            EditorSubWindow declined(path);
            QCOMPARE(dialogs.asked()[0].text,
                     QStringLiteral("Se encontró una versión de autoguardado diferente para este "
                                    "archivo. ¿Recuperarla?"));
            QCOMPARE(dialogs.asked()[0].buttons,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard);
            QCOMPARE(dialogs.asked()[0].button_texts.value(QMessageBox::Discard),
                     QStringLiteral("Descartar copia"));
            QVERIFY2(dialogs.asked()[0].informative_text.startsWith(
                         QStringLiteral("«rec.md» en ") +
                         QDir::toNativeSeparators(QFileInfo(path).absolutePath())),
                     qPrintable(dialogs.asked()[0].informative_text));
            QCOMPARE(declined.editor()->toPlainText(), QStringLiteral("en disco"));
            QVERIFY(!declined.is_modified());
        }
        {
            EditorSubWindow accepted(path); // asked again: the copy stayed
            QCOMPARE(accepted.editor()->toPlainText(), QStringLiteral("sin guardar"));
            QVERIFY(accepted.is_modified());
            QVERIFY(accepted.windowTitle().endsWith(QStringLiteral(" *")));
            QCOMPARE(dialogs.asked().size(), 2);
        }
        dialogs.answer(QMessageBox::Discard);
        {
            EditorSubWindow discarded(path);
            QCOMPARE(discarded.editor()->toPlainText(), QStringLiteral("en disco"));
        }
        QVERIFY(!store.read_autosave(path).has_value());
        EditorSubWindow again(path); // nothing left to ask about
        QCOMPARE(dialogs.asked().size(), 3);
    }

    // Undo back to the text on disk leaves nothing unsaved, and no copy that
    // the next start would offer over the file.
    void undo_to_the_saved_text_removes_the_copy() {
        const QString path = file(QStringLiteral("deshacer.md"), "nota");
        EditorSubWindow editor(path);
        const AutosaveService store;
        type(editor, QStringLiteral("x"));
        QVERIFY(editor.is_modified());
        store.write_autosave(path, editor.editor()->toPlainText());
        editor.editor()->undo();
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("nota"));
        QVERIFY(!editor.is_modified());
        QVERIFY(!store.read_autosave(path).has_value());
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

    void unreadable_files_do_not_open() {
        QVERIFY_THROWS_EXCEPTION(FileError, EditorSubWindow(file(QStringLiteral("l1.md"), "caf\xe9")));
        QVERIFY_THROWS_EXCEPTION(FileError, EditorSubWindow(dir_.filePath(QStringLiteral("no.md"))));
        QCOMPARE(read_bytes(dir_.filePath(QStringLiteral("l1.md"))), QByteArray("caf\xe9"));
    }

    // A line longer than the editor takes is refused at opening, with the
    // reason; a reload that would bring one in keeps the editor's text and
    // says why.
    void giant_lines_are_refused() {
        const QByteArray giant(max_editor_line + 1, 'a');
        const QString path = file(QStringLiteral("larga.md"), "corta\n" + giant + "\nfin");
        const QString reason = QStringLiteral("tiene una línea de %1 caracteres y el editor solo "
                                              "abre líneas de hasta %2.")
                                   .arg(max_editor_line + 1)
                                   .arg(max_editor_line);
        try {
            EditorSubWindow refused(path);
            QFAIL("a giant line opened");
        } catch (const FileError& error) {
            QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("El archivo ") + reason);
        }

        // A file larger than the editor opens is refused before it is read.
        const QString huge = file(QStringLiteral("enorme.md"), "x");
        QVERIFY(QFile(huge).resize(max_editor_bytes + 1));
        try {
            EditorSubWindow refused(huge);
            QFAIL("a huge file opened");
        } catch (const FileError& error) {
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral("El archivo ") + editor_size_refusal(max_editor_bytes + 1));
        }

        write_bytes(path, "corta");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        write_bytes(path, giant);
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("El archivo cambió en disco y ya no se puede abrir:\n%1\n\n"
                                "El archivo %2\n\nEl editor conserva su texto, marcado como no "
                                "guardado.")
                     .arg(path, reason));
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("corta"));
        QVERIFY(editor.is_modified());
    }

    void outside_changes() {
        const QString path = file(QStringLiteral("fuera.md"), "uno");
        EditorSubWindow editor(path);
        // A clean document reloads without a question.
        write_bytes(path, "dos\r\n");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("dos\n"));
        QVERIFY(!editor.is_modified());
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});

        // A modified one asks; No keeps the edits, and later changes are
        // noticed again.
        type(editor, QStringLiteral("mío "));
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::No);
        write_bytes(path, "tres");
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("El archivo cambió en disco. Hay cambios sin guardar en el "
                                "editor. ¿Recargar y perder cambios locales?"));
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("mío dos\n"));
        QVERIFY(editor.is_modified());
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        dialogs.answer(QMessageBox::Yes);
        write_bytes(path, "cuatro");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("cuatro"));
        QVERIFY(!editor.is_modified());

        // Contents that are no longer UTF-8 leave the text, marked unsaved,
        // and say so.
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        dialogs.answer(QMessageBox::Ok);
        write_bytes(path, "\xff\xfe");
        QTRY_COMPARE(dialogs.asked().size(), 3);
        QCOMPARE(dialogs.asked()[2].kind, QStringLiteral("warning"));
        QVERIFY(dialogs.asked()[2].text.startsWith(
            QStringLiteral("El archivo cambió en disco y ya no se puede leer como texto UTF-8:\n%1")
                .arg(path)));
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("cuatro"));
        QVERIFY(editor.is_modified());
    }

    // A folder where the document was is no question of its text: opening
    // it, or finding it there after an outside change, says it is a folder.
    void a_folder_in_place_of_the_file() {
        const QString folder = dir_.filePath(QStringLiteral("carpeta.md"));
        QVERIFY(QDir().mkpath(folder));
        try {
            EditorSubWindow refused(folder);
            QFAIL("a folder opened");
        } catch (const FileError& error) {
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral("La ruta es una carpeta, no un archivo"));
        }

        const QString path = file(QStringLiteral("luego-carpeta.md"), "uno");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("El archivo cambió en disco y ya no se puede leer:\n%1\n\n"
                                "La ruta es una carpeta, no un archivo\n\nEl editor conserva su "
                                "texto, marcado como no guardado.")
                     .arg(path));
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("uno"));
        QVERIFY(editor.is_modified());
    }

    // An autosave that cannot be written says so in the status bar at once,
    // not only when quitting asks; once, until an autosave works again.
    void a_failing_autosave_says_so_once() {
        const QString path = file(QStringLiteral("copia.md"), "uno");
        QMainWindow window;
        auto* editor = new EditorSubWindow(path);
        window.setCentralWidget(editor);
        type(*editor, QStringLiteral("dos "));
        const QString folder = AutosaveService().folder();
        // Even for root, nothing is written inside a regular file.
        QVERIFY(QDir(folder).removeRecursively());
        write_bytes(folder, "no es una carpeta");
        const auto restore = qScopeGuard([&] {
            QFile::remove(folder);
            QDir().mkpath(folder);
        });
        const QString said = QStringLiteral("No se pudo escribir la copia de autoguardado de %1: "
                                            "Una parte de la ruta no es una carpeta")
                                 .arg(QDir::toNativeSeparators(path));
        QVERIFY(!editor->write_autosave_now());
        QCOMPARE(window.statusBar()->currentMessage(), said);
        window.statusBar()->clearMessage();
        QVERIFY(!editor->write_autosave_now());
        QCOMPARE(window.statusBar()->currentMessage(), QString());

        QVERIFY(QFile::remove(folder));
        QVERIFY(editor->write_autosave_now());
        QVERIFY(QDir(folder).removeRecursively());
        write_bytes(folder, "no es una carpeta");
        QVERIFY(!editor->write_autosave_now());
        QCOMPARE(window.statusBar()->currentMessage(), said);
        editor->editor()->document()->setModified(false);
    }

    void outside_change_right_after_our_save_data() {
        QTest::addColumn<bool>("by_rename");
        QTest::addColumn<bool>("edited_since");
        QTest::newRow("written in place") << false << false;
        QTest::newRow("saved by rename") << true << false;
        QTest::newRow("written in place, edited since") << false << true;
        QTest::newRow("saved by rename, edited since") << true << true;
    }

    // Another program writes before the notice of our own save is handled,
    // while the watch that the save by rename ended is not yet back.
    void outside_change_right_after_our_save() {
        QFETCH(bool, by_rename);
        QFETCH(bool, edited_since);
        const QString path = file(QStringLiteral("carrera.md"), "uno");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        type(editor, QStringLiteral("dos "));
        editor.save();
        if (by_rename) {
            write_binary_file(path, "de fuera");
        } else {
            write_bytes(path, "de fuera");
        }
        if (!edited_since) {
            QTRY_COMPARE_WITH_TIMEOUT(editor.text(), QStringLiteral("de fuera"), 30000);
            QVERIFY(!editor.is_modified());
            return;
        }
        type(editor, QStringLiteral("tres "));
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::No);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 1, 30000);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("question"));
        QCOMPARE(editor.text(), QStringLiteral("dos tres uno"));
        QVERIFY(editor.is_modified());
        // Kept knowingly, the other program's text goes to the backup.
        editor.save();
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("de fuera"));
    }

    void one_question_at_a_time_data() {
        QTest::addColumn<bool>("reload");
        QTest::newRow("reload") << true;
        QTest::newRow("keep the edits") << false;
    }

    // Another program keeps appending while the question about its first
    // change stands open.
    void one_question_at_a_time() {
        QFETCH(bool, reload);
        const QString path = file(QStringLiteral("registro.md"), "1\n");
        EditorSubWindow editor(path);
        auto* watcher = editor.findChild<QFileSystemWatcher*>();
        QTRY_COMPARE(watcher->files(), QStringList{path});
        type(editor, QStringLiteral("mío\n"));
        QByteArray outside = "1\n2\n";
        QSignalSpy notices(watcher, &QFileSystemWatcher::fileChanged);
        ScriptedDialogs dialogs;
        dialogs.answer_while_open([&] {
            for (int line = 3; line <= 5; ++line) {
                const qsizetype seen = notices.size();
                outside += QByteArray::number(line) + '\n';
                write_bytes(path, outside);
                if (notices.size() == seen && !notices.wait(30000)) {
                    QTest::qFail("an outside change went unnoticed", __FILE__, __LINE__);
                    break;
                }
            }
            return reload ? QMessageBox::Yes : QMessageBox::No;
        });
        write_bytes(path, outside);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 1, 30000);
        const ScriptedDialogs::Asked asked = dialogs.asked()[0];
        QCOMPARE(asked.text,
                 QStringLiteral("El archivo cambió en disco. Hay cambios sin guardar en "
                                "el editor. ¿Recargar y perder cambios locales?"));
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        // Return keeps the edits.
        QCOMPARE(asked.default_button, QMessageBox::No);
        if (reload) {
            // The file as it is after the answer, not as it was asked about.
            QTRY_COMPARE(editor.text(), QString::fromUtf8(outside));
            QVERIFY(!editor.is_modified());
            return;
        }
        QCOMPARE(editor.text(), QStringLiteral("mío\n1\n"));
        QVERIFY(editor.is_modified());
        // Once answered, a new change asks again.
        dialogs.answer(QMessageBox::No);
        write_bytes(path, outside + "6\n");
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 2, 30000);
        QCOMPARE(editor.text(), QStringLiteral("mío\n1\n"));
    }

    void own_save_is_not_a_change() {
        const QString path = file(QStringLiteral("propio.md"), "uno");
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("dos "));
        QSignalSpy changed(editor.findChild<QFileSystemWatcher*>(), &QFileSystemWatcher::fileChanged);
        editor.save();
        QVERIFY(changed.wait(tavrin::testing::outcome_ms));
        QCoreApplication::processEvents();
        // Not reloaded: the undo history is still there.
        QVERIFY(editor.editor()->document()->isUndoAvailable());
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("dos uno"));
    }

    void auto_reload_off_notices_nothing() {
        SettingsService().save_auto_reload_enabled(false);
        const QString path = file(QStringLiteral("quieto.md"), "uno");
        EditorSubWindow editor(path);
        QVERIFY(editor.findChild<QFileSystemWatcher*>()->files().isEmpty());
        SettingsService().save_auto_reload_enabled(true);
        SettingsService().save_scroll_sync_enabled(false);
        editor.apply_preferences();
        QCOMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        QVERIFY(!action(editor, QStringLiteral("Sync scroll"))->isChecked());
        write_bytes(path, "dos");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("dos"));
    }

    void autosave_ticks() {
        SettingsService().save_autosave_settings(true, 1000);
        const QString path = file(QStringLiteral("tic.md"), "uno");
        EditorSubWindow editor(path);
        const AutosaveService store;
        type(editor, QStringLiteral("dos "));
        QTRY_VERIFY(store.read_autosave(path).has_value());
        QCOMPARE(*store.read_autosave(path), QStringLiteral("dos uno"));
        editor.save();
        QVERIFY(!store.read_autosave(path).has_value());
    }

    void closing_data() {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("autosave_left");
        QTest::addColumn<bool>("save_fails");
        QTest::newRow("unmodified asks nothing") << false << 0 << true << false << false << false;
        QTest::newRow("cancel keeps it open")
            << true << int(QMessageBox::Cancel) << false << false << true << false;
        QTest::newRow("no closes, copy stays")
            << true << int(QMessageBox::No) << true << false << true << false;
        QTest::newRow("yes saves")
            << true << int(QMessageBox::Yes) << true << true << false << false;
        QTest::newRow("yes with a failing save keeps it open")
            << true << int(QMessageBox::Yes) << false << false << true << true;
    }

    void closing() {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        QFETCH(bool, autosave_left);
        QFETCH(bool, save_fails);
        SettingsService().save_autosave_settings(false, 8000);
        const QString path = file(QStringLiteral("cierre.md"), "uno");
        EditorSubWindow editor(path);
        editor.show();
        if (modified) {
            type(editor, QStringLiteral("dos "));
        }
        QSignalSpy request(&editor, &EditorSubWindow::request_close);
        ScriptedDialogs dialogs;
        if (answer != 0) {
            dialogs.answer(static_cast<QMessageBox::StandardButton>(answer));
        }
        if (save_fails) {
            dialogs.answer(QMessageBox::Ok);
            set_write_fault_for_testing([&path](const QString& p) { return p == path; });
        }
        editor.close();
        set_write_fault_for_testing({});
        if (save_fails) {
            QCOMPARE(dialogs.asked().last().kind, QStringLiteral("critical"));
        }
        if (modified) {
            QCOMPARE(dialogs.asked()[0].text,
                     QStringLiteral("Hay cambios sin guardar en cierre.md. ¿Guardar?"));
            QCOMPARE(dialogs.asked()[0].buttons,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        }
        QCOMPARE(request.size(), closes ? 1 : 0);
        QCOMPARE(editor.isVisible(), !closes);
        QCOMPARE(read_bytes(path), saved ? QByteArray("dos uno") : QByteArray("uno"));
        QCOMPARE(AutosaveService().read_autosave(path).has_value(), autosave_left);
    }

    void saving_keeps_every_character_data() {
        QTest::addColumn<bool>("autosave");
        QTest::newRow("save") << false;
        QTest::newRow("autosave") << true;
    }

    void saving_keeps_every_character() {
        QFETCH(bool, autosave);
        // A byte-order mark, no-break and narrow no-break spaces, a line
        // separator, a tab and paragraph ends.
        const QByteArray contents = "\xef\xbb\xbf"
                                    "Le\xc2\xa0mot\xe2\x80\xaf!\n"
                                    "uno\xe2\x80\xa8"
                                    "dos\tc\n\n";
        const QString path = file(QStringLiteral("tipo.md"), contents);
        EditorSubWindow editor(path);
        editor.editor()->moveCursor(QTextCursor::End);
        type(editor, QStringLiteral("fin"));
        const QByteArray expected = contents + "fin";
        if (autosave) {
            QVERIFY(editor.write_autosave_now());
            QCOMPARE(read_bytes(AutosaveService().autosave_path_for(path)), expected);
        } else {
            editor.save();
            QVERIFY(!editor.is_modified());
            QCOMPARE(read_bytes(path), expected);
        }
    }

    void outside_rewrite_in_another_encoding() {
        const QString path = file(QStringLiteral("latin.md"), "caf\xc3\xa9");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        write_bytes(path, "caf\xe9 au lait");
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QVERIFY(editor.is_modified());
        QCOMPARE(editor.windowTitle(), QStringLiteral("latin.md *"));
        // The save keeps the other program's bytes in the backup, as they were.
        editor.save();
        QCOMPARE(read_bytes(path), QByteArray("caf\xc3\xa9"));
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("caf\xe9 au lait"));
    }

    void own_notice_only_after_a_watched_write_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("failed save") << "fail";
        QTest::newRow("save as to a new file") << "save as";
        QTest::newRow("save of a file deleted outside") << "deleted";
    }

    void own_notice_only_after_a_watched_write() {
        QFETCH(QString, how);
        QString path = file(QStringLiteral("aviso.md"), "uno");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        type(editor, QStringLiteral("dos "));
        ScriptedDialogs dialogs;
        if (how == QLatin1String("fail")) {
            dialogs.answer(QMessageBox::Ok);
            set_write_fault_for_testing([&path](const QString& p) { return p == path; });
            editor.save();
            set_write_fault_for_testing({});
            // Still modified: the outside change asks before reloading.
            dialogs.answer(QMessageBox::Yes);
        } else if (how == QLatin1String("save as")) {
            path = dir_.filePath(QStringLiteral("otro.md"));
            dialogs.answer_file(path);
            editor.save_as();
        } else {
            QFile::remove(path);
            // Noticed as gone a moment later: the document is marked unsaved.
            QTRY_VERIFY(editor.windowTitle().endsWith(QStringLiteral(" *")));
            editor.save();
        }
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        write_bytes(path, "de fuera");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("de fuera"));
        QVERIFY(!editor.is_modified());
    }

    void a_vanished_file_marks_the_document_data() {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("deleted outside") << false;
        QTest::newRow("renamed outside") << true;
    }

    void a_vanished_file_marks_the_document() {
        QFETCH(bool, renamed);
        const QString path = file(QStringLiteral("ido.md"), "uno");
        QMainWindow window;
        auto* editor = new EditorSubWindow(path);
        window.setCentralWidget(editor);
        QTRY_COMPARE(editor->findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        if (renamed) {
            QVERIFY(QFile::rename(path, dir_.filePath(QStringLiteral("otro.md"))));
        } else {
            QVERIFY(QFile::remove(path));
        }
        QTRY_VERIFY(editor->is_modified());
        QCOMPARE(editor->windowTitle(), QStringLiteral("ido.md *"));
        QCOMPARE(editor->editor()->toPlainText(), QStringLiteral("uno"));
        QVERIFY(window.statusBar()->currentMessage().startsWith(
            QStringLiteral("%1 ya no existe en disco").arg(path)));
        // So closing asks.
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Cancel);
        QVERIFY(!editor->close());
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("Hay cambios sin guardar en ido.md. ¿Guardar?"));
    }

    void copies_keep_a_private_document_private() {
        const QString path = file(QStringLiteral("privado.md"), "secreto");
        const auto owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(QFile::setPermissions(path, owner_only));
        // An older backup readable by all gets the document's permissions too.
        write_bytes(path + QStringLiteral(".bak"), "viejo");
        QVERIFY(QFile::setPermissions(path + QStringLiteral(".bak"), owner_only |
                                                                         QFileDevice::ReadGroup |
                                                                         QFileDevice::ReadOther));
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("más "));
        QVERIFY(editor.write_autosave_now());
        const AutosaveService store;
        // The owner's bits and the others', not the "current user" copies.
        const auto mode_bits = QFileDevice::Permissions(0x7077);
        QCOMPARE(QFileInfo(store.folder()).permissions() & mode_bits,
                 owner_only | QFileDevice::ExeOwner);
        QCOMPARE(QFileInfo(store.autosave_path_for(path)).permissions() & mode_bits, owner_only);
        editor.save();
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("secreto"));
        QCOMPARE(QFileInfo(path + QStringLiteral(".bak")).permissions() & mode_bits, owner_only);
        QCOMPARE(QFileInfo(path).permissions() & mode_bits, owner_only);
    }

    void a_backup_that_cannot_be_written_does_not_stop_the_save() {
        const QString path = file(QStringLiteral("lleno.md"), "viejo");
        const QString backup = path + QStringLiteral(".bak");
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("nuevo "));
        QStringList writes;
        set_write_fault_for_testing([&](const QString& p) {
            writes.append(QFileInfo(p).fileName());
            return p == backup;
        });
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        editor.save();
        set_write_fault_for_testing({});
        // The document's new text takes its room on the disk before the
        // backup asks for any.
        QCOMPARE(writes, (QStringList{"lleno.md", "lleno.md.bak"}));
        QVERIFY(!editor.is_modified());
        QCOMPARE(read_bytes(path), QByteArray("nuevo viejo"));
        QVERIFY(!QFileInfo::exists(backup));
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("Se guardó el documento, pero no se pudo crear la copia de "
                                "seguridad:\n%1\n\nNo queda espacio en el dispositivo")
                     .arg(backup));
    }

    void a_failed_save_gives_the_system_reason() {
        const QString path = file(QStringLiteral("grande.md"), "x");
        EditorSubWindow editor(path);
        type(editor, QString(20000, QLatin1Char('a')));
        // A file size limit makes the write fail as a full disk would, in
        // the system's own words.
        struct rlimit old_limit {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old_limit;
        limit.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        editor.save();
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        QVERIFY(editor.is_modified());
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("No se pudo guardar:\n%1\n\n%2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
        QCOMPARE(read_bytes(path), QByteArray("x"));
    }

    void outline_rules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shape");
        QTest::newRow("skipped levels nest under the nearest")
            << "# A\n### B\n## C\n# D" << "A@1[B@2,C@3],D@4";
        QTest::newRow("shallower first") << "## X\n# Y\n### Z" << "X@1,Y@2[Z@3]";
        QTest::newRow("no space needed, trailing hashes kept") << "#Uno\n## Dos ##" << "Uno@1[Dos ##@2]";
        QTest::newRow("indented, and setext ignored") << "   ## Sangría\nTítulo\n===" << "Sangría@1";
        QTest::newRow("levels over six and empty titles") << "####### siete\n###\n# ok" << "ok@3";
        QTest::newRow("backtick fences hide headings")
            << "```\n# no\n```\n# sí\n~~~\n# también\n~~~" << "sí@4,también@6";
        QTest::newRow("an unclosed fence hides the rest") << "# a\n```py\n# b\n# c" << "a@1";
    }

    void outline_rules() {
        QFETCH(QString, text);
        QFETCH(QString, shape);
        EditorSubWindow editor(file(QStringLiteral("esquema.md"), text.toUtf8()));
        QCOMPARE(outline_shape(editor.outline()->invisibleRootItem()), shape);
    }

    void outline_entry_moves_the_cursor() {
        EditorSubWindow editor(file(QStringLiteral("salto.md"), "intro\n\n## Dos\n"));
        editor.tabs()->setCurrentIndex(1);
        QTreeWidgetItem* item = editor.outline()->topLevelItem(0);
        Q_EMIT editor.outline()->itemActivated(item, 0);
        QCOMPARE(editor.position_label()->text(), QStringLiteral("Ln 3, Col 1"));
        QCOMPARE(editor.tabs()->currentIndex(), 0);
    }

    // A jump shows the heading at the top of the editor and what follows it,
    // whether it lies below or above the part in view.
    void outline_jump_puts_the_heading_on_top() {
        QByteArray text;
        for (int i = 1; i <= 300; ++i) {
            text += (i % 50 == 0 ? "# Parte " : "línea ") + QByteArray::number(i) + "\n";
        }
        EditorSubWindow editor(file(QStringLiteral("partes.md"), text));
        editor.resize(800, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextEdit* text_edit = editor.editor();
        const int margin = static_cast<int>(text_edit->document()->documentMargin());
        const int line_height = text_edit->fontMetrics().lineSpacing();
        for (const int part : {3, 4, 1}) {
            Q_EMIT editor.outline()->itemActivated(editor.outline()->topLevelItem(part), 0);
            QCOMPARE(editor.position_label()->text(),
                     QStringLiteral("Ln %1, Col 1").arg((part + 1) * 50));
            QVERIFY2(std::abs(text_edit->cursorRect().top() - margin) < line_height / 2,
                     qPrintable(QString::number(text_edit->cursorRect().top())));
        }
        // Near the end the editor cannot scroll further: the heading is in view.
        QTextCursor end = text_edit->textCursor();
        end.movePosition(QTextCursor::End);
        text_edit->setTextCursor(end);
        Q_EMIT editor.outline()->itemActivated(editor.outline()->topLevelItem(5), 0);
        QCOMPARE(text_edit->verticalScrollBar()->value(), text_edit->verticalScrollBar()->maximum());
        QVERIFY(text_edit->viewport()->rect().contains(text_edit->cursorRect()));
    }

    void rename_follows_the_document() {
        const QString path = file(QStringLiteral("viejo.md"), "uno");
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("dos "));
        const QString renamed = dir_.filePath(QStringLiteral("nuevo.md"));
        QVERIFY(QFile::rename(path, renamed));
        editor.set_file_path(renamed);
        QCOMPARE(editor.windowTitle(), QStringLiteral("nuevo.md *"));
        QVERIFY(AutosaveService().read_autosave(renamed).has_value());
        QVERIFY(!AutosaveService().read_autosave(path).has_value());
        editor.save();
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(read_bytes(renamed), QByteArray("dos uno"));
    }
};

TAVRIN_TEST_MAIN(TestEditor)
#include "test_editor.moc"

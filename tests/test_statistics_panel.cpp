// The statistics dock in the main window: the figures of the document in
// front and of its selection, the session, the goals and their bar.
#include "editor_helpers.h"
#include "services/statistics_settings.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/document/goal_readout.h"
#include "ui/editor_subwindow.h"
#include "ui/main_window.h"
#include "ui/preferences_dialog.h"
#include "ui/statistics_panel.h"
#include "ui/workspace/writing_statistics.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextEdit>

using namespace tavrin;
using namespace tavrin::testing;

namespace {

// The panel belongs to the window, so the pointer must not be used after the window is destroyed.
StatisticsPanel* panel_of(MainWindow& window) {
    return window.statistics()->panel();
}

// Looks the action up by its object name and gives null if that name changes, and the tests use
// the result without checking it.
QAction* statistics_action(MainWindow& window) {
    return window.findChild<QAction*>(QStringLiteral("action_statistics"));
}

} // namespace

// Drives a real main window and reads the statistics dock as a user would see it, by the text of
// each figure. Most tests go through window_with, which writes a.md, opens the workspace and
// returns the window together with the editor in front. Figures are refreshed through the event
// loop, so a test waits for one figure with a QTRY macro and then compares the others directly.
// Goals, daily words and reading speed are stored in settings, and root_ lets a test open the same
// workspace again with a new window.
class TestStatisticsPanel : public QObject {
    Q_OBJECT

    QString root_;

    // A shown window over a fresh workspace whose a.md holds text, with a.md
    // open and in front.
    std::unique_ptr<MainWindow> window_with(const QByteArray& text, EditorSubWindow** editor) {
        // The root is kept in a member so that a test can reopen the workspace after closing its
        // window. The file is written before the workspace opens, so the window finds it there.
        root_ = fresh_small_workspace(test_root());
        write_bytes(root_ + QStringLiteral("/a.md"), text);
        auto window = open_workspace(root_);
        window->open_file(root_ + QStringLiteral("/a.md"));
        *editor = window->editor_for(root_ + QStringLiteral("/a.md"));
        // The caller owns the window, and the editor handed back lives only as long as that window
        // does.
        return window;
    }

private Q_SLOTS:
    void figures_of_document_and_selection() {
        EditorSubWindow* editor = nullptr;
        auto window = window_with(
            "# Título\n\nEl gato come pan. La casa es azul.\n\n```\ncódigo que no cuenta\n```\n",
            &editor);
        QVERIFY(editor != nullptr);
        StatisticsPanel* panel = panel_of(*window);
        QVERIFY(!panel->isVisible());
        statistics_action(*window)->trigger();
        QVERIFY(panel->isVisible());
        QCOMPARE(statistics_action(*window)->text(), QStringLiteral("Estadísticas"));

        // One word in the heading and four in each of the two sentences make 9. The fenced code
        // block adds nothing.
        QTRY_COMPARE(panel->value(QStringLiteral("document_words")), QStringLiteral("9"));
        // The heading counts as a sentence of its own, so there are 3, and as a paragraph of its
        // own beside the line of prose, so there are 2.
        QCOMPARE(panel->value(QStringLiteral("document_sentences")), QStringLiteral("3"));
        QCOMPARE(panel->value(QStringLiteral("document_paragraphs")), QStringLiteral("2"));
        // The heading has 6 characters, the first sentence 14 and the second 13, full stops
        // included, which makes 33.
        QCOMPARE(panel->value(QStringLiteral("document_chars_no_spaces")), QStringLiteral("33"));
        // 9 words at the default 200 a minute take 2.7 seconds, shown as 3.
        QCOMPARE(panel->value(QStringLiteral("document_reading_time")), QStringLiteral("3 s"));
        QCOMPARE(panel->value(QStringLiteral("document_inflesz")), QStringLiteral("Muy fácil"));
        // The readability figures follow the language of the text. For Spanish the Flesch row
        // stays empty, and for English the Fernández Huerta row does, as a later test checks.
        QVERIFY(panel->value(QStringLiteral("document_flesch")).isEmpty());
        QVERIFY(!panel->selection_box()->isVisible());

        QTextEdit* text = editor->editor();
        // find returns a cursor with the match selected, so handing it to the editor selects the
        // whole second sentence.
        QTextCursor cursor = text->document()->find(QStringLiteral("La casa es azul."));
        QVERIFY(!cursor.isNull());
        text->setTextCursor(cursor);
        QTRY_VERIFY(panel->selection_box()->isVisible());
        QTRY_COMPARE(panel->value(QStringLiteral("selection_words")), QStringLiteral("4"));
        QCOMPARE(panel->value(QStringLiteral("selection_sentences")), QStringLiteral("1"));
        QCOMPARE(panel->value(QStringLiteral("document_words")), QStringLiteral("9"));

        // textCursor and setTextCursor work on copies, so the cleared cursor has to be given back
        // to the editor to have an effect.
        cursor.clearSelection();
        text->setTextCursor(cursor);
        QTRY_VERIFY(!panel->selection_box()->isVisible());
    }

    void closing_the_last_document_empties_the_figures() {
        EditorSubWindow* editor = nullptr;
        auto window = window_with("Uno dos tres.\n", &editor);
        StatisticsPanel* panel = panel_of(*window);
        QTRY_COMPARE(panel->value(QStringLiteral("document_words")), QStringLiteral("3"));
        QVERIFY(panel->document_goal_box()->isEnabled());
        window->mdi_area()->closeAllSubWindows();
        // Without a document the count falls to "0" and does not keep the last figure. The goal
        // box is disabled because there is no document to store a goal for.
        QTRY_COMPARE(panel->value(QStringLiteral("document_words")), QStringLiteral("0"));
        QVERIFY(!panel->document_goal_box()->isEnabled());
    }

    void english_document_gets_flesch() {
        EditorSubWindow* editor = nullptr;
        auto window = window_with("The cat sat on the mat and it was happy.\n", &editor);
        StatisticsPanel* panel = panel_of(*window);
        statistics_action(*window)->trigger();
        QTRY_COMPARE(panel->value(QStringLiteral("document_words")), QStringLiteral("10"));
        QVERIFY(!panel->value(QStringLiteral("document_flesch")).isEmpty());
        QVERIFY(panel->value(QStringLiteral("document_fernandez_huerta")).isEmpty());
    }

    void document_goal_bar_and_notice() {
        EditorSubWindow* editor = nullptr;
        auto window = window_with("Uno dos tres.\n", &editor);
        StatisticsPanel* panel = panel_of(*window);
        QTRY_COMPARE(panel->value(QStringLiteral("document_words")), QStringLiteral("3"));
        // Setting the value is enough: the goal applies at once, without a save button, and the
        // readout in the editor appears.
        panel->document_goal_box()->setValue(5);

        GoalReadout* readout = editor->findChild<GoalReadout*>();
        QVERIFY(readout != nullptr);
        QVERIFY(readout->isVisible());
        QCOMPARE(readout->label()->text(), QStringLiteral("Objetivo 3 / 5"));
        // The expected value comes from the bar's own maximum, so the test does not depend on its
        // scale. With a maximum of 100 it would be 60.
        QCOMPARE(readout->bar()->value(), readout->bar()->maximum() * 3 / 5);

        editor->editor()->moveCursor(QTextCursor::End);
        type(*editor, QStringLiteral("Cuatro cinco."));
        QTRY_COMPARE(readout->label()->text(), QStringLiteral("Objetivo 5 / 5"));
        QCOMPARE(readout->bar()->value(), readout->bar()->maximum());
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Objetivo del documento alcanzado: 5 palabras"));
        // The session counts the two words typed here, not the three the file had when it was
        // opened.
        QCOMPARE(panel->value(QStringLiteral("session_words")), QStringLiteral("2"));
        QCOMPARE(panel->value(QStringLiteral("document_progress")), QStringLiteral("5 / 5"));
        // A fresh settings object shows that the daily count has been stored and is not just held
        // by the window.
        QCOMPARE(StatisticsSettings().daily_words().words, qint64(2));
        QCOMPARE(StatisticsSettings().daily_words().day, QDate::currentDate());

        // The goal belongs to the document and outlives the window.
        const QString path = root_ + QStringLiteral("/a.md");
        // The old window must be gone before the new one opens. From here on the panel, editor and
        // readout pointers are dangling.
        window.reset();
        auto again = open_workspace(root_);
        again->open_file(path);
        QTRY_VERIFY(again->editor_for(path) != nullptr);
        QCOMPARE(panel_of(*again)->document_goal_box()->value(), 5);
        // QCOMPARE needs the same type on both sides, hence the cast of the literal.
        QCOMPARE(StatisticsSettings().document_goal(path), qint64(5));
    }

    void daily_goal_without_document_goal() {
        EditorSubWindow* editor = nullptr;
        auto window = window_with("Uno.\n", &editor);
        // Eight words already written today leave two to reach the goal of 10. The date goes with
        // the count, so that the eight are taken as today's.
        StatisticsSettings().set_daily_words({QDate::currentDate(), 8});
        StatisticsPanel* panel = panel_of(*window);
        panel->daily_goal_box()->setValue(10);
        QCOMPARE(QSettings().value(QStringLiteral("stats/daily_goal")).toInt(), 10);
        GoalReadout* readout = editor->findChild<GoalReadout*>();
        QVERIFY(readout != nullptr);
        // With no goal for the document, the readout falls back to the daily one.
        QCOMPARE(readout->label()->text(), QStringLiteral("Hoy 8 / 10"));

        QTRY_COMPARE(panel->value(QStringLiteral("document_words")), QStringLiteral("1"));
        editor->editor()->moveCursor(QTextCursor::End);
        type(*editor, QStringLiteral(" dos tres"));
        // The two typed words join the stored eight, 8 + 2 = 10, although the document itself has
        // only three.
        QTRY_COMPARE(readout->label()->text(), QStringLiteral("Hoy 10 / 10"));
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Objetivo diario alcanzado: 10 palabras"));
    }

    void reading_speed_from_preferences() {
        EditorSubWindow* editor = nullptr;
        auto window = window_with("Uno dos tres cuatro cinco.\n", &editor);
        StatisticsPanel* panel = panel_of(*window);
        // 5 words at 200 a minute take 1.5 seconds, shown as 2.
        QTRY_COMPARE(panel->value(QStringLiteral("document_reading_time")), QStringLiteral("2 s"));
        {
            // The block ends the dialog before the window that is its parent, so it is not
            // destroyed twice.
            PreferencesDialog dialog(window.get());
            QCOMPARE(dialog.reading_wpm()->value(), 200);
            dialog.reading_wpm()->setValue(60);
            // Changing the box alone is not the end of it: the test presses save and only then
            // expects the new speed in the settings.
            dialog.btn_save()->click();
        }
        QCOMPARE(StatisticsSettings().reading_wpm(), 60);
        // 5 words at 60 a minute; speaking stays at 130 a minute.
        type(*editor, QStringLiteral(" "));
        // The typed space changes the text but not the count of 5 words, so the reading time
        // becomes 5 seconds exactly.
        QTRY_COMPARE(panel->value(QStringLiteral("document_reading_time")), QStringLiteral("5 s"));
        // 5 words at 130 a minute take about 2.3 seconds. The expected 3 shows that times are
        // rounded up, not to the nearest second.
        QCOMPARE(panel->value(QStringLiteral("document_speaking_time")), QStringLiteral("3 s"));
    }

    void panel_shown_is_remembered() {
        // One workspace serves four windows in turn. Each block destroys its window before the
        // next opens, so what the next one shows can come only from what was stored.
        root_ = fresh_small_workspace(test_root());
        {
            auto window = open_workspace(root_);
            statistics_action(*window)->trigger();
            QVERIFY(panel_of(*window)->isVisible());
        }
        {
            auto window = open_workspace(root_);
            QVERIFY(statistics_action(*window)->isChecked());
            QVERIFY(panel_of(*window)->isVisible());
            // The action is a toggle, so triggering it while the dock is visible hides it. The
            // next window must then start with the dock hidden.
            statistics_action(*window)->trigger();
        }
        {
            auto window = open_workspace(root_);
            QVERIFY(!panel_of(*window)->isVisible());
            statistics_action(*window)->trigger();
            // Closed by its own button.
            panel_of(*window)->close();
        }
        // Closing the dock itself goes round the action, and that has to be remembered just like
        // the toggle.
        auto window = open_workspace(root_);
        QVERIFY(!panel_of(*window)->isVisible());
    }
};

TAVRIN_TEST_MAIN(TestStatisticsPanel)
#include "test_statistics_panel.moc"

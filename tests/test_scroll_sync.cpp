// Scroll sync: where the preview stands after a scroll of the editor and
// after a new page, with sync on and off, and the rule that decides it.
#include "services/preview_hold.h"
#include "services/settings.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/document/scroll_sync.h"
#include "ui/editor_subwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDir>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>

using namespace tavrin;
using tavrin::testing::write_bytes;

namespace {

// The ratios the preview was sent to, in order.
QList<double> ratios(const QSignalSpy& moves) {
    QList<double> sent;
    for (const QList<QVariant>& move : moves) {
        sent.append(move.at(0).value<EditorPlace>().ratio);
    }
    return sent;
}

// Runs what was posted to the window's thread before now; false if it never
// came round.
bool run_posted() {
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; }, tavrin::testing::outcome_ms);
}

} // namespace

class TestScrollSync : public QObject {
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
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void preview_place_data() {
        QTest::addColumn<bool>("sync");
        QTest::addColumn<int>("editor_value");
        QTest::addColumn<int>("editor_maximum");
        QTest::addColumn<double>("kept_y");
        QTest::addColumn<int>("preview_maximum");
        QTest::addColumn<int>("place");
        QTest::newRow("sync on, a text that fits: the top") << true << 0 << 0 << 250.0 << 900 << 0;
        QTest::newRow("sync on, the editor at its end: the end")
            << true << 640 << 640 << 250.0 << 900 << 900;
        QTest::newRow("sync on, a third") << true << 100 << 300 << 250.0 << 900 << 300;
        QTest::newRow("sync on, half a step rounds down to even")
            << true << 1 << 2 << 0.0 << 5 << 2;
        QTest::newRow("sync on, half a step rounds up to even") << true << 1 << 2 << 0.0 << 7 << 4;
        QTest::newRow("sync off: where the page before stood, in whole pixels")
            << false << 640 << 640 << 250.7 << 900 << 250;
    }

    // Where a text browser's scroll bar stands for an editor scrolled so far.
    void preview_place() {
        QFETCH(bool, sync);
        QFETCH(int, editor_value);
        QFETCH(int, editor_maximum);
        QFETCH(double, kept_y);
        QFETCH(int, preview_maximum);
        QFETCH(int, place);
        const PreviewHold hold =
            preview_hold(sync, scroll_ratio(editor_value, editor_maximum), kept_y);
        QCOMPARE(hold.by_ratio, sync);
        QCOMPARE(scroll_bar_value(hold, preview_maximum), place);
    }

    void a_pause_moves_the_preview_once_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QList<double>>("moves");
        QTest::newRow("three steps: one move, to the last") << true << true << QList<double>{0.75};
        QTest::newRow("the preview out of sight: none") << true << false << QList<double>{};
        QTest::newRow("sync off: none") << false << true << QList<double>{};
    }

    // A continuous scroll of the editor moves the preview once, after the
    // scrolling pauses, to where the editor ended.
    void a_pause_moves_the_preview_once() {
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        QFETCH(QList<double>, moves);
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 200);
        ScrollSync sync(&bar, enabled, [visible] { return visible; });
        connect(&bar, &QScrollBar::valueChanged, &sync, &ScrollSync::editor_scrolled);
        QSignalSpy moved(&sync, &ScrollSync::move_preview);
        for (const int value : {50, 100, 150}) {
            bar.setValue(value);
        }
        QTRY_VERIFY(!sync.findChild<QTimer*>(QStringLiteral("scroll_sync_timer"))->isActive());
        QVERIFY(run_posted());
        QCOMPARE(ratios(moved), moves);
    }

    // Turned on, the preview goes to the editor's place after the pause;
    // turned off, it is let go at once and follows nothing.
    void turning_sync_on_and_off() {
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 200);
        bar.setValue(100);
        ScrollSync sync(&bar, false, [] { return true; });
        QSignalSpy moved(&sync, &ScrollSync::move_preview);
        QSignalSpy released(&sync, &ScrollSync::release_preview);
        QCOMPARE(sync.followed_ratio(), std::nullopt);
        sync.turn(true);
        QTRY_COMPARE(ratios(moved), QList<double>{0.5});
        QCOMPARE(sync.followed_ratio(), std::optional<double>(0.5));
        sync.turn(false);
        QVERIFY(!released.isEmpty());
        QCOMPARE(sync.followed_ratio(), std::nullopt);
    }

    void scroll_sync_moves_the_text_preview() {
        QByteArray long_text;
        for (int i = 0; i < 300; ++i) {
            long_text += "línea " + QByteArray::number(i) + "\n\n";
        }
        EditorSubWindow editor(file(QStringLiteral("largo.md"), long_text));
        editor.resize(800, 400);
        editor.show();
        editor.toggle_split_view(true);
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        QVERIFY(browser->isVisible());
        QTRY_VERIFY(browser->verticalScrollBar()->maximum() > 0);
        QScrollBar* source = editor.editor()->verticalScrollBar();
        source->setValue(source->maximum());
        QTRY_COMPARE(browser->verticalScrollBar()->value(),
                     browser->verticalScrollBar()->maximum());
        source->setValue(0);
        QTRY_COMPARE(browser->verticalScrollBar()->value(), 0);

        // Off: the preview stays where it is, and the choice is stored.
        const QList<QAction*> actions = editor.findChild<QToolBar*>()->actions();
        QAction* sync_action = *std::find_if(actions.begin(), actions.end(), [](QAction* action) {
            return action->text() == QStringLiteral("Sync scroll");
        });
        sync_action->setChecked(false);
        QVERIFY(!SettingsService().load_scroll_sync_enabled());
        source->setValue(source->maximum());
        // No move waits for the sync pause, and none is on its way.
        QVERIFY(!editor.findChild<QTimer*>(QStringLiteral("scroll_sync_timer"))->isActive());
        QVERIFY(run_posted());
        QCOMPARE(browser->verticalScrollBar()->value(), 0);
        sync_action->setChecked(true);
        QVERIFY(SettingsService().load_scroll_sync_enabled());
        QTRY_COMPARE(browser->verticalScrollBar()->value(),
                     browser->verticalScrollBar()->maximum());
    }

    // Each render used to put the preview back at its top.
    void text_preview_keeps_its_place_data() {
        QTest::addColumn<bool>("sync");
        QTest::newRow("sync on: the editor's ratio") << true;
        QTest::newRow("sync off: where it stood") << false;
    }

    void text_preview_keeps_its_place() {
        QFETCH(bool, sync);
        SettingsService().save_scroll_sync_enabled(sync);
        QByteArray long_text;
        for (int i = 0; i < 400; ++i) {
            long_text += "Párrafo " + QByteArray::number(i) + " con algo de texto.\n\n";
        }
        EditorSubWindow editor(file(QStringLiteral("largo.md"), long_text));
        editor.resize(800, 400);
        editor.show();
        editor.toggle_split_view(true);
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        QTRY_VERIFY(!browser->toPlainText().isEmpty());
        QScrollBar* bar = browser->verticalScrollBar();
        // The browser lays a long page out in steps after it is set, and its
        // height changes as it goes; this finishes the layout at once.
        const auto settle = [browser] {
            QTextDocument* document = browser->document();
            document->documentLayout()->blockBoundingRect(document->lastBlock());
        };
        settle();
        QVERIFY(bar->maximum() > 0);

        QScrollBar* source = editor.editor()->verticalScrollBar();
        // On a busy machine the split view's widths may still change after it
        // is shown, and the editor wraps its text again with them: a ratio
        // taken before that no longer matches its scroll bar afterwards.
        // Scrolling waits until the editor's scroll range holds still.
        int last_range = -1;
        QTRY_VERIFY([&] {
            QTextDocument* document = editor.editor()->document();
            document->documentLayout()->blockBoundingRect(document->lastBlock());
            const bool still = source->maximum() == last_range;
            last_range = source->maximum();
            return still;
        }());
        if (sync) {
            source->setValue(source->maximum() / 2);
        } else {
            bar->setValue(bar->maximum() / 2); // the user scrolls the preview
        }
        const int kept = bar->maximum() / 2;
        const auto expected = [&] {
            return sync ? static_cast<int>(std::nearbyint(static_cast<double>(source->value()) /
                                                          source->maximum() * bar->maximum()))
                        : kept;
        };
        QTRY_COMPARE(bar->value(), expected());

        // A text change far below the part in view renders the page again.
        QTextCursor end(editor.editor()->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("Final nuevo."));
        QTRY_VERIFY(browser->toPlainText().contains(QStringLiteral("Final nuevo.")));
        settle();
        QTRY_COMPARE(bar->value(), expected());
    }
};

TAVRIN_TEST_MAIN(TestScrollSync)
#include "test_scroll_sync.moc"

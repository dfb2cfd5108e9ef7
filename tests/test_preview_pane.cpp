// The preview pane: rendered off the window's thread, only when seen and only
// for a new text, newest page wins, the notice for a long render, the text
// browser's page made off the window's thread.
#include "document_folder.h"
#include "services/autosave.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace tavrin;
using tavrin::testing::DocumentFolder;
using tavrin::testing::write_bytes;

namespace {

// A preview render that the test holds until it lets it go. Its page shows
// the text it was made of; a text with "falla" makes it throw. Shared with
// the worker's thread, which a sub-window leaves to finish on its own.
struct HeldRender {
    QSemaphore open;
    QSemaphore entered;
    QMutex mutex;
    QStringList texts; // guarded by mutex

    static PreviewRendering rendering(const std::shared_ptr<HeldRender>& held,
                                      int long_render_ms = RenderWorker::default_long_render_ms) {
        return {[held] {
                    return [held](const QString& text, const QString&) {
                        {
                            QMutexLocker lock(&held->mutex);
                            held->texts.append(text);
                        }
                        held->entered.release();
                        // A render the test forgot ends on its own, late.
                        held->open.tryAcquire(1, 60000);
                        if (text.contains(QLatin1String("falla"))) {
                            throw std::runtime_error("falla");
                        }
                        return RenderResult{QStringLiteral("<html><body><p>") +
                                                text.toHtmlEscaped() +
                                                QStringLiteral("</p></body></html>"),
                                            QString()};
                    };
                },
                long_render_ms};
    }

    QStringList rendered() {
        QMutexLocker lock(&mutex);
        return texts;
    }
};

} // namespace

class TestPreviewPane : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

    QString file(const QString& name, const QByteArray& contents) {
        return dir_.file(name, contents);
    }

private Q_SLOTS:
    void init() {
        dir_.reset();
    }

    void preview_renders_only_when_seen() {
        EditorSubWindow editor(file(QStringLiteral("vista.md"), "# Hola\n\n*mundo*\n"));
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        QVERIFY(browser->toPlainText().isEmpty());
        editor.editor()->moveCursor(QTextCursor::End);
        editor.editor()->textCursor().insertText(QStringLiteral("más"));
        // The counts and the render share their pause: once the counts show,
        // the render has had its turn, and the hidden preview stayed empty.
        QTRY_VERIFY(editor.stats_label()->text().startsWith(QStringLiteral("Palabras 4")));
        QVERIFY(browser->toPlainText().isEmpty());
        editor.tabs()->setCurrentIndex(1);
        QTRY_VERIFY(browser->toPlainText().contains(QStringLiteral("mundo")));
        QVERIFY(browser->toPlainText().contains(QStringLiteral("más")));
        QCOMPARE(
            browser->document()->baseUrl(),
            QUrl::fromLocalFile(QFileInfo(dir_.path()).canonicalFilePath() + QLatin1Char('/')));
        // In the split view each pause in typing renders again.
        editor.toggle_split_view(true);
        editor.editor()->moveCursor(QTextCursor::End);
        editor.editor()->textCursor().insertText(QStringLiteral("otra"));
        QTRY_VERIFY(browser->toPlainText().contains(QStringLiteral("otra")));
    }

    // The page of the text already in the preview is not made again when
    // the view changes: putting a long document's page in again froze the
    // window for seconds. A changed text, a new document or a failed render
    // renders again.
    void preview_renders_again_only_for_a_new_text() {
        const auto held = std::make_shared<HeldRender>();
        const QString path = file(QStringLiteral("vistas.md"), "uno");
        EditorSubWindow editor(path, nullptr, HeldRender::rendering(held));
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        held->open.release(100);
        editor.tabs()->setCurrentIndex(1);
        QTRY_COMPARE(browser->toPlainText(), QStringLiteral("uno"));

        // Renders run in the order asked: once the page of an edit made
        // after them shows, any render the view changes asked for is done.
        editor.tabs()->setCurrentIndex(0);
        editor.tabs()->setCurrentIndex(1);
        editor.toggle_split_view(true);
        editor.toggle_split_view(false);
        editor.tabs()->setCurrentIndex(1);
        editor.toggle_split_view(true);
        editor.editor()->moveCursor(QTextCursor::End);
        editor.editor()->textCursor().insertText(QStringLiteral(" dos"));
        QTRY_COMPARE(browser->toPlainText(), QStringLiteral("uno dos"));
        QCOMPARE(held->rendered(), (QStringList{QStringLiteral("uno"), QStringLiteral("uno dos")}));

        // A change made while the preview is out of sight renders when it
        // comes back.
        editor.toggle_split_view(false);
        editor.tabs()->setCurrentIndex(0);
        editor.editor()->moveCursor(QTextCursor::End);
        editor.editor()->textCursor().insertText(QStringLiteral(" tres"));
        QTRY_VERIFY(!editor.findChild<QTimer*>(QStringLiteral("render_timer"))->isActive());
        editor.toggle_split_view(true);
        QTRY_COMPARE(browser->toPlainText(), QStringLiteral("uno dos tres"));

        // So does a text reloaded from the disk while the preview is hidden.
        editor.toggle_split_view(false);
        editor.save();
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        write_bytes(path, "cuatro");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("cuatro"));
        editor.tabs()->setCurrentIndex(1);
        QTRY_COMPARE(browser->toPlainText(), QStringLiteral("cuatro"));
        QCOMPARE(held->rendered(),
                 (QStringList{QStringLiteral("uno"), QStringLiteral("uno dos"),
                              QStringLiteral("uno dos tres"), QStringLiteral("cuatro")}));
    }

    // The editor goes on while a render runs; what was typed meanwhile is
    // rendered once, and the page of the older text never shows.
    void preview_shows_only_the_newest_text() {
        const auto held = std::make_shared<HeldRender>();
        EditorSubWindow editor(file(QStringLiteral("nuevo.md"), "uno"), nullptr,
                               HeldRender::rendering(held));
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        QStringList shown;
        connect(browser, &QTextEdit::textChanged, this, [&] {
            if (shown.value(shown.size() - 1) != browser->toPlainText()) {
                shown.append(browser->toPlainText());
            }
        });
        editor.toggle_split_view(true);
        QTRY_VERIFY_WITH_TIMEOUT(held->entered.available() > 0, 30000);
        held->entered.acquire();
        editor.editor()->moveCursor(QTextCursor::End);
        // Each pause in typing asks for a render (the counts share its pause).
        editor.editor()->textCursor().insertText(QStringLiteral(" dos"));
        QTRY_VERIFY(editor.stats_label()->text().startsWith(QStringLiteral("Palabras 2")));
        editor.editor()->textCursor().insertText(QStringLiteral(" tres"));
        QTRY_VERIFY(editor.stats_label()->text().startsWith(QStringLiteral("Palabras 3")));
        QVERIFY(shown.isEmpty());

        held->open.release(); // "uno" ends after newer text was asked for
        QTRY_VERIFY_WITH_TIMEOUT(held->entered.available() > 0, 30000);
        held->entered.acquire();
        held->open.release();
        QTRY_COMPARE(browser->toPlainText(), QStringLiteral("uno dos tres"));
        QCOMPARE(shown, QStringList{QStringLiteral("uno dos tres")});
        QCOMPARE(held->rendered(),
                 (QStringList{QStringLiteral("uno"), QStringLiteral("uno dos tres")}));
    }

    // A long page goes into the text browser off the window's thread; pages
    // rendered meanwhile wait, and the newest of them is shown next.
    void text_preview_shows_the_newest_page_after_a_long_one() {
        const PreviewRendering rendering{[] {
            return [](const QString& text, const QString&) {
                QString body;
                if (text == QLatin1String("largo")) {
                    // Long enough to take the text browser a while.
                    for (int i = 0; i < 6000; ++i) {
                        body += QStringLiteral("<h2 id='s%1'>Sección %1</h2><p><em>párrafo</em> "
                                               "<a href='#s%1'>enlace %1</a></p>")
                                    .arg(i);
                    }
                }
                return RenderResult{QStringLiteral("<html><body>") + body + QStringLiteral("<p>") +
                                        text.toHtmlEscaped() + QStringLiteral("</p></body></html>"),
                                    QString()};
            };
        }};
        EditorSubWindow editor(file(QStringLiteral("largo.md"), "largo"), nullptr, rendering);
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        editor.toggle_split_view(true);
        editor.editor()->moveCursor(QTextCursor::End);
        editor.editor()->textCursor().insertText(QStringLiteral(" dos"));
        QTRY_VERIFY(editor.stats_label()->text().startsWith(QStringLiteral("Palabras 2")));
        editor.editor()->textCursor().insertText(QStringLiteral(" tres"));
        QTRY_COMPARE_WITH_TIMEOUT(browser->toPlainText(), QStringLiteral("largo dos tres"), 60000);
    }

    void long_render_shows_a_notice_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("page");
        QTest::newRow("the render finishes: its page") << "después"
                                                       << "después";
        QTest::newRow("the render fails: the page before") << "falla"
                                                           << "antes";
    }

    // A render that runs long shows the notice instead of the page (the wait
    // is cut to nothing here) until a render ends.
    void long_render_shows_a_notice() {
        QFETCH(QString, text);
        QFETCH(QString, page);
        const auto held = std::make_shared<HeldRender>();
        EditorSubWindow editor(file(QStringLiteral("lento.md"), "antes"), nullptr,
                               HeldRender::rendering(held, 0));
        auto* browser = qobject_cast<QTextBrowser*>(editor.preview());
        editor.toggle_split_view(true);
        QTRY_VERIFY_WITH_TIMEOUT(held->entered.available() > 0, 30000);
        held->entered.acquire();
        QTRY_COMPARE(browser->toPlainText(), preview_notice_text);
        held->open.release();
        QTRY_COMPARE(browser->toPlainText(), QStringLiteral("antes"));

        editor.editor()->setPlainText(text);
        QTRY_VERIFY_WITH_TIMEOUT(held->entered.available() > 0, 30000);
        held->entered.acquire();
        QTRY_COMPARE(browser->toPlainText(), preview_notice_text);
        held->open.release();
        QTRY_COMPARE(browser->toPlainText(), page);
    }
};

TAVRIN_TEST_MAIN(TestPreviewPane)
#include "test_preview_pane.moc"

// The registry of open documents: one entry per document in the order of
// filing, re-keying, and the snapshots that survive editors closing.
#include "services/autosave.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/workspace/open_editors.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

using namespace tavrin;
using tavrin::testing::write_bytes;

class TestOpenEditors : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

    // An editor on a new file of that name; the test owns it.
    EditorSubWindow* editor(const QString& name) {
        const QString path = temp_.filePath(name);
        write_bytes(path, name.toUtf8());
        return new EditorSubWindow(path, nullptr, {}, EditorSubWindow::RecoveryQuestion::later);
    }

    static QStringList keys_of(const std::vector<OpenEditors::Entry>& entries) {
        QStringList keys;
        for (const auto& [key, editor] : entries) {
            keys.append(key);
        }
        return keys;
    }

private Q_SLOTS:
    void init() {
        QSettings().clear();
        QDir(AutosaveService().folder()).removeRecursively();
    }

    // A re-keyed document moves to the end, so that the documents of a
    // renamed folder, re-keyed one by one, keep their order among themselves.
    void rekey_files_anew() {
        const std::unique_ptr<EditorSubWindow> a(editor(QStringLiteral("a.md")));
        const std::unique_ptr<EditorSubWindow> b(editor(QStringLiteral("b.md")));
        const std::unique_ptr<EditorSubWindow> c(editor(QStringLiteral("c.md")));
        OpenEditors open;
        open.add(QStringLiteral("/a"), a.get());
        open.add(QStringLiteral("/b"), b.get());
        open.add(QStringLiteral("/c"), c.get());
        QCOMPARE(open.find(QStringLiteral("/b")), b.get());

        open.rekey(a.get(), QStringLiteral("/d/a"));
        open.rekey(b.get(), QStringLiteral("/d/b"));
        QCOMPARE(open.keys(), (QStringList{"/c", "/d/a", "/d/b"}));
        QVERIFY(open.find(QStringLiteral("/a")) == nullptr);
        QCOMPARE(open.find(QStringLiteral("/d/a")), a.get());

        open.remove(c.get());
        QCOMPARE(open.keys(), (QStringList{"/d/a", "/d/b"}));
        QVERIFY(open.find(QStringLiteral("/c")) == nullptr);
    }

    // An editor deleted without being taken out is neither found nor walked,
    // and the next removal sweeps its entry away.
    void deleted_editors_drop_out() {
        const std::unique_ptr<EditorSubWindow> a(editor(QStringLiteral("a.md")));
        EditorSubWindow* b = editor(QStringLiteral("b.md"));
        const std::unique_ptr<EditorSubWindow> c(editor(QStringLiteral("c.md")));
        OpenEditors open;
        open.add(QStringLiteral("/a"), a.get());
        open.add(QStringLiteral("/b"), b);
        open.add(QStringLiteral("/c"), c.get());
        delete b;
        QVERIFY(open.find(QStringLiteral("/b")) == nullptr);
        QCOMPARE(keys_of(open.live()), (QStringList{"/a", "/c"}));
        QCOMPARE(open.keys(), (QStringList{"/a", "/c"}));
        QCOMPARE(keys_of(open.entries()), (QStringList{"/a", "/b", "/c"}));
        open.remove(c.get());
        QCOMPARE(keys_of(open.entries()), QStringList{"/a"});
    }

    // A step of a walk may close another document, or open one: the walk
    // goes over the documents open when it began and skips those closed.
    void walks_survive_closing_and_opening() {
        const std::unique_ptr<EditorSubWindow> a(editor(QStringLiteral("a.md")));
        EditorSubWindow* b = editor(QStringLiteral("b.md"));
        const std::unique_ptr<EditorSubWindow> c(editor(QStringLiteral("c.md")));
        const std::unique_ptr<EditorSubWindow> d(editor(QStringLiteral("d.md")));
        OpenEditors open;
        open.add(QStringLiteral("/a"), a.get());
        open.add(QStringLiteral("/b"), b);
        open.add(QStringLiteral("/c"), c.get());
        QStringList walked;
        open.for_each_live([&](const QString& key, EditorSubWindow& editor) {
            walked.append(key);
            if (&editor == a.get()) {
                open.remove(b);
                delete b;
                open.add(QStringLiteral("/d"), d.get());
            }
        });
        QCOMPARE(walked, (QStringList{"/a", "/c"}));
        QCOMPARE(open.keys(), (QStringList{"/a", "/c", "/d"}));
    }
};

TAVRIN_TEST_MAIN(TestOpenEditors)
#include "test_open_editors.moc"

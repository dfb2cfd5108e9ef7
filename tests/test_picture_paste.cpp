// Pictures pasted or dropped into a document: the names and links they get,
// the files written beside the document, the preview's view of them, and the
// failures that leave nothing behind.
#include "scripted_dialogs.h"
#include "services/editor_options.h"
#include "services/markdown_renderer.h"
#include "services/picture_names.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/document/picture_paste.h"
#include "ui/editor_subwindow.h"
#include "ui/markdown_text_edit.h"
#include "ui/preferences_dialog.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// The date that Room gives its pictures in place of today's, so that the names expected below,
// such as imagen-2026-12-15-1.png, hold on whatever day the tests run.
const QDate day(2026, 12, 15);

// The format has no alpha channel and PNG loses nothing, so the picture read back from a saved
// file can be compared with this one directly; QImage's comparison takes the pixel format into
// account too.
QImage small_picture() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    return image;
}

// Encodes in memory, so that a test can write the bytes as a source file and later compare the
// copy byte for byte.
QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every file and folder below the folder, relative to it, in order.
QStringList contents_of(const QString& folder) {
    QStringList found;
    // Hidden and system entries are included so that a leftover temporary file shows up, and
    // folders so that an empty one left behind does.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found.append(QDir(folder).relativeFilePath(it.next()));
    }
    // The iterator promises no order; sorted lists can be compared.
    found.sort();
    return found;
}

// The editor, with the two calls that a drop makes once the drop has put
// the cursor where it lands: whether it takes the data, and taking it.
class DropTarget : public MarkdownTextEdit {
public:
    using MarkdownTextEdit::canInsertFromMimeData;
    using MarkdownTextEdit::insertFromMimeData;
};

// A failed check returns from this helper and not from the test: the data isn't inserted, the
// failure is recorded, and the calling test runs on.
void drop(DropTarget& editor, const QMimeData& data) {
    QVERIFY(editor.canInsertFromMimeData(&data));
    editor.insertFromMimeData(&data);
}

// The caller owns the result. The tests keep it in a unique_ptr, because inserting takes a plain
// const pointer and doesn't take it over.
QMimeData* files(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    data->setUrls(urls);
    return data;
}

// The src of the page's first <img>, resolved against the document's folder
// as the preview resolves it.
QString picture_file_in_page(const QString& markdown, const QString& document_folder) {
    // Goes through the real renderer, so both the Markdown and the HTML escaping of the link are
    // put to the test.
    const QString html = MarkdownRenderer().render_html(markdown).html;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<img src=\"([^\"]*)\"")).match(html);
    // A page without a picture gives an empty path, which equals none of the expected files.
    if (!match.hasMatch()) {
        return {};
    }
    // The slash at the end matters. Without it, resolving would replace the folder's own name:
    // "a.png" against "/x/notas" gives "/x/a.png".
    const QUrl base = QUrl::fromLocalFile(document_folder + QLatin1Char('/'));
    // Converting to a local path undoes the percent codes, so "una%20foto.png" comes back as "una
    // foto.png".
    return base.resolved(QUrl(match.captured(1))).toLocalFile();
}

// An editor wired to its pictures as a document's editor is.
struct Room {
    // Declared before pictures, which holds a reference to it: the editor is built first and
    // destroyed last.
    DropTarget editor;
    // Read through a callback at the moment it is needed, so a test can still change it after
    // construction. Cleared, it stands for a document that was never saved.
    QString file_path;
    // Without a value there is no workspace, which is the state in every test that doesn't set
    // one. It too is read at the time of the drop.
    std::optional<QString> workspace;
    // The messages reported so far, oldest first.
    QStringList statuses;
    PicturePaste pictures{editor,
                          {[this] { return file_path; }, [this] { return workspace; },
                           [this](const QString& message) {
                               statuses.append(message);
                           }}};

    // The default text is the same as the document's on disk. Two lines let a test see that an
    // insertion leaves the rest alone.
    explicit Room(const QString& path, const QString& text = QStringLiteral("ab\ncd"))
        : file_path(path) {
        editor.setPlainText(text);
        // The first callback answers whether the pictures want the data, the second hands it over
        // to them.
        editor.set_mime_taker({[this](const QMimeData& data) { return pictures.takes(data); },
                               [this](const QMimeData& data) {
                                   pictures.take(data);
                               }});
        // Has to be set before the first paste, which takes its file name from this date.
        pictures.set_clock_for_testing([] { return day; });
        QTextCursor cursor = editor.textCursor();
        // An empty document has no position 1, so the cursor stays at 0 there.
        cursor.setPosition(std::min(1, int(text.size()))); // between "a" and "b"
        // textCursor() returns a copy; moving it has no effect on the editor until it is set
        // again.
        editor.setTextCursor(cursor);
    }
};

} // namespace

class TestPicturePaste : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> temp_;
    QString folder_;  // the document's folder
    QString outside_; // a folder outside the workspace
    // The saved document, nota.md in folder_, that most tests open.
    QString document_;

private Q_SLOTS:
    // Runs before every test and every data row, so each one starts from default settings and a
    // new temporary folder.
    void init() {
        // The picture folder and the on/off switch are stored here, and a value kept from one test
        // would change the next.
        QSettings().clear();
        temp_ = std::make_unique<QTemporaryDir>();
        // The temporary folder may be reached through a symbolic link. With the canonical path,
        // paths that the code works out can be compared with these as text.
        const QString root = QDir(temp_->path()).canonicalPath();
        // The space in the name is useful: each path and address built on this folder has to cope
        // with it.
        folder_ = root + QStringLiteral("/mis notas");
        outside_ = root + QStringLiteral("/fuera");
        document_ = folder_ + QStringLiteral("/nota.md");
        write_bytes(document_, "ab\ncd");
        // No file goes in here yet, but tests write to it later and drops refer to it.
        QVERIFY(QDir().mkpath(outside_));
    }

    // Runs even after a failed test. The write fault and the clipboard outlive a single test, so a
    // fault left in place would make later ones fail to write.
    void cleanup() {
        set_write_fault_for_testing({});
        QApplication::clipboard()->clear();
    }

    void pasted_names_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty folder: the first") << QStringList() << "imagen-2026-12-15-1.png";
        QTest::newRow("the first taken: the second")
            << QStringList{"imagen-2026-12-15-1.png"} << "imagen-2026-12-15-2.png";
        // The lowest free number wins: with 1 and 3 taken the next is 2, not 4.
        QTest::newRow("a gap is filled")
            << QStringList{"imagen-2026-12-15-1.png", "imagen-2026-12-15-3.png"}
            << "imagen-2026-12-15-2.png";
        // Numbers count within one day, so a picture from the 14th doesn't use up number 1 of the
        // 15th.
        QTest::newRow("another day's names do not count")
            << QStringList{"imagen-2026-12-14-1.png"} << "imagen-2026-12-15-1.png";
    }

    void pasted_names() {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QCOMPARE(pasted_picture_name(day, existing), name);
    }

    void copied_names_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::newRow("free: kept") << "foto.png" << QStringList{"otra.png"} << "foto.png";
        // The original counts as the first, so the numbers start at 2, and they go before the
        // extension.
        QTest::newRow("taken: numbered from 2")
            << "foto.png" << QStringList{"foto.png"} << "foto-2.png";
        QTest::newRow("numbers taken too")
            << "foto.png" << QStringList{"foto.png", "foto-2.png"} << "foto-3.png";
        QTest::newRow("spaces kept")
            << "mi foto.jpg" << QStringList{"mi foto.jpg"} << "mi foto-2.jpg";
        // Split at the last dot: "plano.v1" and "png", which gives "plano.v1-2.png".
        QTest::newRow("two dots: the last is the extension")
            << "plano.v1.png" << QStringList{"plano.v1.png"} << "plano.v1-2.png";
        // Names that differ in case alone count as different, so "Foto.png" is free beside
        // "foto.png".
        QTest::newRow("case matters") << "Foto.png" << QStringList{"foto.png"} << "Foto.png";
    }

    void copied_names() {
        QFETCH(QString, original);
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QCOMPARE(copied_file_name(original, existing), name);
    }

    void link_targets_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("target");
        QTest::newRow("below the document") << "/d/imagenes/a.png"
                                            << "imagenes/a.png";
        // A Markdown link target can't hold a bare space, and the folders need the encoding as
        // much as the file name does.
        QTest::newRow("spaces") << "/d/mis fotos/una foto.png"
                                << "mis%20fotos/una%20foto.png";
        // A bare closing parenthesis could end the link's target early.
        QTest::newRow("parentheses") << "/d/foto (1).png"
                                     << "foto%20%281%29.png";
        QTest::newRow("accented letters stay readable") << "/d/año/niño.png"
                                                        << "año/niño.png";
        // The file is really called "50%25.png". Its percent sign becomes "%25", giving
        // "50%2525.png"; left alone, the link would decode to "50%.png".
        QTest::newRow("a percent sign is not read as a code") << "/d/50%25.png"
                                                              << "50%2525.png";
        // In an address these would start a fragment or a query and cut the file name short.
        QTest::newRow("hash and question mark") << "/d/a#b?.png"
                                                << "a%23b%3F.png";
        // The file name holds one backslash, written twice for C++. Markdown gives a meaning to
        // all three characters.
        QTest::newRow("angle brackets and backslash") << "/d/<a>\\.png"
                                                      << "%3Ca%3E%5C.png";
        // Out of "/d" by one step up, then down into the other folder.
        QTest::newRow("outside the document's folder") << "/otra/x.pdf"
                                                       << "../otra/x.pdf";
    }

    void link_targets() {
        QFETCH(QString, file);
        QFETCH(QString, target);
        // Nothing is created under "/d": the target is worked out from the two paths alone.
        QCOMPARE(link_target(QStringLiteral("/d"), file), target);
    }

    // The preview finds the file that a link points at, whatever its name.
    void the_preview_shows_the_linked_file_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "imagenes/a.png";
        QTest::newRow("spaces and parentheses") << "mis fotos/una foto (2).png";
        QTest::newRow("accented") << "imágenes/niño.png";
        // Both characters mean something in an address, so a missed or doubled encoding would lead
        // to another file.
        QTest::newRow("percent and hash") << "x/50% #1.png";
    }

    void the_preview_shows_the_linked_file() {
        QFETCH(QString, name);
        const QString file = folder_ + QLatin1Char('/') + name;
        // A round trip: from the path to a link target, to Markdown, to the rendered page and back
        // to a path. The file itself need not exist.
        const QString markdown =
            QStringLiteral("Texto\n\n") + picture_markdown(link_target(folder_, file));
        QCOMPARE(picture_file_in_page(markdown, folder_), file);
    }

    void file_links_escape_their_label() {
        // Brackets and backslashes in the label get a backslash in front; the target goes in just
        // as it was passed.
        QCOMPARE(file_link_markdown(QStringLiteral("a [b]\\c.pdf"), QStringLiteral("a.pdf")),
                 QStringLiteral("[a \\[b\\]\\\\c.pdf](a.pdf)"));
    }

    // A screenshot goes into the picture folder under the day's first free
    // name, and its link goes in at the cursor as one undo step.
    void a_pasted_picture_becomes_a_file_and_a_link() {
        // Takes the day's first name, so the paste has to use number 2.
        write_bytes(folder_ + QStringLiteral("/imagenes/imagen-2026-12-15-1.png"), "ocupado");
        Room room(document_);
        QApplication::clipboard()->setImage(small_picture());
        room.editor.paste();

        const QString saved = folder_ + QStringLiteral("/imagenes/imagen-2026-12-15-2.png");
        QCOMPARE(QImage(saved), small_picture());
        // The file that was already there must keep its contents.
        QCOMPARE(read_bytes(folder_ + QStringLiteral("/imagenes/imagen-2026-12-15-1.png")),
                 QByteArray("ocupado"));
        // The cursor stands after "a", so the link lands between "a" and "b". Its description is
        // left empty.
        QCOMPARE(room.editor.toPlainText(),
                 QStringLiteral("a![](imagenes/imagen-2026-12-15-2.png)b\ncd"));
        QCOMPARE(picture_file_in_page(room.editor.toPlainText(), folder_), saved);
        QCOMPARE(room.statuses, QStringList{QStringLiteral(
                                    "Imagen guardada en imagenes/imagen-2026-12-15-2.png")});
        // The whole folder is compared, so a temporary file left over from saving would be
        // noticed.
        QCOMPARE(contents_of(folder_ + QStringLiteral("/imagenes")),
                 (QStringList{"imagen-2026-12-15-1.png", "imagen-2026-12-15-2.png"}));

        // One undo has to bring back the full original text; if it took two, the insertion was not
        // a single step.
        room.editor.undo();
        QCOMPARE(room.editor.toPlainText(), QStringLiteral("ab\ncd"));
    }

    // The picture folder comes from the settings.
    void the_picture_folder_is_a_setting() {
        // Stored before the paste. The folder doesn't exist yet, so the paste also has to create
        // it.
        QSettings().setValue(QStringLiteral("editor/image_folder"), QStringLiteral("capturas"));
        Room room(document_);
        QApplication::clipboard()->setImage(small_picture());
        room.editor.paste();
        QVERIFY(QFileInfo::exists(folder_ + QStringLiteral("/capturas/imagen-2026-12-15-1.png")));
        QCOMPARE(room.editor.toPlainText(),
                 QStringLiteral("a![](capturas/imagen-2026-12-15-1.png)b\ncd"));
    }

    void dropped_files_data() {
        QTest::addColumn<QString>("dropped");      // relative to the temporary folder
        QTest::addColumn<QByteArrayList>("taken"); // already in the picture folder
        // The text that has to appear in the document after the drop.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("copy"); // what appears in the picture folder; none if empty
        QTest::newRow("a picture from outside is copied")
            << "fuera/foto.png" << QByteArrayList() << "![](imagenes/foto.png)"
            << "imagenes/foto.png";
        QTest::newRow("a taken name gets a number")
            << "fuera/foto.png" << QByteArrayList{"foto.png"} << "![](imagenes/foto-2.png)"
            << "imagenes/foto-2.png";
        QTest::newRow("a name with spaces is encoded in the link")
            << "fuera/mi foto (1).png" << QByteArrayList()
            << "![](imagenes/mi%20foto%20%281%29.png)"
            << "imagenes/mi foto (1).png";
        // test dropped_files makes the document's folder the workspace, so this file is already
        // inside it and a second copy would be pointless.
        QTest::newRow("a picture of the workspace is linked where it is")
            << "mis notas/fotos/playa.png" << QByteArrayList() << "![](fotos/playa.png)"
            << "";
        // Only pictures are copied. The label keeps the space as it is, while the target encodes
        // it and climbs out of the document's folder.
        QTest::newRow("another file is linked by its path")
            << "fuera/informe final.pdf" << QByteArrayList()
            << "[informe final.pdf](../fuera/informe%20final.pdf)"
            << "";
    }

    void dropped_files() {
        QFETCH(QString, dropped);
        QFETCH(QByteArrayList, taken);
        QFETCH(QString, link);
        QFETCH(QString, copy);
        // The parent of the document's folder is the temporary root, so "fuera/..." lands in
        // outside_ and "mis notas/..." beside the document.
        const QString source = QFileInfo(folder_).path() + QLatin1Char('/') + dropped;
        // A picture needs real PNG bytes, because a file that merely ends in .png is turned down,
        // as the failures below show.
        const QByteArray bytes = dropped.endsWith(QLatin1String(".pdf")) ? QByteArray("%PDF-1.4")
                                                                         : png_of(small_picture());
        write_bytes(source, bytes);
        for (const QByteArray& name : taken) {
            // Different contents from the dropped picture, under a name that it would like to
            // have.
            write_bytes(folder_ + QStringLiteral("/imagenes/") + QString::fromUtf8(name), "ya");
        }
        // Taken after the files are set up and before the drop, so the difference is exactly what
        // the drop did.
        const QStringList before = contents_of(folder_);
        Room room(document_);
        // Decides between linking in place and copying, and must therefore be set before the drop.
        room.workspace = folder_;
        const std::unique_ptr<QMimeData> data(files({source}));
        drop(room.editor, *data);

        QVERIFY2(room.editor.toPlainText().contains(link), qPrintable(room.editor.toPlainText()));
        QStringList expected = before;
        if (!copy.isEmpty()) {
            QCOMPARE(read_bytes(folder_ + QLatin1Char('/') + copy), bytes);
            expected.append(copy);
            // The copy may also have created the picture folder. In the row with a taken name the
            // folder was there before and must not be listed twice.
            if (!expected.contains(QStringLiteral("imagenes"))) {
                expected.append(QStringLiteral("imagenes"));
            }
            expected.sort();
        }
        QCOMPARE(contents_of(folder_), expected);
        // The dropped file is copied, not moved.
        QCOMPARE(QFileInfo::exists(source), true);
    }

    // Several files dropped at once go in as one link a line, in one step.
    void several_dropped_files_go_in_together() {
        const QString one = outside_ + QStringLiteral("/uno.png");
        const QString two = outside_ + QStringLiteral("/dos.pdf");
        write_bytes(one, png_of(small_picture()));
        write_bytes(two, "%PDF-1.4");
        // Starts empty, so that the two links are the whole text and a line break too many would
        // show.
        Room room(document_, QString());
        const std::unique_ptr<QMimeData> data(files({one, two}));
        drop(room.editor, *data);
        // The links follow the order of the drop, with a line break between them and none at the
        // end. The picture is copied, the PDF linked where it lies.
        QCOMPARE(room.editor.toPlainText(),
                 QStringLiteral("![](imagenes/uno.png)\n[dos.pdf](../fuera/dos.pdf)"));
        room.editor.undo();
        QCOMPARE(room.editor.toPlainText(), QString());
    }

    void failures_leave_nothing_data() {
        // A keyword that failures_leave_nothing compares with to set up the failure; a new row
        // needs a branch there.
        QTest::addColumn<QString>("failure");
        // How the warning has to begin. A %1 is replaced by the document's folder.
        QTest::addColumn<QString>("message");
        QTest::newRow("unsaved document")
            << "unsaved"
            << "Guarda el documento antes de pegar una imagen: la imagen se guarda en una "
               "carpeta junto a él.";
        QTest::newRow("picture folder cannot be made")
            << "folder is a file"
            << "No se pudo crear la carpeta de imágenes:\n%1/imagenes";
        // Stops after the folder, as the check looks at the beginning of the message and the
        // file's name may follow.
        QTest::newRow("full disk") << "full disk"
                                   << "No se pudo guardar la imagen:\n%1/imagenes/";
        QTest::newRow("read-only folder")
            << "read-only"
            << "No se pudo crear la carpeta de imágenes:\n%1/imagenes";
        QTest::newRow("a dropped file that is not a picture")
            << "not a picture"
            << "«falsa.png» no es una imagen: no se ha insertado nada.";
        // The first picture can be written, so it has to be removed again when the second one
        // fails.
        QTest::newRow("second of two dropped pictures cannot be written")
            << "second write fails"
            << "No se pudo guardar la imagen:\n%1/imagenes/dos.png";
    }

    void failures_leave_nothing() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        Room room(document_);
        std::unique_ptr<QMimeData> data;
        const QString falsa = outside_ + QStringLiteral("/falsa.png");
        // The ending says picture, the contents don't.
        write_bytes(falsa, "no soy una imagen");
        write_bytes(outside_ + QStringLiteral("/uno.png"), png_of(small_picture()));
        write_bytes(outside_ + QStringLiteral("/dos.png"), png_of(small_picture()));
        if (failure == QLatin1String("not a picture")) {
            // The good picture comes first: it must not be copied or linked either when the one
            // after it is refused.
            data.reset(files({outside_ + QStringLiteral("/uno.png"), falsa}));
        } else if (failure == QLatin1String("second write fails")) {
            data.reset(files(
                {outside_ + QStringLiteral("/uno.png"), outside_ + QStringLiteral("/dos.png")}));
            // The fault is asked for each path and fails the write when it returns true, so here
            // "uno.png" still gets through.
            set_write_fault_for_testing(
                [](const QString& path) { return path.endsWith(QLatin1String("dos.png")); });
        } else {
            // The other failures use a picture without a file, as a screenshot on the clipboard
            // would be.
            data = std::make_unique<QMimeData>();
            data->setImageData(small_picture());
        }
        if (failure == QLatin1String("unsaved")) {
            // Works after construction because the path is read when the data is taken.
            room.file_path.clear();
        } else if (failure == QLatin1String("folder is a file")) {
            // A plain file sits under the name that the picture folder would get, so the folder
            // can't be created.
            write_bytes(folder_ + QStringLiteral("/imagenes"), "un archivo");
        } else if (failure == QLatin1String("full disk")) {
            set_write_fault_for_testing([](const QString&) { return true; });
        }
        // Set up before the permissions change, so it also runs when a check or the skip below
        // leaves the test early. Without write permission the temporary folder could not be
        // emptied afterwards.
        const auto restore = qScopeGuard([this] {
            QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        });
        if (failure == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // Some users, such as root, may write in spite of the permissions. The trial folder
            // finds that out, and the row is skipped because its failure can't be brought about.
            if (QDir().mkdir(folder_ + QStringLiteral("/prueba"))) {
                QDir().rmdir(folder_ + QStringLiteral("/prueba"));
                QSKIP("permissions do not bind this user");
            }
        }
        // Covers the outer folder as well as the document's. It is taken after the setup, so the
        // file planted as "imagenes" belongs to the expected state.
        const QStringList before = contents_of(QFileInfo(folder_).path());

        ScriptedDialogs dialogs;
        // The answer has to be ready before the drop, which doesn't return until its warning has
        // been dismissed.
        dialogs.answer(QMessageBox::Ok);
        drop(room.editor, *data);

        // One warning for the whole drop, even with two files. The count is checked before the
        // first entry is read.
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        // Not every message has the marker, and QString::arg complains when there is none to
        // replace.
        if (message.contains(QLatin1String("%1"))) {
            message = message.arg(folder_);
        }
        QVERIFY2(dialogs.asked()[0].text.startsWith(message), qPrintable(dialogs.asked()[0].text));
        QCOMPARE(room.editor.toPlainText(), QStringLiteral("ab\ncd"));
        // Setting the plain text cleared the undo history, so a step found here could only come
        // from the drop. This catches an insertion that was made and then taken back.
        QVERIFY(!room.editor.document()->isUndoAvailable());
        // Neither a picture, nor a half-written file, nor an empty picture folder may remain.
        QCOMPARE(contents_of(QFileInfo(folder_).path()), before);
    }

    // Switched off, a picture on the clipboard is not taken (no text, so
    // nothing goes in) and a drop of files is the text it brings, as before.
    void switched_off_a_paste_is_text() {
        // Stays stored until init clears the settings for the next test.
        save_paste_pictures(false);
        Room room(document_);
        QApplication::clipboard()->setImage(small_picture());
        room.editor.paste();
        QCOMPARE(room.editor.toPlainText(), QStringLiteral("ab\ncd"));

        const QString picture = outside_ + QStringLiteral("/foto.png");
        write_bytes(picture, png_of(small_picture()));
        const std::unique_ptr<QMimeData> data(files({picture}));
        // The data offers both addresses and text, so the editor has text to fall back on when the
        // pictures don't take it.
        data->setText(QStringLiteral("foto"));
        drop(room.editor, *data);
        QVERIFY(room.editor.toPlainText().contains(QStringLiteral("foto")));
        // The start of a picture link; its absence shows that the drop was handled as text.
        QVERIFY(!room.editor.toPlainText().contains(QStringLiteral("![")));
        // No folder either, so switching off also stops the work on the disk.
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/imagenes")));
    }

    // A clipboard that offers text besides a picture (cells copied from an
    // office program) pastes the text.
    void text_beside_a_picture_is_pasted_as_text() {
        Room room(document_);
        // Not deleted here, because the clipboard takes ownership of the data set on it.
        auto* data = new QMimeData;
        data->setImageData(small_picture());
        data->setText(QStringLiteral("celda"));
        QApplication::clipboard()->setMimeData(data);
        room.editor.paste();
        // "celda" goes in at the cursor, between "a" and "b".
        QCOMPARE(room.editor.toPlainText(), QStringLiteral("aceldab\ncd"));
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/imagenes")));
    }

    // The preferences switch the pictures off and on.
    void preferences_switch_pictures() {
        // init has cleared the settings, so this checks that pictures are on by default.
        QVERIFY(load_paste_pictures());
        PreferencesDialog dialog;
        QVERIFY(dialog.paste_pictures()->isChecked());
        QCOMPARE(dialog.paste_pictures()->text(), QStringLiteral("Pegar imágenes como archivos"));
        dialog.paste_pictures()->setChecked(false);
        // Saving stores the choice; the check after it reads the setting again rather than the
        // dialog.
        dialog.btn_save()->click();
        QVERIFY(!load_paste_pictures());
        // A second dialog has to take its state from what the first one stored.
        PreferencesDialog again;
        QVERIFY(!again.paste_pictures()->isChecked());
    }

    // In a document's own editor: the file lands beside the document.
    void a_document_takes_a_pasted_picture() {
        // The real window, without the clock that Room sets, so the file is named after today's
        // date and the pattern below leaves the digits open.
        EditorSubWindow editor(document_);
        // Puts the link after "cd", at the end of the last line.
        editor.editor()->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setImage(small_picture());
        editor.editor()->paste();
        // Anchored at both ends, so the text must be the old one plus a single link and nothing
        // else. The captured part is the path relative to the document.
        const QRegularExpressionMatch link =
            QRegularExpression(
                QStringLiteral("^ab\\ncd!\\[\\]\\((imagenes/imagen-[-0-9]+\\.png)\\)$"))
                .match(editor.text());
        QVERIFY2(link.hasMatch(), qPrintable(editor.text()));
        QCOMPARE(QImage(folder_ + QLatin1Char('/') + link.captured(1)), small_picture());
        // The link is a change like typing, so the document has to count as unsaved.
        QVERIFY(editor.is_modified());
    }
};

// As in the other test, the moc output is included after the class because Q_OBJECT is used in a
// source file.
TAVRIN_TEST_MAIN(TestPicturePaste)
#include "test_picture_paste.moc"

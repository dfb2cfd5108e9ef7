/*
 * Turns pasted or dropped pictures and files into Markdown links at the editor's cursor. takes()
 * tells whether the data is of a kind to handle; take() then settles the document's folder and
 * goes on to take_files() or take_picture(). Both gather bytes and target paths first, pass them
 * to write_all(), and insert the links only when it returns true, so the text waits until the
 * files are on disk. A failure on the way ends in a warning box and leaves the text as it was.
 */
#include "ui/document/picture_paste.h"

#include "services/editor_options.h"
#include "services/file_paths.h"
#include "services/picture_names.h"
#include "services/text_file.h"
#include "ui/dialogs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>

namespace tavrin {

namespace {

// A picture the clipboard offers without any text: a screenshot, a copied
// image. Whether one is there is asked before the picture itself, which an
// X clipboard sends over only when asked.
bool offers_picture_alone(const QMimeData& data) {
    return data.hasImage() && !data.hasText();
}

// A single remote address among the URLs rules out the whole list, since take_files() asks each
// one for its local path.
bool offers_local_files(const QMimeData& data) {
    if (!data.hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = data.urls();
    // all_of() is true for an empty list, hence the separate isEmpty() test.
    return !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) {
        return url.isLocalFile() && !url.toLocalFile().isEmpty();
    });
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null image, which is what clipboard data that cannot be converted becomes, fails to save;
    // take_picture() reads the empty result as that failure.
    if (!image.save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

// Whether the file's contents are a picture. An SVG is text, read by a plug-in
// that may be missing: its name is taken at its word.
bool holds_picture(const QString& path) {
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    return QImageReader(path).canRead();
}

// Hidden and system entries are listed too, because they occupy their names just the same. A
// folder that does not exist yet gives an empty list.
QStringList names_in(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

const QString unsaved_message = QStringLiteral(
    "Guarda el documento antes de pegar una imagen: la imagen se guarda en una carpeta junto "
    "a él.");

} // namespace

PicturePaste::PicturePaste(QTextEdit& editor, Document document)
    : editor_(editor)
    , document_(std::move(document))
    , today_([] { return QDate::currentDate(); }) {}

bool PicturePaste::takes(const QMimeData& data) const {
    return (offers_local_files(data) || offers_picture_alone(data)) && load_paste_pictures();
}

void PicturePaste::take(const QMimeData& data) {
    const std::optional<QString> folder = document_folder();
    if (!folder) {
        warn(unsaved_message);
        return;
    }
    // Files come before image data when both are offered, so a copy keeps the file's own bytes and
    // is not encoded again as PNG.
    if (offers_local_files(data)) {
        take_files(data, *folder);
    } else {
        take_picture(data, *folder);
    }
}

std::optional<QString> PicturePaste::document_folder() const {
    const QString path = document_.file_path();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return QFileInfo(path).absolutePath();
}

void PicturePaste::take_picture(const QMimeData& data, const QString& folder) {
    const QByteArray bytes = png_bytes(qvariant_cast<QImage>(data.imageData()));
    if (bytes.isEmpty()) {
        warn(QStringLiteral("El portapapeles no contiene una imagen que se pueda leer."));
        return;
    }
    const QString picture_folder = folder + QLatin1Char('/') + load_picture_folder();
    const QString path =
        picture_folder + QLatin1Char('/') + pasted_picture_name(today_(), names_in(picture_folder));
    if (write_all(picture_folder, {{path, bytes}})) {
        insert(picture_markdown(link_target(folder, path)));
        document_.show_status(
            QStringLiteral("Imagen guardada en %1").arg(QDir(folder).relativeFilePath(path)));
    }
}

void PicturePaste::take_files(const QMimeData& data, const QString& folder) {
    const std::optional<QString> root = document_.workspace_root();
    // Without a workspace, the document's folder is where the user keeps its
    // files.
    const QString home = canonical_path(root ? *root : folder);
    const QString picture_folder = folder + QLatin1Char('/') + load_picture_folder();
    QStringList taken = names_in(picture_folder);
    std::vector<Write> writes;
    QStringList links;
    for (const QUrl& url : data.urls()) {
        const QString source = url.toLocalFile();
        const QFileInfo info(source);
        // isFile() is false for a folder, so a dropped folder gets a plain link like a file that
        // is not a picture.
        if (!info.isFile() || !has_picture_extension(source)) {
            links.append(file_link_markdown(info.fileName(), link_target(folder, source)));
            continue;
        }
        // One bad file calls off the whole drop. The loop only collects, so at this point nothing
        // has been written or inserted and there is nothing to undo.
        if (!holds_picture(source)) {
            warn(QStringLiteral("«%1» no es una imagen: no se ha insertado nada.")
                     .arg(info.fileName()));
            return;
        }
        // Both sides have been through canonical_path(), so they are compared in the same form.
        if (is_within(canonical_path(source), home)) {
            links.append(picture_markdown(link_target(folder, source)));
            continue;
        }
        QByteArray bytes;
        try {
            // All the bytes are read before the first write, so an unreadable file shows up while
            // the disk is still untouched.
            bytes = read_binary_file(source);
        } catch (const FileError& error) {
            warn(QStringLiteral("No se pudo leer la imagen:\n%1\n\n%2")
                     .arg(source, QString::fromStdString(error.what())));
            return;
        }
        const QString name = copied_file_name(info.fileName(), taken);
        // The folder's listing cannot show this name until the loop is over. Adding it lets
        // copied_file_name() see it when the same drop brings a second file so named, as with
        // a/foto.png and b/foto.png.
        taken.append(name);
        const QString path = picture_folder + QLatin1Char('/') + name;
        writes.push_back({path, bytes});
        links.append(picture_markdown(link_target(folder, path)));
    }
    // When the files are only linked, writes is empty and write_all() returns true without making
    // the picture folder.
    if (write_all(picture_folder, writes)) {
        insert(links.join(QLatin1Char('\n')));
    }
}

bool PicturePaste::write_all(const QString& picture_folder, const std::vector<Write>& writes) {
    if (writes.empty()) {
        return true;
    }
    // Noted before mkpath(), so that a failed write takes away the picture folder only if this
    // call made it.
    const bool folder_existed = QFileInfo(picture_folder).isDir();
    if (!folder_existed && !QDir().mkpath(picture_folder)) {
        warn(QStringLiteral("No se pudo crear la carpeta de imágenes:\n%1").arg(picture_folder));
        return false;
    }
    QStringList written;
    for (const Write& write : writes) {
        try {
            write_binary_file(write.path, write.bytes);
            // A path is listed only once its write has succeeded: if the third of three files
            // fails, the first two are removed.
            written.append(write.path);
        } catch (const FileError& error) {
            for (const QString& path : written) {
                QFile::remove(path);
            }
            if (!folder_existed) {
                // rmdir() removes only an empty folder, so anything else that has landed there
                // meanwhile is kept.
                QDir().rmdir(picture_folder);
            }
            warn(QStringLiteral("No se pudo guardar la imagen:\n%1\n\n%2")
                     .arg(write.path, QString::fromStdString(error.what())));
            return false;
        }
    }
    return true;
}

void PicturePaste::insert(const QString& markdown) {
    if (markdown.isEmpty()) {
        return;
    }
    // textCursor() gives a copy, which is set back below so that the editor's cursor ends up after
    // the links. The insertion replaces any selected text, and the edit block makes it a single
    // undo step.
    QTextCursor cursor = editor_.textCursor();
    cursor.beginEditBlock();
    cursor.insertText(markdown);
    cursor.endEditBlock();
    editor_.setTextCursor(cursor);
    editor_.ensureCursorVisible();
}

void PicturePaste::warn(const QString& message) {
    show_warning(&editor_, message);
}

} // namespace tavrin

#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QTextEdit;

namespace tavrin {

// Pictures pasted or dropped into a document's editor become files beside the
// document, linked at the cursor: a picture from the clipboard is written as
// PNG into the picture folder under a free name, a picture file dropped from
// outside the workspace is copied there, and a dropped file already inside
// the workspace, or one that is not a picture, is linked where it is. The
// files are written first, through the atomic writer; when one cannot be,
// those already written are removed, the text is left alone and a box says
// why. Off in the settings, nothing is taken and a paste is text as before.
class PicturePaste {
public:
    struct Document {
        // The document's file; empty while it has none.
        std::function<QString()> file_path;
        // The workspace folder, absent while none is open.
        std::function<std::optional<QString>()> workspace_root;
        // A line in the window's status bar.
        std::function<void(const QString&)> show_status;
    };

    PicturePaste(QTextEdit& editor, Document document);

    // Whether the paste or drop is one of pictures or files that take() takes.
    // A clipboard that offers text besides a picture (a copy from an office
    // program, which adds a picture of the cells) stays a paste of text.
    bool takes(const QMimeData& data) const;
    // Saves and links what the data brings, or says why it cannot.
    void take(const QMimeData& data);

    // The day that a pasted picture's name carries: today unless a test
    // gives another.
    void set_clock_for_testing(std::function<QDate()> today) { today_ = std::move(today); }

private:
    struct Write {
        QString path;
        QByteArray bytes;
    };

    std::optional<QString> document_folder() const;
    void take_picture(const QMimeData& data, const QString& folder);
    void take_files(const QMimeData& data, const QString& folder);
    // Writes every file or none; false after saying why.
    bool write_all(const QString& picture_folder, const std::vector<Write>& writes);
    void insert(const QString& markdown);
    void warn(const QString& message);

    QTextEdit& editor_;
    Document document_;
    std::function<QDate()> today_;
};

} // namespace tavrin

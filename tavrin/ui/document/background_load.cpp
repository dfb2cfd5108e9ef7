#include "ui/document/background_load.h"

#include "services/text_stats.h"
#include "ui/editor_subwindow.h"
#include "ui/markdown_highlighter.h"
#include "ui/markdown_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <utility>

namespace tavrin {

bool loads_in_background(const QString& text) {
    return text.size() >= background_load_chars || longest_line(text) >= max_wrapped_run;
}

void choose_text_direction(QTextDocument& document, bool right_to_left) {
    const Qt::LayoutDirection direction = right_to_left ? Qt::LayoutDirectionAuto : Qt::LeftToRight;
    QTextOption option = document.defaultTextOption();
    if (option.textDirection() != direction) {
        option.setTextDirection(direction);
        document.setDefaultTextOption(option);
    }
}

void watch_text_direction(QTextDocument* document, QObject* context) {
    QObject::connect(document, &QTextDocument::contentsChange, context,
                     [context, document](int from, int, int added) {
                         if (added <= 0 ||
                             document->defaultTextOption().textDirection() != Qt::LeftToRight) {
                             return;
                         }
                         QTextCursor cursor(document);
                         cursor.setPosition(from);
                         cursor.setPosition(std::min(from + added, document->characterCount() - 1),
                                            QTextCursor::KeepAnchor);
                         if (!has_right_to_left(cursor.selectedText())) {
                             return;
                         }
                         // Not from inside the change, which the layout has yet to hear of.
                         QMetaObject::invokeMethod(
                             context,
                             [document = QPointer<QTextDocument>(document)] {
                                 if (document != nullptr) {
                                     choose_text_direction(*document, true);
                                 }
                             },
                             Qt::QueuedConnection);
                     });
}

void place_cursor(QTextEdit& editor, int anchor, int position) {
    QTextCursor cursor(editor.document());
    const int end = editor.document()->characterCount() - 1;
    cursor.setPosition(std::clamp(anchor, 0, end));
    cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

struct BackgroundLoad::Load {
    // What goes in; text() gives it until it is there.
    const QString text;
    const bool modified;
    // Where the cursor goes once it is there, limited to the text.
    const int anchor;
    const int position;
    // Made on the loader's thread and moved to the window's thread before
    // it ends; read only once it has ended.
    QTextDocument* document = nullptr;
    MarkdownHighlighter* highlighter = nullptr;
};

BackgroundLoad::BackgroundLoad(QTextEdit* editor, QObject* parent)
    : QObject(parent)
    , editor_(editor) {}

BackgroundLoad::~BackgroundLoad() {
    // Destroying a QThread whose thread still runs ends the whole program.
    if (thread_ != nullptr) {
        thread_->wait();
        delete thread_;
        delete load_->document;
    }
}

const QString& BackgroundLoad::text() const {
    return load_->text;
}

bool BackgroundLoad::modified() const {
    return load_->modified;
}

void BackgroundLoad::start(const QString& text, bool modified, int anchor, int position,
                           const QString& theme) {
    load_ = std::make_shared<Load>(Load{text, modified, anchor, position});
    editor_->setReadOnly(true);
    editor_->setPlaceholderText(loading_placeholder_text);
    QThread* window_thread = thread();
    thread_ = QThread::create([load = load_, font = editor_->font(), theme, window_thread] {
        // Made as the editor makes its own: its font, no page size (no layout
        // work until the editor gives it its width), and a layout, without
        // which a document tells its highlighter nothing. The highlighter is
        // there before the text, which is coloured as it goes in.
        auto* document = new QTextDocument;
        document->setDefaultFont(font);
        document->setPageSize(QSizeF(0, 0));
        choose_text_direction(*document, has_right_to_left(load->text));
        document->documentLayout();
        load->highlighter = new MarkdownHighlighter(document, theme);
        document->setPlainText(load->text);
        // Marked before the editor lays a line out; no undo step of its own.
        unwrap_unbreakable_lines(*document, 0, document->characterCount() - 1);
        document->clearUndoRedoStacks();
        document->moveToThread(window_thread);
        load->document = document;
    });
    connect(thread_, &QThread::finished, this, &BackgroundLoad::finish);
    thread_->start();
}

void BackgroundLoad::finish() {
    if (thread_ == nullptr) {
        return;
    }
    thread_->wait();
    // Its own notice of the end may still be on its way here.
    thread_->deleteLater();
    thread_ = nullptr;
    const std::shared_ptr<Load> load = std::exchange(load_, nullptr);
    adopt(*load);
    Q_EMIT adopted(load->highlighter, load->text);
}

void BackgroundLoad::adopt(const Load& load) {
    QTextDocument* document = load.document;
    document->setParent(editor_);
    document->documentLayout()->setPaintDevice(editor_->viewport());
    // The editor deletes the document it made itself, and the highlighter
    // with it, but not one that an earlier load gave it.
    QTextDocument* previous = editor_->document();
    const bool given = previous->parent() == editor_;
    {
        // The text goes in as at construction, without the signals of an
        // edit.
        const QSignalBlocker blocker(editor_);
        editor_->setDocument(document);
    }
    if (given) {
        delete previous;
    }
    watch_text_direction(document, editor_);
    document->setModified(load.modified);
    place_cursor(*editor_, load.anchor, load.position);
    editor_->setReadOnly(false);
    editor_->setPlaceholderText(QString());
}

} // namespace tavrin

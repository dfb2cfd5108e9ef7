#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QTextDocument;
class QTextEdit;
class QThread;

namespace tavrin {

class MarkdownHighlighter;

// Whether a text goes into the editor through a document made off the
// window's thread: a long one, and one with a line that is to show
// unwrapped, which must be marked so before the editor lays it out.
bool loads_in_background(const QString& text);

// Qt takes a line's direction from its first letter that has one, and looks
// for it again in every line below an edit at every keystroke: on a long
// document, half of what a keystroke costs. A text without a single
// right-to-left letter runs left to right throughout either way, so its
// document says so once.
void choose_text_direction(QTextDocument& document, bool right_to_left);

// Keeps the document told that it reads left to right only for as long as
// no right-to-left letter comes in; for as long as context lives.
void watch_text_direction(QTextDocument* document, QObject* context);

// Puts the cursor at anchor and position, as far as the document reaches.
void place_cursor(QTextEdit& editor, int anchor, int position);

// A large text made into the editor's document, coloured, on a thread of
// its own: for a few megabytes that takes seconds, which the window would
// otherwise spend frozen. The editor shows its old document, read-only, or
// the placeholder while it is empty, until the new one is adopted.
class BackgroundLoad : public QObject {
    Q_OBJECT

public:
    explicit BackgroundLoad(QTextEdit* editor, QObject* parent = nullptr);
    // Waits for a load still running, which then comes to nothing.
    ~BackgroundLoad() override;

    // Starts making the text into a document coloured in theme; the cursor
    // then goes to anchor and position.
    void start(const QString& text, bool modified, int anchor, int position, const QString& theme);
    bool running() const { return thread_ != nullptr; }
    // While running: the text and the modified state on their way.
    const QString& text() const;
    bool modified() const;
    // Waits for the load, if one runs, and puts its document in the editor.
    void finish();

Q_SIGNALS:
    // The editor holds the loaded document, coloured by highlighter; text
    // is its text, at hand for work that would otherwise copy it.
    void adopted(MarkdownHighlighter* highlighter, const QString& text);

private:
    struct Load;
    void adopt(const Load& load);

    QTextEdit* editor_;
    QThread* thread_ = nullptr;
    std::shared_ptr<Load> load_;
};

} // namespace tavrin

#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTextCursor;
class QTimer;

namespace tavrin {

class LatestJob;
struct TextCounts;

// The row of read-outs along the bottom of a document: where the cursor
// stands ("Ln 1, Col 1") and how many words and characters the text holds
// ("Palabras 0 | Caracteres 0"), counted again after a pause in typing.
class DocumentReadouts : public QWidget {
    Q_OBJECT

public:
    // Counting a large document takes the window's thread for milliseconds;
    // only taking its text need stay there.
    enum class Counting { at_once, off_the_thread };

    // text: the document's text as the counts read it.
    explicit DocumentReadouts(std::function<QString()> text, QWidget* parent = nullptr);
    ~DocumentReadouts() override;

    QLabel* position_label() const { return position_; }
    QLabel* counts_label() const { return counts_; }

    void show_position(const QTextCursor& cursor);
    // Counts text and shows its counts, unless a newer text's come first.
    void count(const QString& text, Counting counting);
    // Starts the pause in typing again; at its end the text is counted off
    // the window's thread.
    void count_after_pause();
    // Counts text off the window's thread now when a pause has made a count
    // due: a caller that has just taken a long text spares the count its own
    // copy.
    void count_if_due(const QString& text);
    // Puts another read-out at the row's end.
    void add_readout(QWidget* readout);

private:
    void show_counts(const TextCounts& counts);

    const std::function<QString()> text_;
    QLabel* position_ = nullptr;
    QLabel* counts_ = nullptr;
    QTimer* pause_ = nullptr;
    std::unique_ptr<LatestJob> job_;
};

} // namespace tavrin

#pragma once

#include <QObject>

class QTextEdit;

namespace tavrin {

// Typewriter scrolling of one editor: as the user types and moves, the
// text scrolls so that the cursor's line stands at the middle of the
// editor's height, the last line too. The editor's scroll range reaches half
// a page past the end of the text for that; the document itself, whose
// margins are part of its undo history, stays as it is. A click or a drag
// with the mouse leaves the text where it is, under the pointer; the next
// key brings the cursor's line to the middle.
class TypewriterScroll : public QObject {
    Q_OBJECT

public:
    explicit TypewriterScroll(QTextEdit* editor, QObject* parent = nullptr);

    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    // Scrolls the cursor's line to the middle, as far as the text reaches
    // above it.
    void centre();

private:
    void on_range_changed(int minimum, int maximum);
    void follow_cursor();
    // Sets the scroll range's end, with the room past the text added.
    void pad_range(int text_maximum);

    QTextEdit* editor_;
    bool enabled_ = false;
    // The room past the end of the text now added to the scroll range.
    int added_ = 0;
    // Set while this object changes the range itself.
    bool padding_ = false;
};

} // namespace tavrin

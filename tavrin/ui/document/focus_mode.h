#pragma once

#include "services/sentences.h"
#include "services/writing_modes.h"

#include <QObject>
#include <QTextCharFormat>

#include <optional>

class QTextEdit;
class QWidget;

namespace tavrin {

// Focus mode of one editor: all but the sentence, line or paragraph around
// the cursor is drawn in a faded colour. The fade is two extra selections
// laid over the text at paint time, so the document, its colouring and its
// undo history stay untouched and a keystroke costs only the search for the
// unit around the cursor, which never leaves the paragraph. A line is the
// line as the editor wraps it: a Markdown paragraph is one text line, so the
// text line would light the same as the paragraph.
class FocusMode : public QObject {
    Q_OBJECT

public:
    explicit FocusMode(QTextEdit* editor, QObject* parent = nullptr);

    FocusUnit unit() const { return unit_; }
    void set_unit(FocusUnit unit);
    // The stretch drawn bright, absent while off.
    std::optional<TextSpan> lit_span() const;
    // Finds the unit around the cursor again and fades the rest.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextSpan unit_around_cursor() const;
    void take_colours();
    void clear();

    QTextEdit* editor_;
    // Kept apart: events still come while the editor is being destroyed,
    // when asking it for its viewport is no longer safe.
    QWidget* const viewport_;
    FocusUnit unit_ = FocusUnit::off;
    QTextCharFormat faded_;
};

} // namespace tavrin

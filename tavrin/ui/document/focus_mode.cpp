/*
 * Dims an editor's text outside the unit around the cursor by laying up to two extra selections,
 * one before the unit and one after it. Cursor moves and text changes run refresh(), which works
 * out the unit, compares it with what the present fades leave bright and lays new fades only when
 * the two differ. The editor's own list of extra selections is the one record of what is lit:
 * lit_span() reads it back from there, and a mark on each fade tells it from other selections.
 * Spans are document positions, the end exclusive.
 */
#include "ui/document/focus_mode.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace tavrin {

namespace {

// Marks the editor's extra selections that fade, the one before the lit
// unit and the one after it, so that those of anyone else stay as they are.
constexpr int fade_mark = QTextFormat::UserProperty + 0x464d;
enum FadeSide { fade_before = 1, fade_after = 2 };

// A sentence is looked for no further than this from the cursor: a
// paragraph of one endless line costs a keystroke no more than a long one.
constexpr int sentence_reach = 4000;

bool is_fade(const QTextEdit::ExtraSelection& selection) {
    return selection.format.hasProperty(fade_mark);
}

// A block's length counts its separator, which is taken off here: a block at 10 with five letters
// has length 6 and gives {10, 15}.
TextSpan block_span(const QTextBlock& first, const QTextBlock& last) {
    return {first.position(), last.position() + last.length() - 1};
}

TextSpan paragraph_span(const QTextDocument& document, const QTextBlock& block) {
    const LineSpan lines = paragraph_lines(
        [&document](int number) -> std::optional<QString> {
            // Block numbers serve as line numbers. A number without a block answers nullopt and
            // not an empty text, so the document's end is not mistaken for a blank line.
            const QTextBlock found = document.findBlockByNumber(number);
            return found.isValid() ? std::optional<QString>(found.text()) : std::nullopt;
        },
        block.blockNumber());
    return block_span(document.findBlockByNumber(lines.first),
                      document.findBlockByNumber(lines.last));
}

TextSpan wrapped_line_span(const QTextBlock& block, int position) {
    const QTextLayout* layout = block.layout();
    // A block that is not laid out has no wrapped lines to ask, so the whole block is lit instead.
    if (layout == nullptr || layout->lineCount() == 0) {
        return block_span(block, block);
    }
    // The layout counts from the block's start. In a block at 100, cursor 130 is looked up as 30,
    // and a line whose textStart() is 25 begins at 125 in the document.
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid()) {
        return block_span(block, block);
    }
    const int start = block.position() + line.textStart();
    return {start, start + line.textLength()};
}

TextSpan sentence_span(const QTextDocument& document, const QTextBlock& block, int position) {
    const TextSpan paragraph = paragraph_span(document, block);
    // The reach is cut to the paragraph. With the cursor at 10000 in a paragraph from 7000 to
    // 20000, the text taken runs from 7000 to 14000 and the cursor is at index 3000 in it.
    const int from = std::max(paragraph.start, position - sentence_reach);
    const int to = std::min(paragraph.end, position + sentence_reach);
    // QTextCursor takes only a non-const document. This one just selects and reads, so the
    // document stays unchanged.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // The paragraph's block separators come as one character each, so an
    // index into the text is an offset from `from`.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const TextSpan sentence = sentence_at(text, position - from);
    return {from + sentence.start, from + sentence.end};
}

} // namespace

FocusMode::FocusMode(QTextEdit* editor, QObject* parent)
    : QObject(parent)
    , editor_(editor)
    , viewport_(editor->viewport()) {
    // Both signals are needed: the Delete key changes the text without moving the cursor, and the
    // arrow keys do the reverse. Laying the fades alters neither text nor cursor, so refresh()
    // does not set itself off again.
    connect(editor_, &QTextEdit::cursorPositionChanged, this, &FocusMode::refresh);
    connect(editor_, &QTextEdit::textChanged, this, &FocusMode::refresh);
    editor_->installEventFilter(this);
    viewport_->installEventFilter(this);
    // faded_ has to be filled before the first refresh(), which copies it into each fade.
    take_colours();
}

// Going from one unit to another needs no clear(): refresh() leaves the old fades out of the list
// it builds.
void FocusMode::set_unit(FocusUnit unit) {
    if (unit == unit_) {
        return;
    }
    unit_ = unit;
    if (unit_ == FocusUnit::off) {
        clear();
    } else {
        refresh();
    }
}

std::optional<TextSpan> FocusMode::lit_span() const {
    if (unit_ == FocusUnit::off) {
        return std::nullopt;
    }
    // Starts from the whole text, less the final separator that characterCount() includes, and
    // lets each fade cut its side. In a text of 100 characters, fades over 0 to 20 and 50 to 100
    // leave {20, 50}; a side without a fade stays at the document's edge.
    TextSpan lit{0, editor_->document()->characterCount() - 1};
    for (const QTextEdit::ExtraSelection& selection : editor_->extraSelections()) {
        if (!is_fade(selection)) {
            continue;
        }
        if (selection.format.intProperty(fade_mark) == fade_before) {
            lit.start = selection.cursor.selectionEnd();
        } else {
            lit.end = selection.cursor.selectionStart();
        }
    }
    return lit;
}

TextSpan FocusMode::unit_around_cursor() const {
    const QTextDocument& document = *editor_->document();
    const int position = editor_->textCursor().position();
    const QTextBlock block = document.findBlock(position);
    switch (unit_) {
    case FocusUnit::line:
        return wrapped_line_span(block, position);
    case FocusUnit::paragraph:
        return paragraph_span(document, block);
    case FocusUnit::sentence:
        return sentence_span(document, block, position);
    case FocusUnit::off:
        break;
    }
    // refresh() returns before it gets here while the mode is off; the whole text is the span that
    // needs no fade.
    return {0, document.characterCount() - 1};
}

void FocusMode::refresh() {
    if (unit_ == FocusUnit::off) {
        return;
    }
    const TextSpan lit = unit_around_cursor();
    // The fades' cursors follow every edit, so an unchanged unit asks for
    // nothing: no repaint beyond the edit's own.
    if (lit_span() == lit) {
        return;
    }
    // setExtraSelections() replaces the whole list, so the selections of others are gathered first
    // and handed back with the new fades.
    QList<QTextEdit::ExtraSelection> selections;
    for (const QTextEdit::ExtraSelection& selection : editor_->extraSelections()) {
        if (!is_fade(selection)) {
            selections.append(selection);
        }
    }
    QTextDocument* document = editor_->document();
    const int end = document->characterCount() - 1;
    const auto fade = [&](int from, int to, FadeSide side) {
        // A unit that touches the document's start or end has nothing to fade on that side, and
        // lit_span() reads the missing fade as that edge.
        if (from >= to) {
            return;
        }
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document);
        selection.cursor.setPosition(from);
        selection.cursor.setPosition(to, QTextCursor::KeepAnchor);
        selection.format = faded_;
        selection.format.setProperty(fade_mark, int(side));
        selections.append(selection);
    };
    fade(0, lit.start, fade_before);
    fade(lit.end, end, fade_after);
    editor_->setExtraSelections(selections);
}

void FocusMode::clear() {
    QList<QTextEdit::ExtraSelection> kept = editor_->extraSelections();
    kept.removeIf(is_fade);
    editor_->setExtraSelections(kept);
}

// Fades already laid hold their own copy of the format, so a call to this alone does not recolour
// them.
void FocusMode::take_colours() {
    const QPalette palette = editor_->palette();
    faded_ = QTextCharFormat();
    faded_.setForeground(
        faded_text_colour(palette.color(QPalette::Text), palette.color(QPalette::Base)));
}

// A new palette or width changes what should be drawn without a cursor move or an edit, so neither
// connected signal would bring it up to date.
bool FocusMode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::PaletteChange) {
        take_colours();
        // refresh() alone would find the unit unchanged and keep the fades in the old colour, so
        // they have to go first.
        if (unit_ != FocusUnit::off) {
            // The fades are laid again in the new colour.
            clear();
            refresh();
        }
    } else if (watched == viewport_ && event->type() == QEvent::Resize &&
               unit_ == FocusUnit::line) {
        // The editor wraps its lines anew once the resize is through.
        QTimer::singleShot(0, this, &FocusMode::refresh);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrin

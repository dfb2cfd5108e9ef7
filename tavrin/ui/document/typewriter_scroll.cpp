#include "ui/document/typewriter_scroll.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QTextEdit>

namespace tavrin {

TypewriterScroll::TypewriterScroll(QTextEdit* editor, QObject* parent)
    : QObject(parent)
    , editor_(editor) {
    connect(editor_, &QTextEdit::cursorPositionChanged, this, &TypewriterScroll::follow_cursor);
    connect(editor_, &QTextEdit::textChanged, this, &TypewriterScroll::follow_cursor);
    // The editor sets the range afresh whenever the text's height or its
    // own changes; the room past the end is added back at once, before the
    // scroll bar clamps its value to the shorter range, so the text does
    // not jump.
    connect(editor_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &TypewriterScroll::on_range_changed);
}

void TypewriterScroll::set_enabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    QScrollBar* bar = editor_->verticalScrollBar();
    pad_range(bar->maximum() - added_);
    if (enabled_) {
        centre();
    }
}

void TypewriterScroll::pad_range(int text_maximum) {
    added_ = enabled_ ? editor_->viewport()->height() / 2 : 0;
    padding_ = true;
    editor_->verticalScrollBar()->setMaximum(text_maximum + added_);
    padding_ = false;
}

void TypewriterScroll::on_range_changed(int, int maximum) {
    if (padding_ || !enabled_) {
        return;
    }
    pad_range(maximum);
    centre();
}

void TypewriterScroll::follow_cursor() {
    // A drag that selects with the mouse would chase a moving text.
    if (enabled_ && QGuiApplication::mouseButtons() == Qt::NoButton) {
        centre();
    }
}

void TypewriterScroll::centre() {
    if (!enabled_) {
        return;
    }
    const QRect cursor = editor_->cursorRect();
    const int off_middle = cursor.center().y() - editor_->viewport()->height() / 2;
    QScrollBar* bar = editor_->verticalScrollBar();
    bar->setValue(bar->value() + off_middle);
}

} // namespace tavrin

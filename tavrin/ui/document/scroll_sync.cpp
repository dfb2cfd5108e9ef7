/*
 * Turns a scroll on one side into a request to move the other. Scrolls of the editor go through
 * editor_scrolled(), which stores place_ at once and restarts a timer; its timeout runs sync(),
 * which emits the stored place. Scrolls of the preview go straight out as move_editor. The class
 * moves neither view itself, it leaves that to the receivers of its signals. The two free
 * functions at the end convert between a scroll bar value and a fractional line number.
 */
#include "ui/document/scroll_sync.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavrin {

ScrollSync::ScrollSync(const QScrollBar* editor_bar, bool enabled,
                       std::function<bool()> preview_visible, QObject* parent)
    : QObject(parent)
    , editor_bar_(editor_bar)
    , preview_visible_(std::move(preview_visible))
    , enabled_(enabled)
    , pause_(new QTimer(this)) {
    pause_->setObjectName(QStringLiteral("scroll_sync_timer"));
    pause_->setSingleShot(true);
    pause_->setInterval(35);
    connect(pause_, &QTimer::timeout, this, &ScrollSync::sync);
}

void ScrollSync::set_by_lines(bool by_lines, std::function<double()> top_line) {
    // Tested before the move below empties top_line; without a callable, by_lines_ stays false and
    // top_line_ is not called.
    by_lines_ = by_lines && top_line;
    top_line_ = std::move(top_line);
}

void ScrollSync::turn(bool on) {
    enabled_ = on;
    if (on) {
        editor_scrolled();
    } else {
        Q_EMIT release_preview();
    }
}

void ScrollSync::editor_scrolled() {
    if (!enabled_) {
        return;
    }
    place_ = editor_place(editor_bar_->value(), editor_bar_->maximum(),
                          by_lines_ ? top_line_() : 0.0, by_lines_);
    // The editor following the preview sends nothing back: the preview is
    // where the user put it.
    if (moving_editor_) {
        // Drops a move still pending from an earlier scroll too, which would pull the preview
        // back.
        pause_->stop();
        return;
    }
    if (preview_visible_()) {
        pause_->start();
    }
}

void ScrollSync::sync() {
    if (!enabled_ || !preview_visible_()) {
        return;
    }
    Q_EMIT move_preview(place_);
}

void ScrollSync::follow_after_render() {
    if (enabled_) {
        editor_scrolled();
        // Started even where editor_scrolled() skipped it for a hidden preview; sync() asks about
        // visibility again.
        pause_->start();
    }
}

void ScrollSync::preview_scrolled(double line) {
    if (!enabled_ || !by_lines_) {
        return;
    }
    // The flag covers only scrolls reported during the emit, so the receiver has to move the
    // editor synchronously.
    moving_editor_ = true;
    Q_EMIT move_editor(line);
    moving_editor_ = false;
}

std::optional<double> ScrollSync::followed_ratio() const {
    return enabled_ ? std::optional<double>(place_.ratio) : std::nullopt;
}

std::optional<EditorPlace> ScrollSync::followed_place() const {
    return enabled_ ? std::optional<EditorPlace>(place_) : std::nullopt;
}

double top_source_line(const QTextEdit* editor) {
    const QTextDocument* document = editor->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const double top = editor->verticalScrollBar()->value();
    const int position = layout->hitTest(QPointF(1.0, top), Qt::FuzzyHit);
    const QTextBlock block = document->findBlock(std::max(0, position));
    if (!block.isValid()) {
        return 1.0;
    }
    const QRectF box = layout->blockBoundingRect(block);
    const double part = box.height() > 0 ? (top - box.top()) / box.height() : 0.0;
    // With top at 110 and the fifth block at 100, 40 high, this gives 5 + 0.25 = 5.25. The cap of
    // 0.999 keeps the whole part on this block.
    return block.blockNumber() + 1 + std::clamp(part, 0.0, 0.999);
}

void scroll_to_source_line(QTextEdit* editor, double line) {
    const QTextDocument* document = editor->document();
    const int number = std::max(1, static_cast<int>(std::floor(line)));
    const QTextBlock block = document->findBlockByNumber(
        std::min(number, document->blockCount()) - 1);
    if (!block.isValid()) {
        return;
    }
    const QRectF box = document->documentLayout()->blockBoundingRect(block);
    // The way back: 5.25 gives block index 4 and 100 + 0.25 * 40 = 110. A line below 1 lands on
    // the top of the first block.
    const double part = std::clamp(line - number, 0.0, 1.0);
    editor->verticalScrollBar()->setValue(
        static_cast<int>(std::lround(box.top() + part * box.height())));
}

} // namespace tavrin

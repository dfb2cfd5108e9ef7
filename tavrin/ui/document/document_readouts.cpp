/*
 * Shows the cursor's place and the word and character counts in a row of labels. Counts are made
 * at once or by a job off the thread, and both ways end in show_counts. Typing only restarts a
 * timer; the text is fetched through text_ when the timer fires, so no keystroke pays for a copy
 * or a count.
 */
#include "ui/document/document_readouts.h"

#include "services/latest_job.h"
#include "services/text_stats.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextCursor>
#include <QTimer>

#include <utility>

namespace tavrin {

namespace {

constexpr int typing_pause_ms = 250;

} // namespace

DocumentReadouts::DocumentReadouts(std::function<QString()> text, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , position_(new QLabel(QStringLiteral("Ln 1, Col 1")))
    , counts_(new QLabel(QStringLiteral("Palabras 0 | Caracteres 0")))
    , pause_(new QTimer(this))
    , job_(std::make_unique<LatestJob>()) {
    setObjectName(QStringLiteral("status_row"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(position_);
    layout->addWidget(counts_);
    pause_->setSingleShot(true);
    pause_->setInterval(typing_pause_ms);
    connect(pause_, &QTimer::timeout, this, [this] { count(text_(), Counting::off_the_thread); });
}

DocumentReadouts::~DocumentReadouts() = default;

void DocumentReadouts::show_position(const QTextCursor& cursor) {
    // Qt numbers blocks and positions from 0: a cursor at the very start reads Ln 1, Col 1.
    position_->setText(QStringLiteral("Ln %1, Col %2")
                           .arg(cursor.blockNumber() + 1)
                           .arg(cursor.positionInBlock() + 1));
}

void DocumentReadouts::count(const QString& text, Counting counting) {
    if (counting == Counting::at_once) {
        // Dropped first, so that a pending count of an older text does not replace this one.
        job_->drop_pending();
        show_counts(count_text(text));
        return;
    }
    job_->run<TextCounts>([text] { return count_text(text); },
                          [this](const TextCounts& counts) { show_counts(counts); });
}

void DocumentReadouts::count_after_pause() {
    // Starting a running timer restarts it: keystrokes at 0, 100 and 200 ms give one count, at
    // about 450 ms.
    pause_->start();
}

void DocumentReadouts::count_if_due(const QString& text) {
    if (pause_->isActive()) {
        // Stopped so that the same text is not counted again when the pause ends.
        pause_->stop();
        count(text, Counting::off_the_thread);
    }
}

void DocumentReadouts::add_readout(QWidget* readout) {
    layout()->addWidget(readout);
}

void DocumentReadouts::show_counts(const TextCounts& counts) {
    counts_->setText(
        QStringLiteral("Palabras %1 | Caracteres %2").arg(counts.words).arg(counts.chars));
}

} // namespace tavrin

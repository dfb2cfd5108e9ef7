/*
 * Shows a word count against a goal as a thin bar with a label, hidden until show_goal() gets a
 * goal above 0; of() gives each row a single such widget.
 */
#include "ui/document/goal_readout.h"

#include "services/writing_goals.h"
#include "ui/document/document_readouts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace tavrin {

GoalReadout::GoalReadout(QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(this))
    , bar_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("goal_readout"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    bar_->setTextVisible(false);
    bar_->setFixedSize(90, 6);
    layout->addWidget(bar_);
    layout->addWidget(label_);
    hide();
}

GoalReadout* GoalReadout::of(DocumentReadouts& row) {
    if (auto* readout = row.findChild<GoalReadout*>()) {
        return readout;
    }
    auto* readout = new GoalReadout;
    // The next call looks for it with findChild(), so add_readout() has to leave it somewhere
    // under the row.
    row.add_readout(readout);
    return readout;
}

void GoalReadout::show_goal(const QString& name, qint64 words, qint64 goal) {
    if (goal <= 0) {
        hide();
        return;
    }
    // A progress bar holds ints; the share is what it shows.
    bar_->setRange(0, 1000);
    // In thousandths: 120 of 500 words gives 240, and 600 of 500 gives 1200, held at 1000. The
    // clamp comes before the cast, so the value fits an int.
    bar_->setValue(int(std::clamp<qint64>(words * 1000 / goal, 0, 1000)));
    label_->setText(name + QLatin1Char(' ') + goal_text(words, goal));
    show();
}

} // namespace tavrin

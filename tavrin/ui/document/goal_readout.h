#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace tavrin {

class DocumentReadouts;

// The thin bar of a writing goal in a document's row of read-outs, with its
// count against the goal ("Objetivo 120 / 500"); hidden while no goal is
// set.
class GoalReadout : public QWidget {
    Q_OBJECT

public:
    explicit GoalReadout(QWidget* parent = nullptr);

    // The one in the row, made and added the first time it is asked for.
    static GoalReadout* of(DocumentReadouts& row);

    // name: what the goal is ("Objetivo", "Hoy"); a goal of 0 hides the bar.
    void show_goal(const QString& name, qint64 words, qint64 goal);

    QLabel* label() const { return label_; }
    QProgressBar* bar() const { return bar_; }

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

} // namespace tavrin

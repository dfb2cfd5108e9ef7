#pragma once

#include "services/prose_statistics.h"

#include <QDockWidget>

#include <optional>

class QCloseEvent;
class QFormLayout;
class QGroupBox;
class QLabel;
class QSpinBox;

namespace tavrin {

// The figures of the document in front, of its selection and of the
// session, and the writing goals, as a dock of the main window. Shows what
// it is given; the goals the user sets come out as signals.
class StatisticsPanel : public QDockWidget {
    Q_OBJECT

public:
    explicit StatisticsPanel(QWidget* parent = nullptr);

    // No document in front: the figures are emptied.
    void show_no_document();
    void show_document(const ProseCounts& counts, ProseLanguage language, int reading_wpm);
    // No selection hides its figures.
    void show_selection(const std::optional<ProseCounts>& counts, ProseLanguage language,
                        int reading_wpm);
    void show_session(qint64 net_words, qint64 typing_ms, double words_per_minute);
    // The goal of the document in front (absent with none in front) and the
    // day's, with the words counted against each.
    void show_goals(std::optional<qint64> document_goal, qint64 document_words, qint64 daily_goal,
                    qint64 daily_words);

    // The value shown on a row, by its name: "document_words",
    // "selection_sentences", "session_words", "daily_progress"...
    QString value(const QString& row) const;
    QSpinBox* document_goal_box() const { return document_goal_; }
    QSpinBox* daily_goal_box() const { return daily_goal_; }
    QGroupBox* selection_box() const { return selection_box_; }

Q_SIGNALS:
    void document_goal_set(qint64 words);
    void daily_goal_set(qint64 words);
    // The user closed the panel with its own button.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QGroupBox* make_counts_box(const QString& title, const QString& prefix);
    QGroupBox* make_session_box();
    QGroupBox* make_goals_box();
    QLabel* add_row(QFormLayout& form, const QString& label, const QString& name);
    void fill_counts(const QString& prefix, const ProseCounts& counts, ProseLanguage language,
                     int reading_wpm);

    QGroupBox* selection_box_ = nullptr;
    QSpinBox* document_goal_ = nullptr;
    QSpinBox* daily_goal_ = nullptr;
};

} // namespace tavrin

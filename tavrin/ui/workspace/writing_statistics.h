#pragma once

#include "services/prose_statistics.h"
#include "services/statistics_settings.h"
#include "services/writing_goals.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QTimer;

namespace tavrin {

class EditorSubWindow;
class LatestJob;
class StatisticsPanel;

// The statistics of the document in front and of the session, and the
// writing goals: follows the document area's front document, counts its
// prose off the window's thread after a pause in typing, keeps the session's
// and the day's tally, and feeds the panel and the document's goal bar.
class WritingStatistics : public QObject {
    Q_OBJECT

public:
    // How long typing pauses before the document is counted again.
    static constexpr int pause_ms = 400;

    // The panel becomes a dock of the window; notify puts a quiet message in
    // the window's status bar.
    WritingStatistics(QMainWindow& window, QMdiArea& area,
                      std::function<void(const QString&)> notify);
    ~WritingStatistics() override;

    // "Ver → Estadísticas": shows and hides the panel, remembered.
    QAction* toggle_action() const;
    StatisticsPanel* panel() const { return panel_; }
    const WritingSession& session() const { return session_; }

private:
    void follow(QMdiSubWindow* sub);
    void on_edit();
    void count_document();
    void count_selection();
    void take_document_counts(const QString& document, const ProseCounts& counts,
                              ProseLanguage language);
    void set_document_goal(qint64 words);
    void set_daily_goal(qint64 words);
    void show_goals();

    std::function<void(const QString&)> notify_;
    QMdiArea* area_ = nullptr;
    StatisticsSettings settings_;
    StatisticsPanel* panel_ = nullptr;
    QAction* toggle_ = nullptr;
    QPointer<EditorSubWindow> current_;
    QString current_path_;
    QMetaObject::Connection edits_;
    QMetaObject::Connection selection_;
    QTimer* pause_ = nullptr;
    QTimer* selection_pause_ = nullptr;
    std::unique_ptr<LatestJob> document_job_;
    std::unique_ptr<LatestJob> selection_job_;
    // The count of a document left with edits not yet counted.
    std::unique_ptr<LatestJob> leaving_job_;
    WritingSession session_;
    QElapsedTimer clock_;
    // The prose words of the document in front at its last count; -1 before.
    qint64 document_words_ = -1;
    ProseLanguage language_ = ProseLanguage::spanish;
};

} // namespace tavrin

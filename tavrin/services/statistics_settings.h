#pragma once

#include "services/writing_goals.h"

#include <QSettings>
#include <QString>
#include <QStringList>

namespace tavrin {

// The stored settings of the statistics panel and the writing goals, over
// the application's settings store: each load reads the store.
class StatisticsSettings {
public:
    StatisticsSettings() = default;

    // Words a minute for the reading time (`stats/reading_wpm`, 200 when
    // unset or not a positive number).
    int reading_wpm() const;
    void set_reading_wpm(int words_per_minute);

    bool panel_visible() const;
    void set_panel_visible(bool visible);

    // The words a day to write (`stats/daily_goal`); 0 is none.
    qint64 daily_goal() const;
    void set_daily_goal(qint64 words);
    DailyWords daily_words() const;
    void set_daily_words(const DailyWords& words);

    // The goal of one document, kept under the document's key; 0 is none.
    qint64 document_goal(const QString& file_path) const;
    void set_document_goal(const QString& file_path, qint64 words);

    // The spelling languages in their order (`editor/spell_languages`).
    QStringList spell_languages() const;

private:
    QSettings store_;
};

// The key of a document's goal: the SHA-1 of its resolved path, as its
// autosave copy is named, so two paths to one file share one goal.
QString document_goal_key(const QString& file_path);

} // namespace tavrin

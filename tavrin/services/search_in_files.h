#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace tavrin {

// One match of a search in files. Line and column are 1-based; the column and
// the length count UTF-16 code units, the editor's document positions, and
// lines end where the editor's text blocks end, so that a match selected in
// the editor lands exactly on the text found.
class SearchMatch {
public:
    SearchMatch() = default;
    SearchMatch(QString file_path, int line, int col, int length, QString line_text);

    const QString& file_path() const { return file_path_; }
    int line() const { return line_; }
    int col() const { return col_; }
    int length() const { return length_; }
    // The whole line, without its line break.
    const QString& line_text() const { return line_text_; }

    friend bool operator==(const SearchMatch&, const SearchMatch&) = default;

private:
    QString file_path_;
    int line_ = 0;
    int col_ = 0;
    int length_ = 0;
    QString line_text_;
};

// The expression that finds the needle literally: every character stands for
// itself. Whole words require a change between word characters (letters and
// digits of any script, the underscore) and others at both ends of the match,
// so an edge character that is not a word character needs a word character
// beside it. Without case sensitivity each character also matches its other
// Unicode case forms.
QRegularExpression make_pattern(const QString& needle, bool case_sensitive, bool whole_words);

// Whether the character ends a line in the editor's text: "\n" (what "\r\n"
// and "\r" became on reading), U+2029 and the two frame marks U+FDD0 and
// U+FDD1. U+2028 and the other rarer separators stay inside their line.
bool is_line_break(QChar c);

// Every match of the pattern in the text of one file, left to right and not
// overlapping, each within one line.
QList<SearchMatch> find_matches(const QString& file_path, const QString& text,
                                const QRegularExpression& pattern);

struct Replaced {
    QString text;
    int count = 0;
};

// Replaces every match in the whole text by the replacement, taken literally:
// a backslash or a dollar sign is just that character.
Replaced replace_matches(const QString& text, const QRegularExpression& pattern,
                         const QString& replacement);

// The files that both jobs go through: the workspace's Markdown files.
QStringList iter_markdown_files(const QString& root_dir);

// Files larger than this are skipped by both jobs without being read: read
// whole, a huge file would take all the memory there is.
constexpr qint64 max_searched_file_size = qint64(256) * 1024 * 1024;

// Test seam: both workers call it on their own thread with each file's path
// as they begin the file, after its progress report and before reading it.
void set_file_hook_for_testing(std::function<void(const QString& path)> hook);

// Searches every Markdown file below root_dir on the thread it was moved to.
// Reports once per file, never once per match. A file whose canonical path is
// a key of open_texts is searched in that text (its editor's) instead of on
// disk. A file that cannot be read is skipped; one whose name is not UTF-8 is
// reported as skipped, since the user cannot tell it from a file without
// matches otherwise.
//
// Threads: everything but the cancel flag is set before the job's thread
// starts and read only by run(). The flag is the one value both threads
// touch: cancel() writes it from the user-interface thread and run() reads it
// once before each file, so it is atomic.
class SearchWorker : public QObject {
    Q_OBJECT

public:
    SearchWorker(QString root_dir, QString needle, bool case_sensitive, bool whole_words,
                 QHash<QString, QString> open_texts = {});

    void run();
    // Safe from any thread; the file in hand is still finished and reported.
    void cancel();

Q_SIGNALS:
    // One emission per file with at least one match.
    void file_matches(const QString& full_path, const QString& relative_path,
                      const QList<tavrin::SearchMatch>& matches);
    // One emission per file, before it is read.
    void progress(int done, int total);
    // A file that was not searched, and why.
    void file_skipped(const QString& relative_path, const QString& reason);
    // Exactly one emission, at the end of run().
    void finished(int total_matches);

private:
    const QString root_dir_;
    const QString needle_;
    const bool case_sensitive_;
    const bool whole_words_;
    const QHash<QString, QString> open_texts_;
    std::atomic_bool cancelled_{false};
};

// Replaces the needle in every Markdown file below root_dir on the thread it
// was moved to. A file is rewritten atomically and only if it is still as it
// was read, checked right before the new contents replace it; a file that
// cannot be read as UTF-8 or cannot be written is left exactly as it was.
// Files whose canonical paths are in open_paths (documents with unsaved edits
// in an editor) are not touched: the job reports reaching them, in their
// turn, and the editor's text is changed instead. Threads as for
// SearchWorker.
class ReplaceWorker : public QObject {
    Q_OBJECT

public:
    ReplaceWorker(QString root_dir, QString needle, QString replacement, bool case_sensitive,
                  bool whole_words, QSet<QString> open_paths = {});

    void run();
    // Safe from any thread; the file in hand is still finished.
    void cancel();

    // Test seam: called on the worker's thread with a file's path after its
    // new text is made and before the file is checked again and written.
    void set_before_write_for_testing(std::function<void(const QString& path)> hook);

Q_SIGNALS:
    void progress(int done, int total);
    // A file of open_paths, by its canonical path, in its turn.
    void open_document_reached(const QString& path);
    // A file with matches that was left as it was: it could not be written,
    // or another program changed it meanwhile; or a file whose name is not
    // UTF-8, which cannot be read.
    void file_not_written(const QString& relative_path, const QString& reason);
    // Exactly one emission, at the end of run(); the files of open_paths are
    // not counted.
    void finished(int total_replacements, int changed_files);

private:
    const QString root_dir_;
    const QString needle_;
    const QString replacement_;
    const bool case_sensitive_;
    const bool whole_words_;
    const QSet<QString> open_paths_;
    std::function<void(const QString&)> before_write_;
    std::atomic_bool cancelled_{false};
};

} // namespace tavrin

Q_DECLARE_METATYPE(tavrin::SearchMatch)

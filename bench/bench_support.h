#pragma once

#include "ui/dialogs.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QElapsedTimer;
class QTemporaryDir;

namespace tavrin::bench {

// Puts HOME, the settings store, the data folder and the cache inside folder,
// so that a benchmark never reads or writes the user's own, and runs
// offscreen unless a platform is named. Call before the QApplication exists.
void use_private_folders(const QTemporaryDir& folder);

// Qt WebEngine will not start its sandbox as root. Call before the module
// loads.
void allow_webengine_as_root();

// Names the application as the program does, so that the settings store and
// the data folder are the program's.
void name_application();

// The processor time this thread has used, in milliseconds.
double thread_cpu_ms();

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// Serves the event loop until clock reaches due_ms; the longest processor
// time one turn of the loop took meanwhile, in milliseconds.
double run_until(const QElapsedTimer& clock, qint64 due_ms);

// The Markdown files under /usr/share/doc, compressed ones unpacked, in the
// order of their paths, each followed by a blank line, while the whole stays
// under max_bytes; only files the editor opens (UTF-8 without NULs) count.
QByteArray system_documentation(qsizetype max_bytes);

// Runs the benchmarks registered in this program with the command line's
// options; the result is the exit status.
int run_benchmarks(int& argc, char** argv);

// Answers an export's file dialog with a fixed path and closes the
// post-export prompt, noting what the export reported; installed as the
// dialogs while it lives.
class AnswerExport final : public tavrin::DialogProvider {
public:
    explicit AnswerExport(QString output);
    ~AnswerExport() override;
    AnswerExport(const AnswerExport&) = delete;
    AnswerExport& operator=(const AnswerExport&) = delete;

    QMessageBox::StandardButton message(QWidget*, const tavrin::MessageRequest& request) override;
    QString file_name(QWidget*, const tavrin::FileDialogRequest&) override { return output_; }
    std::optional<QString> text_input(QWidget*, const tavrin::TextInputRequest&) override {
        return std::nullopt;
    }
    std::optional<int> int_input(QWidget*, const tavrin::IntInputRequest&) override {
        return std::nullopt;
    }
    std::optional<QFont> font(QWidget*, const tavrin::FontRequest&) override {
        return std::nullopt;
    }
    int exec(QDialog& dialog) override;

    bool reported() const { return prompts > 0 || !information.isEmpty() || !failure.isEmpty(); }

    QString failure;     // the text of a warning or error box
    QString information; // the text of an information box
    int prompts = 0;     // post-export prompts closed

private:
    const QString output_;
    DialogProvider* previous_ = nullptr;
};

} // namespace tavrin::bench

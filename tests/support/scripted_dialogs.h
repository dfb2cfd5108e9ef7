#pragma once

#include "ui/dialogs.h"

#include <QList>

#include <deque>
#include <functional>
#include <variant>

namespace tavrin::testing {

// Answers the program's dialogs from a script, in order, and records what was
// asked. Installed while it lives. A dialog beyond the script, or of another
// kind than the next answer, fails the test; so does an answer left unused.
class ScriptedDialogs final : public DialogProvider {
public:
    struct Asked {
        // information, warning, critical, question, about, file, text, int, font, dialog
        QString kind;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QFont font; // the initial font of a font dialog
        int value = 0, minimum = 0, maximum = 0; // of an integer dialog
        QString initial = {};                    // of a text dialog: the text it starts with
        qsizetype selected = -1;                 // and how much of it starts selected (-1: all)
        // of a message box: the button that Enter presses
        QMessageBox::StandardButton default_button = QMessageBox::NoButton;
        // of a message box: the buttons that carry labels of their own
        QMap<QMessageBox::StandardButton, QString> button_texts = {};
        // of a message box: its second line
        QString informative_text = {};
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    ScriptedDialogs& answer(QMessageBox::StandardButton button);
    // Answers the next message box with what run returns. Run is called
    // while the box stands open and may let events in, as a real box's own
    // event loop does.
    ScriptedDialogs& answer_while_open(std::function<QMessageBox::StandardButton()> run);
    ScriptedDialogs& answer_file(const QString& path);
    ScriptedDialogs& answer_text(std::optional<QString> text);
    ScriptedDialogs& answer_int(std::optional<int> value);
    ScriptedDialogs& answer_font(std::optional<QFont> font);
    ScriptedDialogs& answer_dialog(std::function<int(QDialog&)> run);

    const QList<Asked>& asked() const { return asked_; }

    QMessageBox::StandardButton message(QWidget* parent, const MessageRequest& request) override;
    QString file_name(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> text_input(QWidget* parent, const TextInputRequest& request) override;
    std::optional<int> int_input(QWidget* parent, const IntInputRequest& request) override;
    std::optional<QFont> font(QWidget* parent, const FontRequest& request) override;
    int exec(QDialog& dialog) override;

private:
    using Answer =
        std::variant<QMessageBox::StandardButton, QString, std::optional<QString>,
                     std::optional<int>, std::optional<QFont>, std::function<int(QDialog&)>,
                     std::function<QMessageBox::StandardButton()>>;

    template <typename T>
    const T* next(const Asked& asked);

    std::deque<Answer> answers_;
    QList<Asked> asked_;
    Answer current_;
    DialogProvider* previous_;
};

// Runs a dialog by clicking its button with this text, and fails the running
// test when it has none.
std::function<int(QDialog&)> press(const QString& button_text);

} // namespace tavrin::testing

#pragma once

#include <QFont>
#include <QMap>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QUrl;
class QWidget;

namespace tavrin {

enum class MessageKind { information, warning, critical, question, about };

struct MessageRequest {
    const MessageKind kind;
    const QString title;
    const QString text;
    const QMessageBox::StandardButtons buttons;
    const QMessageBox::StandardButton default_button;
    // Labels of their own for some of the buttons, where the standard one
    // would not say what the button does.
    const QMap<QMessageBox::StandardButton, QString> button_texts = {};
    // A second, smaller line under the text; none when empty.
    const QString informative_text = {};
};

enum class FileDialogMode { open_file, save_file, existing_directory };

struct FileDialogRequest {
    const FileDialogMode mode;
    const QString caption;
    const QString directory;
    const QString filter;
};

struct TextInputRequest {
    const QString title;
    const QString label;
    const QString text;
    // How many leading characters of text start selected; all of them when
    // negative.
    const qsizetype selected = -1;
};

struct IntInputRequest {
    const QString title;
    const QString label;
    const int value;
    const int minimum;
    const int maximum;
    const int step;
};

struct FontRequest {
    const QFont initial;
    const QString title;
};

// Every modal question, notice, file, text and font dialog goes through one
// provider, so that tests script the answers instead of blocking on a window.
class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    virtual QMessageBox::StandardButton message(QWidget* parent, const MessageRequest& request) = 0;
    // An empty text when the user cancels.
    virtual QString file_name(QWidget* parent, const FileDialogRequest& request) = 0;
    // Absent when the user cancels.
    virtual std::optional<QString> text_input(QWidget* parent, const TextInputRequest& request) = 0;
    // Absent when the user cancels.
    virtual std::optional<int> int_input(QWidget* parent, const IntInputRequest& request) = 0;
    virtual std::optional<QFont> font(QWidget* parent, const FontRequest& request) = 0;
    // Runs one of the program's own dialogs modally and returns its result.
    virtual int exec(QDialog& dialog) = 0;
};

// The provider in use: the real dialogs unless another was installed.
DialogProvider& dialogs();
// Installs a provider (not owned); nullptr restores the real dialogs.
// Returns the one installed before.
DialogProvider* set_dialogs(DialogProvider* provider);

// The program's message boxes, all titled "Tavrin".
void show_information(QWidget* parent, const QString& text);
void show_warning(QWidget* parent, const QString& text);
void show_critical(QWidget* parent, const QString& text);
QMessageBox::StandardButton
ask_question(QWidget* parent, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton default_button = QMessageBox::NoButton,
             const QMap<QMessageBox::StandardButton, QString>& button_texts = {});

// Opens a URL (a folder, an exported file) with the desktop's default
// handler; the result is not looked at. Tests replace the opener.
void open_url(const QUrl& url);
void set_url_opener_for_testing(std::function<void(const QUrl&)> opener);

} // namespace tavrin

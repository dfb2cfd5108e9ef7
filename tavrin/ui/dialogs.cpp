/*
 * Sends modal dialogs through one replaceable provider, which by default turns each request into a
 * stock Qt dialog. The message helpers build a request and pass it to whichever provider is
 * current at that moment. URLs take a separate path, with an opener of their own that can be
 * replaced. Both hooks are plain shared state without locking, so they belong to the GUI thread.
 */
#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

namespace tavrin {

namespace {

const QString app_title = QStringLiteral("Tavrin");

class QtDialogs final : public DialogProvider {
public:
    QMessageBox::StandardButton message(QWidget* parent, const MessageRequest& request) override {
        // Qt's about box takes only a title and a text, so the buttons, labels and informative
        // text of such a request have no effect, and the answer is Ok however it was closed.
        if (request.kind == MessageKind::about) {
            QMessageBox::about(parent, request.title, request.text);
            return QMessageBox::Ok;
        }
        QMessageBox box(icon_for(request.kind), request.title, request.text, request.buttons,
                        parent);
        // With NoButton the choice of default is left to Qt.
        if (request.default_button != QMessageBox::NoButton) {
            box.setDefaultButton(request.default_button);
        }
        if (!request.informative_text.isEmpty()) {
            box.setInformativeText(request.informative_text);
        }
        for (auto label = request.button_texts.cbegin(); label != request.button_texts.cend();
             ++label) {
            // button() gives null for a button the box does not have, so a label for one not in
            // request.buttons is skipped.
            if (QAbstractButton* button = box.button(label.key())) {
                button->setText(label.value());
            }
        }
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }

    QString file_name(QWidget* parent, const FileDialogRequest& request) override {
        switch (request.mode) {
        case FileDialogMode::open_file:
            return QFileDialog::getOpenFileName(parent, request.caption, request.directory,
                                                request.filter);
        case FileDialogMode::save_file:
            return QFileDialog::getSaveFileName(parent, request.caption, request.directory,
                                                request.filter);
        case FileDialogMode::existing_directory:
            return QFileDialog::getExistingDirectory(parent, request.caption, request.directory);
        }
        // Reached only by a value outside the enumerators; the caller sees the same empty text as
        // after a cancel.
        return {};
    }

    std::optional<QString> text_input(QWidget* parent, const TextInputRequest& request) override {
        // The static helper offers no way to set a selection, so it serves only the select-all
        // case. Otherwise a dialog is built by hand: with the text "notes.md" and selected 5, just
        // "notes" starts selected.
        if (request.selected < 0) {
            bool ok = false;
            const QString text = QInputDialog::getText(parent, request.title, request.label,
                                                       QLineEdit::Normal, request.text, &ok);
            // An accepted empty text is a present value, distinct from a cancel.
            return ok ? std::optional<QString>(text) : std::nullopt;
        }
        QInputDialog dialog(parent);
        dialog.setWindowTitle(request.title);
        dialog.setLabelText(request.label);
        dialog.setTextValue(request.text);
        // The dialog selects its whole text as it shows: the selection asked
        // for is made once the dialog stands.
        QTimer::singleShot(0, &dialog, [&dialog, selected = request.selected] {
            // Runs inside the event loop of exec below, while the captured dialog is still alive;
            // as the timer's context, the dialog also cancels the call if it goes first.
            if (auto* edit = dialog.findChild<QLineEdit*>()) {
                edit->setSelection(0, static_cast<int>(selected));
            }
        });
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialog.textValue();
    }

    std::optional<int> int_input(QWidget* parent, const IntInputRequest& request) override {
        bool ok = false;
        const int value = QInputDialog::getInt(parent, request.title, request.label, request.value,
                                               request.minimum, request.maximum, request.step, &ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }

    std::optional<QFont> font(QWidget* parent, const FontRequest& request) override {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, request.initial, parent, request.title);
        // On cancel getFont returns the initial font, so only ok tells a cancel from choosing the
        // same font again.
        return ok ? std::optional<QFont>(chosen) : std::nullopt;
    }

    int exec(QDialog& dialog) override { return dialog.exec(); }

private:
    static QMessageBox::Icon icon_for(MessageKind kind) {
        switch (kind) {
        case MessageKind::information:
            return QMessageBox::Information;
        case MessageKind::warning:
            return QMessageBox::Warning;
        case MessageKind::critical:
            return QMessageBox::Critical;
        case MessageKind::question:
            return QMessageBox::Question;
        // message() answers this kind before it asks for an icon.
        case MessageKind::about:
            break;
        }
        return QMessageBox::NoIcon;
    }
};

std::function<void(const QUrl&)>& url_opener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}

QtDialogs real_dialogs;
// Never null: set_dialogs puts the real dialogs in place of a null pointer, so dialogs() can
// dereference it unchecked.
DialogProvider* current = &real_dialogs;

QMessageBox::StandardButton notify(QWidget* parent, MessageKind kind, const QString& text) {
    return dialogs().message(parent, {kind, app_title, text, QMessageBox::Ok, QMessageBox::Ok});
}

} // namespace

DialogProvider& dialogs() {
    return *current;
}

// Handing the returned pointer back later undoes the installation, so replacements can nest. An
// installed provider must outlive its time as the current one.
DialogProvider* set_dialogs(DialogProvider* provider) {
    DialogProvider* previous = current;
    current = provider != nullptr ? provider : &real_dialogs;
    return previous;
}

void show_information(QWidget* parent, const QString& text) {
    notify(parent, MessageKind::information, text);
}

void show_warning(QWidget* parent, const QString& text) {
    notify(parent, MessageKind::warning, text);
}

void show_critical(QWidget* parent, const QString& text) {
    notify(parent, MessageKind::critical, text);
}

QMessageBox::StandardButton
ask_question(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton default_button,
             const QMap<QMessageBox::StandardButton, QString>& button_texts) {
    return dialogs().message(
        parent, {MessageKind::question, app_title, text, buttons, default_button, button_texts});
}

// An empty opener means the desktop's handler, so setting an empty function restores the normal
// behaviour.
void open_url(const QUrl& url) {
    if (url_opener()) {
        url_opener()(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

void set_url_opener_for_testing(std::function<void(const QUrl&)> opener) {
    url_opener() = std::move(opener);
}

} // namespace tavrin

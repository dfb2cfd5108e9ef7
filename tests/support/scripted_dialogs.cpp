/*
 * Stands in for the program's dialogs during a test. Constructing a ScriptedDialogs installs it;
 * the answer functions append to a queue, and each dialog the program asks for reaches an override
 * that describes it in an Asked and takes the front of the queue through next(). The type held
 * there must fit the dialog, or next() fails the test and the override returns a refusal, such as
 * Cancel or an empty value. An answer must be queued before its dialog is asked for.
 */
#include "scripted_dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTest>

namespace tavrin::testing {

namespace {

QString kind_name(MessageKind kind) {
    switch (kind) {
    case MessageKind::information:
        return QStringLiteral("information");
    case MessageKind::warning:
        return QStringLiteral("warning");
    case MessageKind::critical:
        return QStringLiteral("critical");
    case MessageKind::question:
        return QStringLiteral("question");
    case MessageKind::about:
        return QStringLiteral("about");
    }
    return {};
}

} // namespace

// What set_dialogs returns is kept and put back by the destructor, so instances whose lives
// overlap must end in the reverse order of their making.
ScriptedDialogs::ScriptedDialogs() : previous_(set_dialogs(this)) {}

ScriptedDialogs::~ScriptedDialogs() {
    set_dialogs(previous_);
    if (!answers_.empty()) {
        QTest::qFail(qPrintable(QStringLiteral("%1 scripted dialog answer(s) were never asked for")
                                    .arg(answers_.size())),
                     __FILE__, __LINE__);
    }
}

ScriptedDialogs& ScriptedDialogs::answer(QMessageBox::StandardButton button) {
    answers_.emplace_back(button);
    return *this;
}

ScriptedDialogs&
ScriptedDialogs::answer_while_open(std::function<QMessageBox::StandardButton()> run) {
    answers_.emplace_back(std::move(run));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answer_file(const QString& path) {
    // Stored as a plain QString, while answer_text stores an optional one: the type alone keeps a
    // file answer from being taken by a text dialog.
    answers_.emplace_back(path);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answer_text(std::optional<QString> text) {
    answers_.emplace_back(std::move(text));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answer_int(std::optional<int> value) {
    answers_.emplace_back(value);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answer_font(std::optional<QFont> font) {
    answers_.emplace_back(std::move(font));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answer_dialog(std::function<int(QDialog&)> run) {
    answers_.emplace_back(std::move(run));
    return *this;
}

std::function<int(QDialog&)> press(const QString& button_text) {
    // The text is captured by copy because the lambda runs later, from exec(). The match is exact,
    // so a mnemonic's "&" must be part of it. The result is read right after the click, so the
    // button's handlers must have set it by then.
    return [button_text](QDialog& dialog) {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (button->text() == button_text) {
                button->click();
                return dialog.result();
            }
        }
        QTest::qFail(qPrintable(QStringLiteral("no button ") + button_text), __FILE__, __LINE__);
        return 0;
    };
}

// Records the question before checking it, so asked() also holds dialogs that failed the test. The
// pointer leads into current_ and holds good only until the next call that succeeds, which
// overwrites it.
template <typename T>
const T* ScriptedDialogs::next(const Asked& asked) {
    asked_.append(asked);
    if (answers_.empty() || !std::holds_alternative<T>(answers_.front())) {
        QTest::qFail(qPrintable(QStringLiteral("unscripted %1 dialog \"%2\": %3")
                                    .arg(asked.kind, asked.title, asked.text)),
                     __FILE__, __LINE__);
        return nullptr;
    }
    // Moved out before the pop, which destroys the front element.
    current_ = std::move(answers_.front());
    answers_.pop_front();
    return &std::get<T>(current_);
}

QMessageBox::StandardButton ScriptedDialogs::message(QWidget*, const MessageRequest& request) {
    Asked asked{kind_name(request.kind), request.title, request.text, request.buttons, {}};
    asked.default_button = request.default_button;
    asked.button_texts = request.button_texts;
    asked.informative_text = request.informative_text;
    using Run = std::function<QMessageBox::StandardButton()>;
    // Message boxes take two types of answer, while next() accepts one and fails the test on any
    // other. So the front is looked at first, and everything but a callable goes on to the button
    // case below.
    if (!answers_.empty() && std::holds_alternative<Run>(answers_.front())) {
        // A copy: a box asked while this one stands open takes the place of
        // the current answer.
        const Run run = *next<Run>(asked);
        return run();
    }
    const auto* button = next<QMessageBox::StandardButton>(asked);
    return button ? *button : QMessageBox::Cancel;
}

QString ScriptedDialogs::file_name(QWidget*, const FileDialogRequest& request) {
    const auto* path = next<QString>(
        {QStringLiteral("file"), request.caption, request.directory, {}, {}});
    return path ? *path : QString();
}

std::optional<QString> ScriptedDialogs::text_input(QWidget*, const TextInputRequest& request) {
    Asked asked{QStringLiteral("text"), request.title, request.label, {}, {}};
    asked.initial = request.text;
    asked.selected = request.selected;
    const auto* text = next<std::optional<QString>>(asked);
    // A scripted nullopt and a missing answer look alike to the program, as a cancelled dialog;
    // the missing one has already failed the test in next().
    return text ? *text : std::nullopt;
}

std::optional<int> ScriptedDialogs::int_input(QWidget*, const IntInputRequest& request) {
    Asked asked{QStringLiteral("int"), request.title, request.label, {}, {}};
    asked.value = request.value;
    asked.minimum = request.minimum;
    asked.maximum = request.maximum;
    const auto* value = next<std::optional<int>>(asked);
    return value ? *value : std::nullopt;
}

std::optional<QFont> ScriptedDialogs::font(QWidget*, const FontRequest& request) {
    const auto* font =
        next<std::optional<QFont>>({QStringLiteral("font"), request.title, {}, {}, request.initial});
    return font ? *font : std::nullopt;
}

int ScriptedDialogs::exec(QDialog& dialog) {
    // The dialog is not shown from here: run gets it as the program built it, and what run returns
    // is the result the program sees.
    const auto* run = next<std::function<int(QDialog&)>>(
        {QStringLiteral("dialog"), dialog.windowTitle(), {}, {}, {}});
    if (run == nullptr) {
        return QDialog::Rejected;
    }
    // A copy: a box the dialog asks while it runs takes the place of the
    // current answer.
    const std::function<int(QDialog&)> copy = *run;
    return copy(dialog);
}

} // namespace tavrin::testing

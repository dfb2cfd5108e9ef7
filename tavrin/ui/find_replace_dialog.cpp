#include "ui/find_replace_dialog.h"

#include "services/window_placement.h"
#include "ui/dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tavrin {

FindReplaceDialog::FindReplaceDialog(QWidget* parent, QTextEdit* editor)
    : QDialog(parent)
    , editor_(editor) {
    setWindowTitle(QStringLiteral("Buscar y reemplazar"));
    setModal(false);

    // Created in tab order: each widget joins the focus chain as it is made.
    find_field_ = new QLineEdit(this);
    replace_field_ = new QLineEdit(this);
    case_box_ = new QCheckBox(QStringLiteral("Distinguir mayúsculas"), this);
    whole_words_box_ = new QCheckBox(QStringLiteral("Palabras completas"), this);
    // None is made the default: as the first push button, "Buscar siguiente"
    // becomes it when the dialog is shown, so Enter in a field finds.
    auto* find_button = new QPushButton(QStringLiteral("Buscar siguiente"), this);
    auto* replace_button = new QPushButton(QStringLiteral("Reemplazar"), this);
    auto* replace_all_button = new QPushButton(QStringLiteral("Reemplazar todo"), this);
    auto* close_button = new QPushButton(QStringLiteral("Cerrar"), this);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Buscar"), find_field_);
    fields->addRow(QStringLiteral("Reemplazar"), replace_field_);

    auto* checks = new QHBoxLayout;
    checks->addWidget(case_box_);
    checks->addWidget(whole_words_box_);
    checks->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(find_button);
    buttons->addWidget(replace_button);
    buttons->addWidget(replace_all_button);
    buttons->addWidget(close_button);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(checks);
    layout->addLayout(buttons);

    connect(find_button, &QPushButton::clicked, this, [this] { find_next(); });
    connect(replace_button, &QPushButton::clicked, this, &FindReplaceDialog::replace_one);
    connect(replace_all_button, &QPushButton::clicked, this, &FindReplaceDialog::replace_all);
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
}

FindOptions FindReplaceDialog::options() const {
    return {case_box_->isChecked(), whole_words_box_->isChecked()};
}

void FindReplaceDialog::set_find_text(const QString& text) {
    find_field_->setText(text);
    find_field_->selectAll();
}

bool FindReplaceDialog::find_next() {
    const QString needle = find_field_->text();
    if (needle.isEmpty()) {
        return false;
    }
    const QTextDocument::FindFlags flags = find_flags(options());
    // The search starts after the current selection, so repeated calls step
    // from match to match.
    if (editor_->find(needle, flags)) {
        move_aside_of_selection();
        return true;
    }
    QTextCursor cursor = editor_->textCursor();
    cursor.movePosition(QTextCursor::Start);
    editor_->setTextCursor(cursor);
    const bool found = editor_->find(needle, flags);
    if (!found) {
        show_information(this, QStringLiteral("No se encontraron coincidencias."));
        return false;
    }
    move_aside_of_selection();
    return true;
}

QRect FindReplaceDialog::selection_rect() const {
    const QTextCursor cursor = editor_->textCursor();
    QTextCursor start = cursor;
    start.setPosition(cursor.selectionStart());
    QTextCursor end = cursor;
    end.setPosition(cursor.selectionEnd());
    // A match that wraps spans the lines between its two ends.
    const QRect rect = editor_->cursorRect(start).united(editor_->cursorRect(end));
    return {editor_->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
}

void FindReplaceDialog::move_aside_of_selection() {
    if (!isVisible() || screen() == nullptr) {
        return;
    }
    const std::optional<QPoint> place =
        place_aside(frameGeometry(), selection_rect(), screen()->availableGeometry());
    if (place) {
        move(*place);
    }
}

void FindReplaceDialog::replace_one() {
    if (find_field_->text().isEmpty()) {
        return;
    }
    QTextCursor cursor = editor_->textCursor();
    if (cursor.hasSelection() &&
        is_find_match(cursor.selectedText(), find_field_->text(), options().case_sensitive)) {
        cursor.insertText(replace_field_->text());
        editor_->setTextCursor(cursor);
    }
    find_next();
}

void FindReplaceDialog::replace_all() {
    const QString needle = find_field_->text();
    if (needle.isEmpty()) {
        return;
    }
    const QString replacement = replace_field_->text();
    const QTextDocument::FindFlags flags = find_flags(options());

    // The document is searched and changed through a cursor of its own, and
    // the editor's cursor is set once at the end: setting it at every match
    // would make the editor lay out and scroll to each one, seconds on a
    // large document.
    QTextDocument* document = editor_->document();
    QTextCursor block(document);
    // Every change up to endEditBlock is one undo step.
    block.beginEditBlock();
    QTextCursor at(document);
    int count = 0;
    // Each search starts after the text just inserted, so a replacement is
    // never searched again and the loop ends even when it holds the find text.
    for (QTextCursor match = document->find(needle, at, flags); !match.isNull();
         match = document->find(needle, at, flags)) {
        match.insertText(replacement);
        at = match;
        ++count;
    }
    block.endEditBlock();
    editor_->setTextCursor(at);
    show_information(this, QStringLiteral("Reemplazos realizados: %1").arg(count));
}

} // namespace tavrin

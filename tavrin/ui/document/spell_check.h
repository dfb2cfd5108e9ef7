#pragma once

#include "ui/markdown_highlighter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QAction;
class QMenu;
class QPoint;
class QTextBlock;
class QTextEdit;
class QTimer;
class QToolBar;

namespace tavrin {

class SpellLibrary;

// Spelling checked as the writer types: misspelt words of the prose get a
// wavy underline laid over the editor's colouring, and the editor's context
// menu offers suggestions, "Añadir al diccionario" and "Ignorar".
//
// Typing never waits for it: a line is checked when it is highlighted within
// the part of the document on screen, and the rest of a long document as it
// scrolls into view; each word's verdict is remembered by the library. The
// word at the cursor is not judged while it is being typed, only once the
// cursor leaves it.
class SpellCheck : public QObject {
    Q_OBJECT

public:
    SpellCheck(QTextEdit* editor, SpellLibrary& library, QObject* parent = nullptr);

    // Lays the marks over this highlighter's colouring: again for each
    // document the editor takes with a highlighter of its own.
    void attach(MarkdownHighlighter* highlighter);
    // The toggle "Revisar ortografía" (F7) at the end of the toolbar:
    // disabled, saying which package to install, without a dictionary.
    QAction* add_toggle(QToolBar* toolbar);
    // Follows the stored settings: on or off, and the languages.
    void apply_settings();
    void set_enabled(bool enabled);
    bool enabled() const { return enabled_; }
    // Marks the lines on screen anew, after their colours changed.
    void refresh();

    // The editor's context menu for a click at `pos` in its viewport: for a
    // misspelt word, its suggestions, "Añadir al diccionario" and "Ignorar"
    // before the editor's usual entries. The caller owns the menu.
    QMenu* context_menu(const QPoint& pos);

    struct Word {
        int position; // in the document
        QString text;
    };
    // The misspelt word at a position of the document, if any.
    std::optional<Word> misspelt_word_at(int position) const;

protected:
    // The editor's viewport: a new size shows other lines.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the marks away from every line that was checked.
    void clear_marks();
    MarkdownHighlighter::Overlay overlay(const QTextBlock& block, const QString& text,
                                         int previous);
    // Gives every line the state the overlay would have left it, or takes
    // it away, without highlighting anything: a state that differs from the
    // one Qt finds makes it highlight the next line again, to the end.
    void rewrite_states(bool with_overlay);
    void check_visible_soon();
    void check_visible();
    void recheck(const QTextBlock& block);
    void rehighlight_quietly(const QTextBlock& block);
    void cursor_moved();
    void replace(const Word& word, const QString& replacement);
    void add_to_dictionary(const QString& word);
    void show_menu(const QPoint& pos);

    QTextEdit* editor_;
    SpellLibrary& library_;
    QPointer<MarkdownHighlighter> highlighter_;
    QAction* toggle_ = nullptr;
    QTimer* visible_timer_ = nullptr;
    bool enabled_ = false;
    // True while the check itself highlights a line, which is not an edit.
    bool rechecking_ = false;
    // The part of the document on screen, as last seen; before the first
    // look, the top of the document.
    int visible_from_ = 0;
    int visible_to_ = 8000;
    // The word being typed, left unjudged: its line and where it starts.
    int typing_block_ = -1;
    int typing_start_ = -1;
};

} // namespace tavrin

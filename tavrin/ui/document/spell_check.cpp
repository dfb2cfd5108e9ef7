/*
 * Underlines misspelt words through an overlay that the highlighter calls for each line it
 * colours. Two paths lead there: an edit, which makes the highlighter run by itself, and
 * check_visible(), which rehighlights lines on screen whose stored generation is not the
 * library's. Signals that may bring unchecked lines into view start a zero timer, so a burst of
 * them ends in one look. Each block carries two things between runs: its generation as user data,
 * and the prose state packed into its user state above the fence bit. The overlay must be set and
 * the states rewritten before lines are rechecked, or the highlighting would run on down the
 * document.
 */
#include "ui/document/spell_check.h"

#include "services/spell_settings.h"
#include "services/spelling.h"
#include "services/text_file.h"
#include "ui/dialogs.h"
#include "ui/spell_library.h"

#include <QAction>
#include <QEvent>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

namespace tavrin {

namespace {

// The library's generation a line was checked in; a line without one, or
// with an older one, is checked again when it is on screen.
class CheckedLine : public QTextBlockUserData {
public:
    explicit CheckedLine(int generation) : generation(generation) {}
    int generation;
};

// Gives -1 for a line that has no CheckedLine, the same value that marks a line as unchecked.
int checked_generation(const QTextBlock& block) {
    const auto* data = dynamic_cast<const CheckedLine*>(block.userData());
    return data != nullptr ? data->generation : -1;
}

// The block is a handle, so the copy taken here still changes the document's line. A block holds a
// single user data object and owns it, which is why the new CheckedLine is not deleted here and
// why other data on the line would be replaced.
void set_checked_generation(QTextBlock block, int generation) {
    if (auto* data = dynamic_cast<CheckedLine*>(block.userData())) {
        data->generation = generation;
    } else {
        block.setUserData(new CheckedLine(generation));
    }
}

// Red enough to stand out and light enough to read on the dark theme's
// editor as on the light one's.
QTextCharFormat misspelt_format() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(QColor(0xe5, 0x4b, 0x4b));
    return format;
}

// The state the overlay carries into a line, from the one the line before
// keeps (-1: none).
ProseState state_before(int previous) {
    return previous < 0 ? ProseState{} : ProseState::unpacked(previous);
}

// The end of the word that starts at `start` in the text.
int word_end(const QString& text, int start) {
    // Takes everything from start on as prose, so the word is measured as it stands now, after
    // further typing. When no checkable word begins exactly at start, the result is start itself,
    // an empty word.
    const std::vector<TextSpan> words =
        checkable_words(text, {{start, static_cast<int>(text.size()) - start}});
    return !words.empty() && words.front().start == start ? words.front().end() : start;
}

// More lines than any screen shows: a bound on the work of one look.
constexpr int max_lines_on_screen = 400;

const QString missing_package_tip = QStringLiteral(
    "No hay ningún diccionario instalado: instale el paquete hunspell-es para revisar la "
    "ortografía.");

} // namespace

SpellCheck::SpellCheck(QTextEdit* editor, SpellLibrary& library, QObject* parent)
    : QObject(parent), editor_(editor), library_(library) {
    visible_timer_ = new QTimer(this);
    visible_timer_->setSingleShot(true);
    // A zero interval waits for the event loop, so the look comes after the signals of the current
    // event, and many starts give one timeout.
    visible_timer_->setInterval(0);
    connect(visible_timer_, &QTimer::timeout, this, &SpellCheck::check_visible);
    connect(&library_, &SpellLibrary::changed, this, &SpellCheck::check_visible_soon);
    connect(editor_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SpellCheck::check_visible_soon);
    connect(editor_, &QTextEdit::cursorPositionChanged, this, &SpellCheck::cursor_moved);
    // Resize and Show reach the viewport, not the editor, when the visible area changes;
    // eventFilter() only listens and lets the events pass.
    editor_->viewport()->installEventFilter(this);
    editor_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor_, &QWidget::customContextMenuRequested, this, &SpellCheck::show_menu);
}

bool SpellCheck::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        check_visible_soon();
    }
    return QObject::eventFilter(watched, event);
}

// Runs again for the same highlighter when checking is turned on, hence the unique connection.
// While checking is off only the pointer and the connection are set up; set_enabled() comes back
// here for the rest.
void SpellCheck::attach(MarkdownHighlighter* highlighter) {
    highlighter_ = highlighter;
    // The document's own signal: a text put in without the editor's signals
    // (a reload, a recovered copy) has lines to check all the same.
    connect(highlighter->document(), &QTextDocument::contentsChanged, this,
            &SpellCheck::check_visible_soon, Qt::UniqueConnection);
    if (enabled_) {
        highlighter_->set_overlay(
            [this](const QTextBlock& block, const QString& text, int previous) {
                return overlay(block, text, previous);
            },
            misspelt_format());
        // After the overlay is in place and before the look, so that each rechecked line finds the
        // state it would produce and the highlighting stops there.
        rewrite_states(true);
        check_visible_soon();
    }
}

QAction* SpellCheck::add_toggle(QToolBar* toolbar) {
    toggle_ = toolbar->addAction(QStringLiteral("Revisar ortografía"));
    toggle_->setCheckable(true);
    toggle_->setShortcut(QKeySequence(Qt::Key_F7));
    // Set before the connection below, so that showing the current state does not save it as a
    // choice of the user.
    toggle_->setChecked(enabled_);
    if (library_.installed().isEmpty()) {
        toggle_->setEnabled(false);
        toggle_->setToolTip(missing_package_tip);
    }
    connect(toggle_, &QAction::toggled, this, [this](bool on) {
        save_spell_enabled(on);
        set_enabled(on);
    });
    return toggle_;
}

void SpellCheck::apply_settings() {
    const SpellSettings settings = load_spell_settings(library_.installed(), QLocale::system().name());
    // Languages first, so that the first look after turning on already uses them. Without an
    // installed dictionary checking stays off whatever the stored setting says.
    library_.use_languages(settings.languages);
    set_enabled(settings.enabled && !library_.installed().isEmpty());
}

void SpellCheck::set_enabled(bool enabled) {
    if (toggle_ != nullptr && toggle_->isChecked() != enabled) {
        // Otherwise setChecked() would run the toggled handler, which saves the setting and calls
        // this method again.
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(enabled);
    }
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (highlighter_ == nullptr) {
        return;
    }
    if (enabled) {
        // enabled_ is already true here, which attach() needs to lay the overlay.
        attach(highlighter_);
        return;
    }
    // The order matters: with the overlay gone and the states stripped to the fence bit,
    // clear_marks() recolours the checked lines without underlines and without a changed state
    // spreading to the lines below.
    highlighter_->set_overlay({}, {});
    rewrite_states(false);
    clear_marks();
}

void SpellCheck::clear_marks() {
    visible_timer_->stop();
    for (QTextBlock block = editor_->document()->begin(); block.isValid();
         block = block.next()) {
        if (checked_generation(block) >= 0) {
            // Unmarked as well as recoloured, so that turning checking on again finds the line
            // unchecked.
            set_checked_generation(block, -1);
            rehighlight_quietly(block);
        }
    }
}

// Forgets the verdict of every line but recolours only those on screen; the others follow when
// they scroll into view.
void SpellCheck::refresh() {
    if (!enabled_) {
        return;
    }
    for (QTextBlock block = editor_->document()->begin(); block.isValid();
         block = block.next()) {
        set_checked_generation(block, -1);
    }
    check_visible();
}

void SpellCheck::rewrite_states(bool with_overlay) {
    ProseState state;
    bool first = true;
    for (QTextBlock block = editor_->document()->begin(); block.isValid();
         block = block.next()) {
        const int kept = block.userState();
        if (kept < 0) {
            break; // not highlighted yet: Qt highlights it, and what follows, anew
        }
        // Bit 0 belongs to the fence, the bits above hold the packed prose state. With the fence
        // bit set and a packed state of 3, the value is 1 | 6 = 7, and 7 >> 1 gives 3 back.
        const int fence = kept & 1;
        if (with_overlay) {
            // Each line starts from the state the one before it ended in, so the walk has to go
            // from the top without skipping lines.
            state = find_prose(block.text(), state, first).next;
            block.setUserState(fence | (state.packed() << 1));
        } else {
            block.setUserState(fence);
        }
        first = false;
    }
}

// The prose state is worked out for every line, even one that is not checked, because the next
// line starts from it. Spelling is judged only for a recheck or a line on screen.
MarkdownHighlighter::Overlay SpellCheck::overlay(const QTextBlock& block, const QString& text,
                                                 int previous) {
    const ProseLine line = find_prose(text, state_before(previous), block.blockNumber() == 0);
    MarkdownHighlighter::Overlay result;
    result.state = line.next.packed();
    SpellChecker* checker = library_.checker();
    const int position = block.position();
    const bool on_screen = position + block.length() >= visible_from_ && position <= visible_to_;
    if (checker == nullptr || (!rechecking_ && !on_screen)) {
        // Marked as unchecked, so that check_visible() picks the line up once it is seen or a
        // checker exists.
        set_checked_generation(block, -1);
        return result;
    }
    // An edit leaves the word at the cursor alone while it is being typed.
    int cursor = -1;
    // Without an undo step the document has had no edit to undo, as after a load, and the word at
    // the cursor is judged like the others.
    if (!rechecking_ && editor_->document()->isUndoAvailable()) {
        const int at = editor_->textCursor().position();
        if (at >= position && at < position + block.length()) {
            cursor = at - position;
            // Forgets the old word on this line; the loop below sets it again if the cursor still
            // touches one.
            if (typing_block_ == block.blockNumber()) {
                typing_block_ = -1;
            }
        }
    }
    for (const TextSpan& word : checkable_words(text, line.prose)) {
        // Both ends count: for a word at 4 of length 5, a cursor from 4 to 9 leaves it unjudged, 9
        // being right after its last letter.
        if (cursor >= word.start && cursor <= word.end()) {
            typing_block_ = block.blockNumber();
            typing_start_ = word.start;
            continue;
        }
        if (!checker->is_correct(text.mid(word.start, word.length))) {
            result.ranges.emplace_back(word.start, word.length);
        }
    }
    // The line counts as checked even with a word left out, so check_visible() will not return to
    // it; cursor_moved() has to.
    set_checked_generation(block, library_.generation());
    return result;
}

void SpellCheck::check_visible_soon() {
    if (enabled_) {
        visible_timer_->start();
    }
}

void SpellCheck::check_visible() {
    if (!enabled_ || highlighter_ == nullptr) {
        return;
    }
    const QTextBlock first = editor_->cursorForPosition(QPoint(0, 0)).block();
    const QPoint corner(editor_->viewport()->width(), editor_->viewport()->height());
    QTextBlock last = editor_->cursorForPosition(corner).block();
    // A long document is laid out in steps: below what is laid out so far,
    // Qt finds the first line, which would make the whole rest "on screen".
    if (last.position() < first.position()) {
        last = first;
    }
    // Stored even when there is no checker, since overlay() compares edited lines with this range.
    visible_from_ = first.position();
    visible_to_ = last.position() + last.length();
    if (library_.checker() == nullptr) {
        return;
    }
    const int generation = library_.generation();
    int lines = 0;
    for (QTextBlock block = first; block.isValid() && lines < max_lines_on_screen;
         block = block.next(), ++lines) {
        // Any difference counts, be it -1 or an older generation, so a line already checked costs
        // only this comparison.
        if (checked_generation(block) != generation) {
            recheck(block);
        }
        if (block == last) {
            break;
        }
    }
}

void SpellCheck::recheck(const QTextBlock& block) {
    // Makes overlay() judge the whole line, whatever the range on screen, the word at the cursor
    // included.
    rechecking_ = true;
    rehighlight_quietly(block);
    rechecking_ = false;
}

void SpellCheck::rehighlight_quietly(const QTextBlock& block) {
    // Qt reports a line highlighted again as a change of the text, and the
    // document would render its preview, count and outline again for every
    // line scrolled into view. Its layout hears of it all the same.
    const QSignalBlocker quiet(editor_->document());
    highlighter_->rehighlightBlock(block);
}

// Closes the gap overlay() leaves: once the cursor is outside the word it skipped, the line is
// checked in full.
void SpellCheck::cursor_moved() {
    if (typing_block_ < 0) {
        return;
    }
    const QTextBlock block = editor_->document()->findBlockByNumber(typing_block_);
    const int at = editor_->textCursor().position() - block.position();
    // The word's end is measured anew, as it grows with each letter; a cursor right after the last
    // one still counts as inside.
    if (block.isValid() && block.contains(editor_->textCursor().position()) &&
        at >= typing_start_ && at <= word_end(block.text(), typing_start_)) {
        return; // still in the word
    }
    // Cleared before the recheck, which neither reads nor sets it.
    typing_block_ = -1;
    if (enabled_ && highlighter_ != nullptr && block.isValid()) {
        recheck(block);
    }
}

// Finds the word again from the text instead of reading the underlines, so a word still being
// typed can be found too. The prose state comes from the line before, as in overlay().
std::optional<SpellCheck::Word> SpellCheck::misspelt_word_at(int position) const {
    SpellChecker* checker = library_.checker();
    const QTextBlock block = editor_->document()->findBlock(position);
    if (!enabled_ || checker == nullptr || !block.isValid()) {
        return std::nullopt;
    }
    const int previous = block.previous().isValid() ? block.previous().userState() : -1;
    const QString text = block.text();
    // The shift drops the fence bit and leaves the packed prose state; -1 stands for no state.
    const ProseLine line =
        find_prose(text, state_before(previous < 0 ? -1 : previous >> 1), block.blockNumber() == 0);
    const int at = position - block.position();
    for (const TextSpan& word : checkable_words(text, line.prose)) {
        if (at >= word.start && at <= word.end()) {
            const QString spelling = text.mid(word.start, word.length);
            if (checker->is_correct(spelling)) {
                return std::nullopt;
            }
            return Word{block.position() + word.start, spelling};
        }
    }
    return std::nullopt;
}

QMenu* SpellCheck::context_menu(const QPoint& pos) {
    const QPoint scrolled(editor_->horizontalScrollBar()->value(),
                          editor_->verticalScrollBar()->value());
    // The standard menu takes document coordinates, so the scroll offset is added;
    // cursorForPosition() below takes the viewport's own.
    QMenu* menu = editor_->createStandardContextMenu(pos + scrolled);
    const std::optional<Word> word = misspelt_word_at(editor_->cursorForPosition(pos).position());
    if (!word) {
        return menu;
    }
    // Every entry goes in before this one, which keeps them in the order they are added. In an
    // empty menu it is null, and insertAction() then appends.
    QAction* first = menu->actions().value(0);
    // The checker cannot be null here, as misspelt_word_at() returns no word without one.
    const QStringList suggestions = library_.checker()->suggestions(word->text, 7);
    for (const QString& suggestion : suggestions) {
        auto* action = new QAction(suggestion, menu);
        // The word is captured by copy, because the action fires after this method has returned.
        connect(action, &QAction::triggered, this,
                [this, w = *word, suggestion] { replace(w, suggestion); });
        menu->insertAction(first, action);
    }
    if (suggestions.isEmpty()) {
        auto* none = new QAction(QStringLiteral("Sin sugerencias"), menu);
        none->setEnabled(false);
        menu->insertAction(first, none);
    }
    menu->insertSeparator(first);
    auto* add = new QAction(QStringLiteral("Añadir al diccionario"), menu);
    connect(add, &QAction::triggered, this, [this, text = word->text] { add_to_dictionary(text); });
    menu->insertAction(first, add);
    auto* ignore = new QAction(QStringLiteral("Ignorar"), menu);
    connect(ignore, &QAction::triggered, this,
            [this, text = word->text] { library_.ignore(text); });
    menu->insertAction(first, ignore);
    menu->insertSeparator(first);
    return menu;
}

void SpellCheck::show_menu(const QPoint& pos) {
    QMenu* menu = context_menu(pos);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(editor_->viewport()->mapToGlobal(pos));
}

void SpellCheck::replace(const Word& word, const QString& replacement) {
    QTextCursor cursor(editor_->document());
    cursor.setPosition(word.position);
    // The anchor stays at the word's start, so the selection covers exactly its length.
    cursor.setPosition(word.position + static_cast<int>(word.text.size()), QTextCursor::KeepAnchor);
    // Only the word it was offered for: the text may have changed meanwhile.
    if (cursor.selectedText() != word.text) {
        return;
    }
    // One edit block makes the removal and the insertion a single undo step.
    cursor.beginEditBlock();
    cursor.insertText(replacement);
    cursor.endEditBlock();
}

void SpellCheck::add_to_dictionary(const QString& word) {
    // A failed write of the list ends in a warning here and does not leave the slot as an
    // exception.
    try {
        library_.add_to_personal_list(word);
    } catch (const FileError& error) {
        show_warning(editor_, QStringLiteral("No se pudo guardar la palabra en el diccionario "
                                             "personal:\n%1")
                                  .arg(QString::fromStdString(error.what())));
    }
}

} // namespace tavrin

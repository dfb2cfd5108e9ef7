/*
 * Turns a document's widgets into a bare editor with a centred column, and back. enter records the
 * present state in before_, hides the rest and installs an event filter on the editor; the filter
 * calls fit_column whenever the editor's size or font changes. leave removes the filter and puts
 * the recorded state back. fit_column builds on the margins in before_, so it must not run before
 * enter has filled them.
 */
#include "ui/document/distraction_free_view.h"

#include "services/writing_modes.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>

namespace tavrin {

namespace {

// How much of the read-outs shows through: there to glance at, not to read
// all the time.
constexpr qreal readouts_opacity = 0.45;

} // namespace

DistractionFreeView::DistractionFreeView(Parts parts, QObject* parent)
    : QObject(parent)
    , parts_(std::move(parts)) {}

void DistractionFreeView::enter(int column_width) {
    column_width_ = column_width;
    // Entering again only changes the width. Recording the state a second time would store the
    // hidden toolbar and outline as the state to return to.
    if (active_) {
        fit_column();
        return;
    }
    QTextEdit* editor = parts_.editor;
    before_ = {
        !parts_.toolbar->isHidden(),  !parts_.outline->isHidden(),        parts_.split_on(),
        parts_.tabs->currentIndex(),  !parts_.tabs->tabBar()->isHidden(), editor->contentsMargins(),
        editor->autoFillBackground(), int(editor->backgroundRole())};
    active_ = true;
    parts_.toolbar->hide();
    parts_.outline->hide();
    parts_.turn_split(false);
    parts_.tabs->setCurrentIndex(0);
    parts_.tabs->tabBar()->hide();
    // The room beside the column takes the text's ground, not the window's.
    editor->setBackgroundRole(QPalette::Base);
    editor->setAutoFillBackground(true);
    // The widget owns its effect: leave passes null, which deletes this one and shows the
    // read-outs at full strength.
    auto* fade = new QGraphicsOpacityEffect(parts_.readouts);
    fade->setOpacity(readouts_opacity);
    parts_.readouts->setGraphicsEffect(fade);
    editor->installEventFilter(this);
    fit_column();
    editor->setFocus();
}

void DistractionFreeView::leave() {
    // Without a matching enter, before_ holds only its defaults, which must not be applied to the
    // widgets.
    if (!active_) {
        return;
    }
    active_ = false;
    QTextEdit* editor = parts_.editor;
    // The filter goes first: a resize caused by the steps below would otherwise put the column's
    // margins back.
    editor->removeEventFilter(this);
    editor->setContentsMargins(before_.editor_margins);
    editor->setAutoFillBackground(before_.editor_fills);
    editor->setBackgroundRole(QPalette::ColorRole(before_.editor_background_role));
    parts_.readouts->setGraphicsEffect(nullptr);
    parts_.tabs->tabBar()->setVisible(before_.tab_bar_shown);
    // The split is restored before the tab, so the recorded tab index has the last word.
    parts_.turn_split(before_.split_on);
    parts_.tabs->setCurrentIndex(before_.tab);
    parts_.outline->setVisible(before_.outline_shown);
    parts_.toolbar->setVisible(before_.toolbar_shown);
}

void DistractionFreeView::fit_column() {
    QTextEdit* editor = parts_.editor;
    // The column holds the characters, the document's own margins and the
    // scroll bar, which stands at the column's edge.
    const double char_width = QFontMetricsF(editor->font()).averageCharWidth();
    // With a document margin of 4, a scroll bar 16 wide and a frame of 1, this is 8 + 16 + 2 = 26,
    // so an editor 1026 wide leaves 1000 for the column and its sides.
    const int extra = int(2 * editor->document()->documentMargin()) +
                      editor->verticalScrollBar()->sizeHint().width() + 2 * editor->frameWidth();
    const int side = column_side_margin(editor->width() - extra, char_width, column_width_);
    // Added to the recorded margins and not to the current ones, so repeated calls do not pile up:
    // a side of 200 stays 200 at every resize.
    const QMargins margins = before_.editor_margins + QMargins(side, 0, side, 0);
    if (editor->contentsMargins() != margins) {
        editor->setContentsMargins(margins);
    }
}

bool DistractionFreeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parts_.editor &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
        fit_column();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrin

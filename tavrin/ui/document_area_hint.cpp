#include "ui/document_area_hint.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace tavrin {

DocumentAreaHint::DocumentAreaHint(QMdiArea* area)
    : QLabel(area->viewport())
    , area_(area) {
    setObjectName(QStringLiteral("document_area_hint"));
    setAlignment(Qt::AlignCenter);
    // A small card in the window's colours stays readable on the area's grey
    // in either theme.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setMargin(16);
    // Clicks go through to the area as if the hint were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    area_->viewport()->installEventFilter(this);
    connect(area_, &QMdiArea::subWindowActivated, this, &DocumentAreaHint::update_shown);
    update_shown();
}

void DocumentAreaHint::set_hint(const QString& text) {
    setText(text);
    place();
}

bool DocumentAreaHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            // A sub-window is still being built when it is added, and the
            // area files it only afterwards; look once the dust has settled.
            QTimer::singleShot(0, this, &DocumentAreaHint::update_shown);
            break;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, event);
}

void DocumentAreaHint::update_shown() {
    setVisible(area_->subWindowList().isEmpty());
    place();
}

void DocumentAreaHint::place() {
    const QSize hint = sizeHint().boundedTo(area_->viewport()->size());
    QRect box(QPoint(0, 0), hint);
    box.moveCenter(area_->viewport()->rect().center());
    setGeometry(box);
}

} // namespace tavrin

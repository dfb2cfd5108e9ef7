#pragma once

#include <QString>
#include <QStringView>

#include <memory>

namespace tavrin {

// A page that is already loaded in the preview can often take the next
// render of the same document without a new load: only its body changes,
// and loading the page again would parse the three libraries again, redraw
// every diagram, blink and lose the scroll position.

// Whether next can go into the loaded page shown by a script: both pages have
// the same head (same library URLs and theme) and next's body holds no
// script of its own, which a full load would run and a body swap would not.
bool can_update_in_place(const QString& shown, const QString& next);

// The script that puts next's body into the loaded page of shown: it keeps
// the scroll position, colours the code blocks, typesets the math and draws
// only the diagrams whose source it has not drawn before, reusing the drawn
// ones. It evaluates to true once the body is in place; it sets
// window.__tavrin_update to serial when the diagrams are drawn as well. Any
// other result means the page is in no known state and wants a full load.
QString in_place_update_script(const QString& shown, const QString& next, quint64 serial);

// A rendered page with its body found once: the preview needs the body for
// every check and script of the next render. The body is kept as the part of
// the page it is, not as a copy: a large document's body is most of its page.
struct PreviewPage {
    const QString html;
    const qsizetype body_from = 0;
    const qsizetype body_size = 0;
    // Where the blocks of a live preview with lines start in the source
    // (RenderResult::line_map); empty for other pages.
    const QString line_map = QString();
    QStringView body() const { return QStringView(html).mid(body_from, body_size); }
};
std::shared_ptr<const PreviewPage> preview_page(const QString& html,
                                                const QString& line_map = QString());

// As above, for pages already cut. The page keeps the sources it was given
// by an update: kept, when not 0, is the serial of the update that brought
// shown into the page, whose sources then stand for shown's body, which is
// not sent again. A page that kept no such sources answers false, untouched.
// next's line map, if any, goes to the page with its body.
bool can_update_in_place(const PreviewPage& shown, const PreviewPage& next);
QString in_place_update_script(const PreviewPage& shown, const PreviewPage& next, quint64 serial,
                               quint64 kept = 0);

} // namespace tavrin

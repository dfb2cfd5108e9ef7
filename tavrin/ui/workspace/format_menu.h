#pragma once

#include <functional>

class QMenu;
class QMenuBar;
class QTextEdit;

namespace tavrin {

// Adds the "Formato" menu to the window's bar: its commands act on the
// editor in front, which front_editor gives (nullptr when there is none).
QMenu* add_format_menu(QMenuBar& bar, std::function<QTextEdit*()> front_editor);

} // namespace tavrin

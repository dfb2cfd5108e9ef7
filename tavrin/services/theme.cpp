#include "services/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace tavrin {

const QString dark_style_sheet = QStringLiteral(
    "QMenuBar{background:#2b2b2b; color:#e6e6e6;}"
    "QMenuBar::item{background:transparent; padding:4px 10px;}"
    "QMenuBar::item:selected{background:#3a3a3a;}"
    "QMenu{background:#2b2b2b; color:#e6e6e6; border:1px solid #3a3a3a;}"
    "QMenu::item{padding:6px 24px;}"
    "QMenu::item:selected{background:#0078d7; color:#ffffff;}"
    "QToolTip{background:#1e1e1e; color:#e6e6e6; border:1px solid #3a3a3a;}");

namespace {

QPalette dark_palette() {
    const QColor light_text(230, 230, 230);
    const QColor disabled_text(140, 140, 140);
    const QColor blue(0, 120, 215);

    // Roles not set here stay unresolved and are filled from Qt's default
    // palette when the palette is applied.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(37, 37, 38));
    palette.setColor(QPalette::WindowText, light_text);
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    palette.setColor(QPalette::ToolTipBase, QColor(30, 30, 30));
    palette.setColor(QPalette::ToolTipText, light_text);
    palette.setColor(QPalette::Text, light_text);
    palette.setColor(QPalette::Button, QColor(45, 45, 48));
    palette.setColor(QPalette::ButtonText, light_text);
    palette.setColor(QPalette::BrightText, QColor(255, 0, 0));
    palette.setColor(QPalette::Link, blue);
    palette.setColor(QPalette::Highlight, blue);
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled_text);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled_text);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled_text);
    return palette;
}

} // namespace

bool is_dark_theme(const QString& theme) {
    return theme.toLower() == QLatin1String("dark");
}

void apply_theme(QApplication& app, const QString& theme) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (!is_dark_theme(theme)) {
        // Fusion's own palette, not the desktop's colour scheme. The palette
        // goes first: taking the style sheet away gives the widgets it styled
        // back the palette they had, which must already be the light one.
        QApplication::setPalette(QApplication::style()->standardPalette());
        app.setStyleSheet(QString());
        return;
    }
    QApplication::setPalette(dark_palette());
    app.setStyleSheet(dark_style_sheet);
}

std::optional<QColor> document_area_background(const QString& theme) {
    if (!is_dark_theme(theme)) {
        return std::nullopt;
    }
    // Darker than the window (#252526), as the light theme's grey area is
    // darker than its window.
    return QColor(24, 24, 24);
}

} // namespace tavrin

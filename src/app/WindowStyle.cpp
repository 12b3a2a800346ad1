// The window's text colours, applied to a widget in every state.

#include "app/WindowStyle.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace windowstyle {

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            palette.setColor(group, role, color);
    widget->setPalette(palette);
}

QColor grayText()
{
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

} // namespace windowstyle

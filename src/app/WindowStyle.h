#pragma once

// The colours of the window's captions and fields, shared by its layout and by the look of a
// field that is turned off.

#include <QColor>

class QWidget;

namespace windowstyle {

inline const QColor labelColor(0x00, 0x00, 0xFF); // clBlue
inline const QColor fieldColor(0x00, 0x80, 0x80); // clTeal

// One colour for the text in every state: a locked panel does not grey its fields.
void setTextColor(QWidget* widget, const QColor& color);
// The text colour of a field that is turned off.
QColor grayText();

} // namespace windowstyle

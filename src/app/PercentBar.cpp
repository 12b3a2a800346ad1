#include "app/PercentBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

PercentBar::PercentBar(QWidget* parent) : QWidget(parent)
{
}

void PercentBar::setMax(int max)
{
    m_model.setMax(max);
    update();
}

void PercentBar::setPosition(int position)
{
    if (m_model.setPosition(position))
        update();
}

void PercentBar::showModel(const ProgressBarModel& model)
{
    if (model.max() == m_model.max() && model.position() == m_model.position())
        return;
    m_model = model;
    update();
}

QRect PercentBar::inner() const
{
    return rect().adjusted(1, 1, -1, -1);
}

int PercentBar::filledWidth() const
{
    // A position beyond Max (Max lowered after it was set) fills the whole bar.
    const double fraction = std::clamp(m_model.fraction(), 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * inner().width()));
}

void PercentBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = inner();

    painter.fillRect(area, palette().color(QPalette::Button));

    const QRect filled(area.left(), area.top(), filledWidth(), area.height());
    if (filled.width() > 0) {
        QLinearGradient gradient(area.left(), 0, area.right() + 1, 0);
        gradient.setColorAt(0.0, QColor(0x80, 0xFF, 0xFF));
        gradient.setColorAt(0.5, QColor(0x00, 0x80, 0xC0));
        gradient.setColorAt(1.0, QColor(0x00, 0x00, 0xA0));
        painter.fillRect(filled, gradient);
    }

    // Sunken border: shadow at top and left, light at bottom and right.
    const QRect r = rect();
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Midlight));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());

    // The text in black over the unfilled part and in white over the dark fill.
    const QString text = m_model.text();
    painter.setPen(Qt::black);
    painter.setClipRect(area.adjusted(filled.width(), 0, 0, 0));
    painter.drawText(area, Qt::AlignCenter, text);
    if (filled.width() > 0) {
        painter.setPen(Qt::white);
        painter.setClipRect(filled);
        painter.drawText(area, Qt::AlignCenter, text);
    }
}

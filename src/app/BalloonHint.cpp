/*
 * Replaces the tool tips of widgets that have tip text with one shared balloon. The constructor
 * puts a filter on the whole application; eventFilter catches a tip request and passes the widget
 * to showFor, which places the window and restarts the timer. Timeout, the close button, or the
 * pointer leaving or pressing the anchor hides it. m_anchor ties showing to hiding.
 */
#include "app/BalloonHint.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

BalloonHint::BalloonHint(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), m_header(new QLabel(header, this)),
      m_text(new QLabel(this))
{
    // Lets the desktop show through around the rounded corners and beside the pointer, which
    // paintEvent leaves unpainted.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);

    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_text->setTextFormat(Qt::PlainText);

    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setFixedSize(16, 16);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_header);
    top->addStretch();
    top->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    // The top margin leaves the strip of height tail free for the pointer: 10 + 6 = 16 pixels.
    layout->setContentsMargins(10, tail + 6, 8, 8);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(m_text);

    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(6000);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    qApp->installEventFilter(this);
}

QString BalloonHint::text() const
{
    return m_text->text();
}

void BalloonHint::showFor(QWidget* anchor, const QString& text)
{
    m_anchor = anchor;
    m_text->setText(text);
    adjustSize();
    const QPoint spot = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() - 4));
    // paintEvent draws the tip at x = 20, so the window starts 20 pixels left of the spot. An
    // anchor 100 wide and 30 high gives the spot (50, 26) and a left edge at 30.
    move(spot - QPoint(tail * 2, 0));
    show();
    raise();
    m_hideTimer.start();
}

bool BalloonHint::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The balloon's own children are left out, and a widget without a tip keeps Qt's normal
        // handling.
        if (widget && widget->window() != this && !widget->toolTip().isEmpty()) {
            showFor(widget, widget->toolTip());
            return true;
        }
        break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
        if (watched == m_anchor.data())
            hide();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void BalloonHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, tail + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    QPainterPath pointer;
    pointer.moveTo(tail * 1.2, body.top() + 1);
    pointer.lineTo(tail * 2, 0.5);
    pointer.lineTo(tail * 3, body.top() + 1);
    pointer.closeSubpath();
    // United into one outline, so no border line separates the pointer from the body.
    path = path.united(pointer);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    painter.drawPath(path);
}

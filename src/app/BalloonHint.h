#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

// Shows every hint of the program as a balloon tip with the header "Central de
// Atualizações" and a close button, instead of the plain tool tip.
class BalloonHint : public QWidget
{
    Q_OBJECT
public:
    explicit BalloonHint(QWidget* owner);

    static inline const QString header = QStringLiteral("Central de Atualizações");

    // Shows text pointing at a spot (global coordinates) just below the anchor widget.
    void showFor(QWidget* anchor, const QString& text);
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int tail = 10;
    QLabel* m_header;
    QLabel* m_text;
    QPointer<QWidget> m_anchor;
    QTimer m_hideTimer;
};

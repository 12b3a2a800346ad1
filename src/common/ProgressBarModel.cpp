#include "common/ProgressBarModel.h"

bool ProgressBarModel::setPosition(int position)
{
    if (position < 0 || position > m_max || position == m_position)
        return false;
    m_position = position;
    return true;
}

double ProgressBarModel::fraction() const
{
    if (m_max <= 0)
        return 0.0;
    return static_cast<double>(m_position) / m_max;
}

QString ProgressBarModel::text() const
{
    qint64 percent = 0;
    if (m_max > 0) {
        // Exact integer rounding, halves to the even neighbour.
        const qint64 scaled = static_cast<qint64>(m_position) * 100;
        percent = scaled / m_max;
        const qint64 twiceRest = 2 * (scaled % m_max);
        if (twiceRest > m_max || (twiceRest == m_max && percent % 2 != 0))
            ++percent;
    }
    return QString::number(percent) + QStringLiteral(" %");
}

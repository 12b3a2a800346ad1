#include "app/NFSeProvedores.h"

NFSeProvedores::NFSeProvedores(QString iniPath, QWidget* parent)
    : QDialog(parent), m_iniPath(std::move(iniPath))
{
}

std::optional<QString> NFSeProvedores::choose()
{
    return QString();
}

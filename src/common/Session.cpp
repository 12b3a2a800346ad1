#include "common/Session.h"

Session::Session(QString iniPath)
    : m_iniPath(std::move(iniPath)), m_clock(std::make_unique<SystemClock>())
{
}

Session::~Session() = default;

#include "common/Session.h"

#include "config/DatabaseConnection.h"
#include "config/DatabaseConnector.h"
#include "config/ParamConn.h"

Session::Session(QString iniPath)
    : m_iniPath(std::move(iniPath)), m_clock(std::make_unique<SystemClock>()),
      m_dadosConn(std::make_unique<config::tParamConn>()),
      m_database(
          std::make_unique<config::DatabaseConnection>(std::make_unique<config::OdbcConnector>()))
{
}

Session::~Session() = default;

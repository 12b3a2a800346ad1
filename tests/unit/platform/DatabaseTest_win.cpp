#include "common/IniFile.h"
#include "config/ConectarBancoDeDados.h"
#include "config/ConnectionString.h"
#include "config/DatabaseConnection.h"
#include "config/DatabaseConnector.h"
#include "config/ParamConn.h"
#include "platform/OdbcDriver.h"
#include "support/CountingClock.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(WindowsDatabase, NoSqlServerDriverEndsInTheConnectionMessage)
{
    // Wine has no SQL Server driver: the default falls back to the one every Windows has,
    // which is not there either, and the attempt fails like any unreachable server.
    ASSERT_FALSE(platform::installedOdbcDrivers().contains("SQL Server"));
    TempDir dir;
    const config::OdbcSettings settings =
        config::OdbcSettings::from(IniFile(dir.file("CentralVELOR.ini")));
    EXPECT_EQ(settings.driver, "SQL Server");
    EXPECT_EQ(settings.attributes, "");

    config::tParamConn dadosConn;
    dadosConn.Autenticacao = 0;
    dadosConn.SrvPriNome = "SERVIDOR\\SQLEXPRESS";
    dadosConn.BancoDeDados = "VELOR";
    dadosConn.SrvPriRepConecao = 2;
    config::DatabaseConnection connection(std::make_unique<config::OdbcConnector>());
    CountingClock clock;
    RecordingView view;
    config::ConectarBancoDeDados(dadosConn, settings, connection, clock, view);

    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(connection.connectionString(),
              "Driver={SQL Server};Server=SERVIDOR\\SQLEXPRESS;Database=VELOR;"
              "Trusted_Connection=Yes;");
    ASSERT_EQ(view.messages.size(), 1);
    const QString expected =
        QString::fromUtf8("Informação: ") + config::connectionFailedText + QStringLiteral("\r\r");
    EXPECT_TRUE(view.messages[0].startsWith(expected)) << view.messages[0].toStdString();
    // The driver manager's reason follows, not empty.
    EXPECT_GT(view.messages[0].size(), expected.size());
    EXPECT_TRUE(view.log.isEmpty());
}

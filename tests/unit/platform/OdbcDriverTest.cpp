/*
 * Checks how an ODBC driver for SQL Server is chosen and which connection attributes go with it.
 * The first two tests feed tables to the pure functions, so they need no driver installed. The
 * third goes through a settings file, and the last asks the real driver manager.
 */
#include "platform/OdbcDriver.h"
#include "common/IniFile.h"
#include "config/ConnectionString.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(OdbcDriver, NewestInstalledSqlServerDriverInTheDocumentedOrder)
{
    const QString d18 = "ODBC Driver 18 for SQL Server";
    const QString d17 = "ODBC Driver 17 for SQL Server";
    const QString snac = "SQL Server Native Client 11.0";
    const QString plain = "SQL Server";
    struct Case
    {
        // The first case lists the newest driver last and the fifth lists it first, so the
        // position in the list cannot decide the choice.
        QStringList installed;
        // The driver's known spelling, even when the installed name differs in case. An unknown
        // version 19 is not taken for a newer one, so that case falls back to the plain driver.
        QString chosen;
    } cases[] = {
        {{plain, snac, d17, d18}, d18},
        {{"Microsoft Access Driver (*.mdb)", plain, d17}, d17},
        {{plain, snac}, snac},
        {{plain}, plain},
        {{"odbc driver 18 for sql server", plain}, d18}, // names compare without case
        {{"ODBC Driver 19 for SQL Server", "SQLite3"}, plain},
        {{}, plain}, // what every Windows has, even when the list cannot be read
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::newestSqlServerDriver(c.installed), c.chosen)
            << c.installed.join(", ").toStdString();
}

TEST(OdbcDriver, Driver18GetsOptionalEncryptionUnlessTheAttributesSayOtherwise)
{
    const QString d18 = "ODBC Driver 18 for SQL Server";
    struct Case
    {
        QString driver;
        QString attributes;
        // A missing final semicolon is added before the new attribute. Keys match without regard
        // to case or surrounding spaces, so "encrypt = Strict" counts as set. In App={a}}b} the
        // doubled brace is part of the value, which ends at the last brace, so the Encrypt after
        // it is a real key.
        QString result;
    } cases[] = {
        {d18, "", "Encrypt=Optional;"},
        {d18, "Port=1433;", "Port=1433;Encrypt=Optional;"},
        {d18, "Port=1433", "Port=1433;Encrypt=Optional;"},
        {d18, "Encrypt=Yes;TrustServerCertificate=Yes;", "Encrypt=Yes;TrustServerCertificate=Yes;"},
        {d18, "Port=1;encrypt = Strict", "Port=1;encrypt = Strict"},
        {d18, "App={x;Encrypt=No};", "App={x;Encrypt=No};Encrypt=Optional;"}, // inside a value
        {d18, "App={a}}b};Encrypt=No;", "App={a}}b};Encrypt=No;"},
        {"ODBC Driver 17 for SQL Server", "", ""},
        {"SQL Server", "Port=1433;", "Port=1433;"},
        {"FreeTDS", "TDS_Version=7.4;", "TDS_Version=7.4;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::odbcAttributes(c.driver, c.attributes), c.result)
            << c.driver.toStdString() << " / " << c.attributes.toStdString();
}

TEST(OdbcDriver, SettingsOfDriver18AddOptionalEncryption)
{
    TempDir dir;
    IniFile ini(dir.file("CentralVELOR.ini"));
    ini.write("ConexaoODBC", "Driver", "ODBC Driver 18 for SQL Server");
    ini.write("ConexaoODBC", "Atributos", "Port=1433;");
    // The stored attributes lack Encrypt, so its presence in the result shows that loading the
    // settings applies the driver's rule.
    const config::OdbcSettings settings = config::OdbcSettings::from(ini);
    EXPECT_EQ(settings.driver, "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(settings.attributes, "Port=1433;Encrypt=Optional;");
}

TEST(OdbcDriver, TheDriverManagerListsTheInstalledDrivers)
{
    // The SQLite driver of the database tests is installed wherever they run.
    EXPECT_TRUE(platform::installedOdbcDrivers().contains("SQLite3"))
        << platform::installedOdbcDrivers().join(", ").toStdString();
}

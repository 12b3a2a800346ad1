#pragma once

#include "common/Fields.h"
#include "common/IniFile.h"
#include "common/PasswordScrambler.h"
#include "config/DatabaseConnection.h"
#include "config/DatabaseConnector.h"
#include "config/Odbc.h"
#include "run/Session.h"
#include "support/CountingClock.h"
#include "support/Expected.h"
#include "support/HostProcess.h"
#include "support/PostgresServer.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

// The stored (scrambled) form of a clear password: what the installed application writes.
inline QString storedFor(const QString& clear)
{
    QString stored;
    for (QChar c : clear) {
        const qsizetype at = scrambler::outputAlphabet.indexOf(c);
        stored += at < 0 ? c : scrambler::searchAlphabet[at];
    }
    return stored;
}

struct PrincipalXml
{
    int tipo = 0;
    QString banco;
    QString usuario;
    QString senhaClara;
    int tentativas = 1;
    QString secundario;
    QString servidor = "localhost";

    PrincipalXml(int tipo, QString banco, QString usuario = {}, QString senhaClara = {},
                 int tentativas = 1, QString secundario = {}, QString servidor = "localhost")
        : tipo(tipo), banco(std::move(banco)), usuario(std::move(usuario)),
          senhaClara(std::move(senhaClara)), tentativas(tentativas),
          secundario(std::move(secundario)), servidor(std::move(servidor))
    {
    }

    QByteArray bytes() const
    {
        const auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Principal><Dados><Servidores>"
                   "<Autenticacao><Tipo>%1</Tipo><Usuario>%2</Usuario><Senha>%3</Senha>"
                   "</Autenticacao><Principal><Servidor>%4</Servidor><ConexaoTentativas>%5"
                   "</ConexaoTentativas></Principal><Alternativo><Servidor>%6</Servidor>"
                   "</Alternativo></Servidores><BancoDeDados>%7</BancoDeDados></Dados>"
                   "<Locais/></Principal>\n")
            .arg(QString::number(tipo), esc(usuario), esc(storedFor(senhaClara)), esc(servidor),
                 QString::number(tentativas), esc(secundario), esc(banco))
            .toUtf8();
    }
};

// Counts the attempts in front of the real driver and can make the first ones fail.
class CountingConnector : public config::DatabaseConnector
{
public:
    int attempts = 0;
    int failFirst = 0;
    QStringList strings; // what each attempt was handed (tests only)
    // When set, every attempt fails with this text followed by the string it was handed, as
    // a server that asks for the password in clear may quote it back.
    QString echo;

    std::unique_ptr<odbc::Connection> connect(const odbc::SecretText& text) override
    {
        ++attempts;
        strings << text.reveal();
        if (!echo.isEmpty())
            throw odbc::Error(echo + text.reveal());
        if (attempts <= failFirst)
            throw odbc::Error(QStringLiteral("falha simulada %1").arg(attempts));
        return config::OdbcConnector().connect(text);
    }
};

// A main folder, a start-up folder with Principal.xml, the settings file, and a session
// with a counting clock and a counting connector.
class DatabaseSandbox
{
public:
    TempDir dir;
    Fields fields;
    RecordingView view;
    Session session;
    CountingClock* clock;
    CountingConnector* connector;

    explicit DatabaseSandbox(const QString& driver, const QString& attributes = {})
        : session(dir.file("CentralVELOR.ini"))
    {
        fields.mainFolder = dir.file("VELOR");
        fields.startupFolder = dir.file("VELOR/App");
        fields.serverIndex = 2;
        QDir().mkpath(fields.startupFolder);
        IniFile ini(session.iniPath());
        ini.write("ConexaoODBC", "Driver", driver);
        if (!attributes.isEmpty())
            ini.write("ConexaoODBC", "Atributos", attributes);
        auto ownClock = std::make_unique<CountingClock>();
        clock = ownClock.get();
        session.setClock(std::move(ownClock));
        auto ownConnector = std::make_unique<CountingConnector>();
        connector = ownConnector.get();
        session.database().setConnector(std::move(ownConnector));
    }

    void writePrincipal(const PrincipalXml& xml)
    {
        dir.write("VELOR/App/Principal.xml", xml.bytes());
    }
    QString downloads() const { return joined(fields.mainFolder, "Downloads"); }
};

// An SQLite database file with the register table, reached through the SQLite ODBC driver.
// Its name is the driver's: under Wine the driver is the build machine's own, which takes
// Linux paths.
inline QString makeSqliteDatabase(const TempDir& dir, const QString& name = "dados.db")
{
    const QString path = hostPath(dir.file(name));
    auto link =
        odbc::Connection::open(odbc::SecretText(QString("Driver={SQLite3};Database=") + path), 5);
    link->execute("CREATE TABLE Rede (BuscaC VARCHAR(20), Tipo VARCHAR(40))");
    link->execute("INSERT INTO Rede (BuscaC, Tipo) VALUES ('Cfg', 'aplicativo')");
    return path;
}

inline std::unique_ptr<odbc::Connection> openSqlite(const QString& path)
{
    return odbc::Connection::open(odbc::SecretText(QString("Driver={SQLite3};Database=") + path),
                                  5);
}

// The test program's PostgreSQL server, started once.
PostgresServer& postgres();

// The application's database on one of the drivers here: an SQLite file, or a database of the
// test program's PostgreSQL server reached with a SQL Server login. It holds the register.
struct AppDatabase
{
    QString label;
    QString driver;
    QString attributes;
    QByteArray principal; // Principal.xml pointing at it
    QString connection;   // for the test's own checks, login included

    std::unique_ptr<odbc::Connection> open() const
    {
        return odbc::Connection::open(odbc::SecretText(connection), 5);
    }
    bool holds(const QString& sql, const QStringList& parameters = {}) const
    {
        return open()->returnsRow(sql, parameters);
    }
    // Rows of the register for the key.
    int recorded(const QString& key) const
    {
        for (int rows = 0; rows < 5; ++rows)
            if (holds("SELECT COUNT(*) FROM Rede WHERE BuscaC = 'Path' AND Tipo = ? "
                      "HAVING COUNT(*) = " +
                          QString::number(rows),
                      {key}))
                return rows;
        return -1;
    }
    // The settings file's database section for it.
    void configure(const QString& iniPath) const
    {
        IniFile ini(iniPath);
        ini.write("ConexaoODBC", "Driver", driver);
        ini.write("ConexaoODBC", "Atributos", attributes);
    }
};

// SQLite always; PostgreSQL where its server runs (not under Wine). Each with an empty register.
inline std::vector<AppDatabase> appDatabases(const TempDir& dir)
{
    std::vector<AppDatabase> databases;
    const QString file = makeSqliteDatabase(dir, "app.db");
    databases.push_back({"SQLite", "SQLite3", "", PrincipalXml{0, file}.bytes(),
                         "Driver={SQLite3};Database=" + file});
    if (expected::windows) // PostgreSQL runs on the Linux side: a test under Wine cannot start it
        return databases;
    PostgresServer& server = postgres();
    if (!server.running()) {
        ADD_FAILURE() << server.failure().toStdString();
        return databases;
    }
    const QString db = server.createDatabase();
    AppDatabase pg{"PostgreSQL", "PostgreSQL Unicode", QString("Port=%1;").arg(server.port()),
                   PrincipalXml{1, db, PostgresServer::user, PostgresServer::password, 1, QString(),
                                "127.0.0.1"}
                       .bytes(),
                   QString("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=%2;")
                           .arg(server.port())
                           .arg(db) +
                       "UID=" + PostgresServer::user +
                       ";PWD=" + odbc::braced(PostgresServer::password) + ";"};
    pg.open()->execute("CREATE TABLE Rede (BuscaC VARCHAR(20), Tipo VARCHAR(40))");
    databases.push_back(pg);
    return databases;
}

/*
 * Runs the ODBC layer and ConectarBancoDeDados against real drivers: SQLite files, a PostgreSQL
 * server, and FreeTDS facing a listener that stays silent. Several tests write a Principal.xml
 * into a DatabaseSandbox, run the connect helper on it, and then check the session's database, the
 * view's messages and two recorders. CountingConnector notes each attempt and the string it was
 * handed; CountingClock notes the waits. A sandbox keeps these counts for its whole life, so a
 * test that connects more than once sees totals. Tests that need PostgreSQL or FreeTDS skip
 * themselves on Windows.
 */
#include "DatabaseSandbox.h"

#include "config/ConectarBancoDeDados.h"
#include "config/ConnectionString.h"
#include "config/ParamConn.h"
#include "config/PrincipalXml.h"
#include "platform/OdbcDriver.h"

#include "support/Expected.h"
#include "support/SilentListener.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <limits>

namespace {

// DadosPrincipais then ConectarBancoDeDados, as an update's preamble runs them.
void connect(DatabaseSandbox& box)
{
    // Must come first: it fills dadosConn from the Principal.xml in the start-up folder, and the
    // next call takes the server, login and number of attempts from there. A test therefore calls
    // writePrincipal before this helper.
    config::DadosPrincipais(box.fields.startupFolder, box.session.dadosConn(), box.view);
    config::ConectarBancoDeDados(box.session.dadosConn(),
                                 config::OdbcSettings::from(IniFile(box.session.iniPath())),
                                 box.session.database(), box.session.clock(), box.view);
}

} // namespace

TEST(Odbc, SqliteRunsBoundParametersAndReportsDiagnostics)
{
    TempDir dir;
    const QString path = makeSqliteDatabase(dir);
    auto link = openSqlite(path);
    // Spliced into the SQL text, this value would close the literal after x and run the DELETE.
    // Bound to the ? it is plain data, so it is stored and found again unchanged.
    const QString hostile = "x'); DELETE FROM Rede; --";
    link->execute("INSERT INTO Rede (BuscaC, Tipo) VALUES ('Path', ?)", {hostile});
    EXPECT_TRUE(link->returnsRow("SELECT 1 FROM Rede WHERE Tipo = ?", {hostile}));
    // The row that makeSqliteDatabase inserted is still there, so the DELETE inside the value did
    // not run.
    EXPECT_TRUE(link->returnsRow("SELECT 1 FROM Rede WHERE Tipo = ?", {"aplicativo"}));
    // Looked up before and after the insert: the first answer must be no, or the later match on a
    // non-ASCII value would prove nothing.
    EXPECT_FALSE(link->returnsRow("SELECT 1 FROM Rede WHERE Tipo = ?", {"ação"}));
    link->execute("INSERT INTO Rede (BuscaC, Tipo) VALUES ('Path', ?)", {"ação"});
    EXPECT_TRUE(link->returnsRow("SELECT 1 FROM Rede WHERE Tipo = ?", {"ação"}));
    link->execute("UPDATE Rede SET Tipo = 'y' WHERE 1 = 0"); // no rows touched is no error

    try {
        link->execute("INSERT INTO Nada VALUES (1)");
        FAIL() << "no error";
    } catch (const odbc::Error& error) {
        EXPECT_TRUE(error.message().contains("no such table: Nada")) << error.what();
    }
    // A statement that yields no result set is an error for returnsRow, not a false, so a wrong
    // kind of statement cannot pass for "no such row".
    EXPECT_THROW(link->returnsRow("DELETE FROM Rede WHERE 1 = 0"), odbc::Error); // no result set
}

TEST(Odbc, PostgresRunsMultiStatementBatchesAndReportsALaterFailure)
{
    if (expected::windows)
        GTEST_SKIP() << "PostgreSQL runs on the Linux side: a test under Wine cannot start it";
    PostgresServer& server = postgres();
    ASSERT_TRUE(server.running()) << server.failure().toStdString();
    const QString db = server.createDatabase();
    auto link = odbc::Connection::open(
        config::withLogin(QString("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;"
                                  "Database=%2;")
                              .arg(server.port())
                              .arg(db),
                          PostgresServer::user, PostgresServer::password),
        5);
    // Three statements go to the driver in a single execute. The count of 2 is read through psql,
    // not through this link, so it shows what the server really holds.
    link->execute(
        "CREATE TABLE t (a INT);\r\nINSERT INTO t VALUES (1);\r\nINSERT INTO t VALUES (2)");
    EXPECT_EQ(server.psql(db, "SELECT count(*) FROM t"), "2");
    try {
        // The first statement is valid and only the second fails. An execute that looked at the
        // first result alone would report success here.
        link->execute("INSERT INTO t VALUES (3);\r\nINSERT INTO nada VALUES (1)");
        FAIL() << "no error";
    } catch (const odbc::Error& error) {
        EXPECT_TRUE(error.message().contains("\"nada\" does not exist")) << error.what();
    }
    // The link still works after the failed batch, and the parameter, passed as text, matches the
    // INT column.
    EXPECT_TRUE(link->returnsRow("SELECT a FROM t WHERE a = ?", {"2"}));
}

TEST(ConectarBancoDeDados, FreeTdsAgainstASilentServerTimesOutAfterFiveSeconds)
{
    // No SQL Server runs here: FreeTDS talks to a listener that never answers, so the login
    // time-out of the attempt is real; the 5000 ms wait after it is counted.
    if (expected::windows)
        GTEST_SKIP() << "FreeTDS is a Linux driver; Windows reaches SQL Server with its own";
    // The listener comes before the sandbox because its port goes into the driver attributes.
    SilentListener listener;
    DatabaseSandbox box("FreeTDS", QString("Port=%1;TDS_Version=7.4;").arg(listener.port()));
    box.writePrincipal(PrincipalXml{1, "Dados", "sa", "Segredo#1", 1, QString(), "127.0.0.1"});
    QElapsedTimer timer;
    timer.start();
    connect(box);
    const qint64 elapsed = timer.elapsed();

    EXPECT_FALSE(box.session.database().isOpen());
    EXPECT_EQ(box.connector->attempts, 1);
    // One wait is recorded even though the only attempt has failed and no other follows.
    EXPECT_EQ(box.clock->sleeps, QList<int>{5000});
    ASSERT_EQ(box.view.messages.size(), 1);
    const QString message = box.view.messages.first();
    EXPECT_TRUE(message.startsWith("Informação: " + config::connectionFailedText + "\r\r"))
        << message.toStdString();
    EXPECT_TRUE(message.contains("Timeout expired")) << message.toStdString();
    EXPECT_FALSE(message.contains("Segredo#1"));
    // The recorded wait adds no real time, so the elapsed time is the login time-out itself. The
    // bound of 4000 leaves a second of slack below the five-second time-out.
    EXPECT_GE(elapsed, 4000); // the driver's own time-out ended the attempt
    EXPECT_TRUE(box.view.log.isEmpty());
}

TEST(ConectarBancoDeDados, AttemptsWaitsAndMessage)
{
    if (expected::windows)
        GTEST_SKIP() << "PostgreSQL runs on the Linux side: a test under Wine cannot start it";
    PostgresServer& server = postgres();
    ASSERT_TRUE(server.running()) << server.failure().toStdString();
    const QString db = server.createDatabase();
    const QString pgAttributes = QString("Port=%1;").arg(server.port());
    const QString missingSqlite = "/nao/existe/pasta/dados.db";

    // One row per connection scenario. failFirst makes CountingConnector throw for that many
    // attempts before it lets the real driver try: with failFirst 1 and three attempts allowed,
    // the first fails, the second opens, and one wait of 5000 lies between them. An empty detail
    // means the message is the fixed text and nothing more, which is what a named secondary server
    // leads to.
    struct Case
    {
        const char* name;
        const char* driver;
        PrincipalXml xml;
        int failFirst;
        bool open;
        int attempts;
        QList<int> sleeps;
        QString detail; // after the fixed text; "-" when no message
    } cases[] = {
        {"login, wrong password, one attempt",
         "PostgreSQL Unicode",
         PrincipalXml{1, db, PostgresServer::user, "errada", 1, QString(), "127.0.0.1"},
         0,
         false,
         1,
         {5000},
         "password authentication failed"},
        {"the same with a secondary server named",
         "PostgreSQL Unicode",
         PrincipalXml{1, db, PostgresServer::user, "errada", 1, "RESERVA", "127.0.0.1"},
         0,
         false,
         1,
         {5000},
         ""},
        {"login, right password through the scrambler",
         "PostgreSQL Unicode",
         PrincipalXml{1, db, PostgresServer::user, PostgresServer::password, 1, QString(),
                      "127.0.0.1"},
         0,
         true,
         1,
         {},
         "-"},
        {"success on the second of three attempts",
         "PostgreSQL Unicode",
         PrincipalXml{1, db, PostgresServer::user, PostgresServer::password, 3, QString(),
                      "127.0.0.1"},
         1,
         true,
         2,
         {5000},
         "-"},
        {"integrated security, three attempts, no waits",
         "SQLite3",
         PrincipalXml{0, missingSqlite, QString(), QString(), 3},
         0,
         false,
         3,
         {},
         "[SQLite]connect failed"},
        {"login, three failing attempts, a wait after each",
         "SQLite3",
         PrincipalXml{1, missingSqlite, "u", QString(), 3},
         3,
         false,
         3,
         {5000, 5000, 5000},
         "falha simulada 3"},
        {"Autenticacao 2: nothing at all",
         "SQLite3",
         PrincipalXml{2, missingSqlite},
         0,
         false,
         0,
         {},
         "-"},
    };
    // Each case has its own sandbox, so attempts, waits and messages start from nothing.
    for (const Case& c : cases) {
        // The port attribute is for PostgreSQL only; the SQLite cases write no attributes to the
        // settings file.
        DatabaseSandbox box(c.driver, QString(c.driver).startsWith("Postgre") ? pgAttributes : "");
        box.connector->failFirst = c.failFirst;
        box.writePrincipal(c.xml);
        connect(box);
        EXPECT_EQ(box.session.database().isOpen(), c.open) << c.name;
        EXPECT_EQ(box.connector->attempts, c.attempts) << c.name;
        EXPECT_EQ(box.clock->sleeps, c.sleeps) << c.name;
        if (c.detail == "-") {
            EXPECT_TRUE(box.view.messages.isEmpty()) << c.name;
        } else {
            // The loop stands for several attempts, yet one message is expected at the end. In the
            // case with three simulated failures its detail is "falha simulada 3", the error of
            // the last attempt.
            ASSERT_EQ(box.view.messages.size(), 1) << c.name;
            const QString message = box.view.messages.first();
            const QString fixed = "Informação: " + config::connectionFailedText;
            if (c.detail.isEmpty()) {
                EXPECT_EQ(message, fixed) << c.name;
            } else {
                EXPECT_TRUE(message.startsWith(fixed + "\r\r")) << c.name;
                EXPECT_TRUE(message.contains(c.detail)) << c.name << message.toStdString();
            }
        }
        // The password reaches the connect call only; the kept string has no login.
        EXPECT_FALSE(box.session.database().connectionString().contains("PWD")) << c.name;
        EXPECT_FALSE(box.view.log.join('\n').contains("PWD")) << c.name;
        // Checked in both directions: with tipo 1 every string handed over carries the password in
        // its braced form, and with tipo 0 none does. With tipo 2 there are no strings, so the
        // loop body does not run.
        for (const QString& handed : box.connector->strings)
            EXPECT_EQ(handed.contains("PWD=" + odbc::braced(c.xml.senhaClara) + ";"),
                      c.xml.tipo == 1)
                << c.name;
    }
}

TEST(ConectarBancoDeDados, QueryOnAClosedConnectionOpensItOnDemand)
{
    TempDir dir;
    const QString path = makeSqliteDatabase(dir);
    DatabaseSandbox box("SQLite3");

    // Autenticacao 2 before any string was set: the query's error ends the operation.
    box.writePrincipal(PrincipalXml{2, path});
    connect(box);
    EXPECT_EQ(box.connector->attempts, 0);
    // link() has no stored string to open with, so it throws instead of returning a closed link.
    EXPECT_THROW(box.session.database().link(), OperationError);

    // A string from an earlier connection stays; a closed connection reopens with it.
    box.writePrincipal(PrincipalXml{0, path});
    connect(box);
    ASSERT_TRUE(box.session.database().isOpen());
    box.session.database().close();
    // Type 5 makes no attempt and leaves the stored string alone, so /outro.db must not show up in
    // the comparison below.
    box.writePrincipal(PrincipalXml{5, "/outro.db"});
    connect(box);
    EXPECT_EQ(box.session.database().connectionString(),
              "Driver={SQLite3};Server=localhost;Database=" + path + ";Trusted_Connection=Yes;");
    // Asking for the link is what reopens the database; the row found comes from the first file.
    EXPECT_TRUE(box.session.database().link().returnsRow("SELECT 1 FROM Rede"));
    // One attempt for the type 0 connect and one for the reopening by link(). The calls with types
    // 2 and 5 add none.
    EXPECT_EQ(box.connector->attempts, 2);
}

TEST(ConectarBancoDeDados, DefaultDriverComesFromThePlatform)
{
    TempDir dir;
    // No settings file has been written in this folder, so both values are the defaults.
    const config::OdbcSettings settings =
        config::OdbcSettings::from(IniFile(dir.file("CentralVELOR.ini")));
    EXPECT_EQ(settings.driver, platform::defaultOdbcDriver());
    EXPECT_EQ(settings.attributes, "");
}

TEST(Odbc, AConnectionStringLongerThanTheDriverInterfaceTakesIsRefusedBeforeTheDriver)
{
    // The length goes to the driver as a 16-bit number: 32,767 characters is the most.
    TempDir dir;
    const QString head = "Driver={SQLite3};Database=" + dir.file("x");
    // Each size goes wrong in its own way if cut to a signed 16-bit number: 32768 becomes -32768,
    // 65533 becomes -3, which ODBC reads as "null-terminated", and 65576 becomes 40, a plausible
    // but shortened length.
    for (const qsizetype size : {32768, 65533, 65536 + 40}) {
        // The padding counts the head, whose length depends on the temporary folder, so the whole
        // text has exactly the wanted size.
        const QString text = head + QString(size - head.size(), 'x');
        try {
            odbc::Connection::open(odbc::SecretText(text), 5);
            ADD_FAILURE() << size << ": opened";
        } catch (const odbc::Error& error) {
            EXPECT_EQ(error.message(),
                      QString("A cadeia de conexão ODBC tem %1 caracteres; o driver aceita no "
                              "máximo 32767.")
                          .arg(size));
        }
    }
    // At the limit the driver itself answers (the file name is too long for the system).
    try {
        // One character fewer than the smallest refused size. An error is still expected, but it
        // must not be the length message, which shows that 32767 itself is let through.
        odbc::Connection::open(odbc::SecretText(head + QString(32767 - head.size(), 'x')), 5);
        ADD_FAILURE() << "opened";
    } catch (const odbc::Error& error) {
        EXPECT_FALSE(error.message().contains("cadeia de conexão")) << error.what();
    }
    // No attempt left a database file behind, under a full or a shortened name.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(ConectarBancoDeDados, ADatabaseNameTooLongForTheDriverConnectsToNothing)
{
    // 65,536 characters more than a short name: cut to 16 bits, the driver would see the
    // short name and create and open that database.
    DatabaseSandbox box("SQLite3");
    const QString folder = box.dir.file("bancos");
    QDir().mkpath(folder);
    const QString shortName = hostPath(folder) + "/xxxxxxxxxx"; // the driver's own path
    // Built by hand and passed straight to ConectarBancoDeDados, so no Principal.xml is involved
    // in this test.
    config::tParamConn d;
    d.SrvPriNome = "localhost";
    d.SrvPriRepConecao = 1;
    d.BancoDeDados = shortName;
    const config::OdbcSettings settings =
        config::OdbcSettings::from(IniFile(box.session.iniPath()));
    const qsizetype shortLength = config::connectionString(d, settings).size();
    d.BancoDeDados = shortName + QString(65536, 'x');
    // The two lengths must differ by exactly 65536, so that their low 16 bits are equal. With any
    // other difference the test would not reach the case it is about.
    ASSERT_EQ(config::connectionString(d, settings).size(), shortLength + 65536);

    config::ConectarBancoDeDados(d, settings, box.session.database(), box.session.clock(),
                                 box.view);
    EXPECT_FALSE(box.session.database().isOpen());
    // CountingConnector counts before it passes the string on, so a refusal by the ODBC layer
    // still makes one attempt.
    EXPECT_EQ(box.connector->attempts, 1);
    EXPECT_EQ(box.view.messages,
              QStringList{"Informação: " + config::connectionFailedText +
                          QString("\r\rA cadeia de conexão ODBC tem %1 caracteres; o driver "
                                  "aceita no máximo 32767.")
                              .arg(shortLength + 65536)});
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(ConectarBancoDeDados, ThePasswordIsRemovedFromWhatTheServerSays)
{
    DatabaseSandbox box("SQLite3");
    // The } matters: inside a braced connection string value it is doubled, so the password
    // appears there as Seg}}redo#1, which a search for the clear text alone would miss.
    const QString clear = "Seg}redo#1";
    const QString stored = storedFor(clear);
    // If scrambling left the password unchanged, the stored form would be no separate case and the
    // checks on it would prove nothing.
    ASSERT_NE(stored, clear);
    box.writePrincipal(PrincipalXml{1, "/nao/existe.db", "sa", clear, 2});
    // The connector appends the string it was handed, so the error holds the password three times:
    // clear, stored and braced.
    box.connector->echo =
        "Login failed for user 'sa' with password '" + clear + "' (stored " + stored + "): ";
    connect(box);

    EXPECT_EQ(box.connector->attempts, 2);
    ASSERT_EQ(box.view.messages.size(), 1);
    const QString message = box.view.messages.first();
    EXPECT_TRUE(message.contains("Login failed for user 'sa' with password '****' (stored "
                                 "****): Driver={SQLite3};"))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith("UID=sa;PWD={****};")) << message.toStdString();
    // The tail redo#1 is checked by itself to catch a mask that stops at the closing brace and
    // leaves the rest readable.
    for (const QString& secret : {clear, stored, QString("Seg}}redo#1"), QString("redo#1")})
        EXPECT_FALSE(message.contains(secret)) << secret.toStdString();
}

TEST(ConectarBancoDeDados, AttemptsStopAtTheCapWhateverDadosConnHolds)
{
    // The real driver fails each attempt on a database that cannot exist; the waits between
    // them are counted, not slept.
    DatabaseSandbox box("SQLite3");
    config::tParamConn d;
    d.Autenticacao = 1;
    d.Usuario = "u";
    d.BancoDeDados = "/nao/existe/pasta/dados.db";
    // The largest 32-bit value: only the cap can end the loop in reasonable time, and a counter
    // that went past it would overflow.
    d.SrvPriRepConecao = std::numeric_limits<qint32>::max();
    config::ConectarBancoDeDados(d, config::OdbcSettings::from(IniFile(box.session.iniPath())),
                                 box.session.database(), box.session.clock(), box.view);
    EXPECT_FALSE(box.session.database().isOpen());
    EXPECT_EQ(box.connector->attempts, config::maxConnectionAttempts);
    // One wait for each attempt, the last one included, so the list is as long as the cap.
    EXPECT_EQ(box.clock->sleeps, QList<int>(config::maxConnectionAttempts, 5000));
    ASSERT_EQ(box.view.messages.size(), 1);
    EXPECT_TRUE(box.view.messages.first().contains("[SQLite]connect failed"));
}

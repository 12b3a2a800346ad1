#include "common/IniFile.h"
#include "run/JournalHeader.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

// Helpers kept in the fixture: the test files of this folder share one unit in a unity build.
class ServerAnswers : public ::testing::Test
{
protected:
    static inline const QString kItem = "   -> x.bin";
    static inline const QStringList kThreeFailures{
        kItem, "      ... Falhou 1", "      ...    Falhou 2", "      ...       Falhou 3"};

    static QByteArray bytes(int size)
    {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = static_cast<char>('a' + i % 26);
        return data;
    }

    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    struct Fetched
    {
        bool result;
        RecordingView view;
    };

    // One download with its item line, as an operation runs it; the view keeps the journal's
    // details and failures.
    static std::unique_ptr<Fetched> fetch(ServedTree& t, int server, const QString& remote,
                                          const QString& local)
    {
        auto run = std::make_unique<Fetched>();
        const Fields f = t.fields(server);
        EXPECT_TRUE(transfer::connectIfFtp(f, run->view, t.session.remote()));
        run->view.appendLine(kItem);
        run->result = transfer::downloadWithRetry(remote, local, f, run->view, t.session.remote());
        return run;
    }

    // Each of the three attempts' journal lines gives the cause.
    static void expectCauseInEveryAttempt(const RecordingView& view, const QString& cause)
    {
        ASSERT_EQ(view.details.size(), 3) << view.details.join('\n').toStdString();
        for (const QString& detail : view.details)
            EXPECT_TRUE(detail.contains(cause)) << detail.toStdString();
    }
};

// Only a 200 answer carrying the whole body is the file. A 204 or 304 has no body, a 206 we
// never asked for holds part of it, a portal's login page is not the file, an encoding the
// library cannot decode would be stored as it came: each is a failed attempt with its cause,
// and the earlier copy stays.
TEST_F(ServerAnswers, AnswersThatAreNotTheFileFailTheAttempt)
{
    struct Case
    {
        const char* name;
        TestServer::Faults faults;
        const char* cause;
    } cases[] = {
        {"204", {.status = 204}, "status HTTP 204"},
        {"304", {.status = 304}, "status HTTP 304"},
        {"206 not asked for", {.status = 206}, "status HTTP 206"},
        {"unknown encoding", {.encoding = "x-desconhecida"}, "codificação"},
        {"captive portal", {.portal = true}, "o servidor respondeu com uma página HTML"},
    };
    ServedTree t;
    t.put("x.txt", bytes(5000));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.http.setFaults(c.faults);
        const QString local = t.work.write(QString("out%1/x.txt").arg(++n), "an earlier copy");
        const auto run = fetch(t, 2, "downloads/x.txt", local);
        EXPECT_FALSE(run->result);
        EXPECT_EQ(run->view.log, kThreeFailures);
        expectCauseInEveryAttempt(run->view, c.cause);
        EXPECT_EQ(run->view.failures.size(), 1);
        EXPECT_EQ(readAll(local), "an earlier copy");
        EXPECT_EQ(filesIn(QFileInfo(local).path()), QStringList{"x.txt"});
    }
    // The same server answering plainly again: the keep-alive connection was not spoilt.
    t.http.setFaults({});
    const auto after = fetch(t, 2, "downloads/x.txt", t.work.file("after.txt"));
    EXPECT_TRUE(after->result);
    EXPECT_EQ(readAll(t.work.file("after.txt")), bytes(5000));
}

// Compressed answers are decoded; a web page asked for by name is a file like any other.
TEST_F(ServerAnswers, DecodableEncodingsAndWebPagesByNameAreTheFile)
{
    struct Case
    {
        const char* name;
        const char* remote;
        TestServer::Faults faults;
    } cases[] = {
        {"gzip", "x.txt", {.encoding = "gzip"}},
        {"deflate", "x.txt", {.encoding = "deflate"}},
        {"identity", "x.txt", {.encoding = "identity"}},
        {"a page by name", "ajuda.html", {}},
        {"a page by name, compressed", "ajuda.html", {.encoding = "gzip"}},
    };
    ServedTree t;
    t.put("x.txt", bytes(70000));
    t.put("ajuda.html", "<html><body>Ajuda</body></html>\n" + bytes(3000));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.http.setFaults(c.faults);
        const QString local = t.work.file(QString("out%1.bin").arg(++n));
        const auto run = fetch(t, 2, QString("downloads/") + c.remote, local);
        EXPECT_TRUE(run->result);
        EXPECT_EQ(run->view.log, QStringList{kItem + " .. Concluído"});
        EXPECT_EQ(readAll(local), readAll(t.root.file(QString("downloads/") + c.remote)));
    }
}

// An https URL base that the server sends on to http would carry the customer's files in the
// clear: the redirect is refused with its cause; https itself works.
TEST_F(ServerAnswers, AnHttpsBaseRedirectedToHttpIsRefused)
{
    ServedTree t;
    t.put("x.txt", bytes(3000));
    TestServer https(TestServer::Kind::Http, t.root.path(), {.tls = true});
    t.session.fileServer().setTrustedCertificates(https.certificate());
    IniFile(t.iniPath()).write("ServidorDownload", "URLBase", https.url());

    const auto plain = fetch(t, 2, "downloads/x.txt", t.work.file("plain.txt"));
    EXPECT_TRUE(plain->result);
    EXPECT_EQ(readAll(t.work.file("plain.txt")), bytes(3000));

    https.setFaults({.redirect = t.http.url()});
    const QString local = t.work.write("out/x.txt", "an earlier copy");
    const auto run = fetch(t, 2, "downloads/x.txt", local);
    EXPECT_FALSE(run->result);
    EXPECT_EQ(run->view.log, kThreeFailures);
    expectCauseInEveryAttempt(run->view, "redirecionado");
    EXPECT_EQ(t.http.log(), QStringList{}); // nothing was asked in the clear
    EXPECT_EQ(readAll(local), "an earlier copy");
}

// A computer whose clock is off refuses a good certificate for its dates: the cause says so
// in Portuguese and points at the computer's date and time, for a clock behind and ahead.
TEST_F(ServerAnswers, ACertificateOutOfItsDatesPointsAtTheComputersClock)
{
    for (const CertificateDates dates :
         {CertificateDates::NotYetValid, CertificateDates::Expired}) {
        SCOPED_TRACE(int(dates));
        ServedTree t;
        t.put("x.txt", bytes(300));
        TestServer https(TestServer::Kind::Http, t.root.path(),
                         {.tls = true, .certificateDates = dates});
        t.session.fileServer().setTrustedCertificates(https.certificate());
        IniFile(t.iniPath()).write("ServidorDownload", "URLBase", https.url());
        const QString local = t.work.write("x.txt", "an earlier copy");
        const auto run = fetch(t, 2, "downloads/x.txt", local);
        EXPECT_FALSE(run->result);
        expectCauseInEveryAttempt(run->view, "o certificado do servidor não é válido na data "
                                             "deste computador (");
        expectCauseInEveryAttempt(run->view, "): confira a data e a hora do computador; ");
        EXPECT_EQ(readAll(local), "an earlier copy");
    }
}

// A server's reply goes to the journal with its control characters shown, not sent on.
TEST_F(ServerAnswers, ControlCharactersOfAReplyAreShownEscaped)
{
    ServedTree t;
    t.put("x.bin", bytes(100));
    t.ftp.setFaults({.retrReply = QString::fromUtf8("550 \x1b[2J\x1b]0;t\x07N\xc3\xa3o h\xc3\xa1") +
                                  QChar(0) + "fim"});
    const auto run = fetch(t, 0, "downloads/x.bin", t.work.file("x.bin"));
    EXPECT_FALSE(run->result);
    expectCauseInEveryAttempt(
        run->view, QString::fromUtf8("resposta FTP \"550 \\x1b[2J\\x1b]0;t\\x07Não há\\x00fim\""));
    for (const QString& line : run->view.details + run->view.failures)
        for (const QChar c : line)
            EXPECT_GE(c.unicode(), 0x20) << line.toStdString();
}

// Names and hosts holding "%" followed by a digit (every percent-encoded name does) reach the
// journal as they are.
TEST_F(ServerAnswers, PercentSignsInNamesAndHostsAreKeptInTheJournal)
{
    ServedTree t;
    struct Case
    {
        int server;
        const char* remote;
        QString shown; // the source the journal names
    } cases[] = {
        {2, "downloads/C++.dll", t.http.url() + "downloads/C%2B%2B.dll"},
        {2, "downloads/Notas,2024.xsd", t.http.url() + "downloads/Notas%2C2024.xsd"},
        {0, "downloads/100%1 a%2.txt", "downloads/100%1 a%2.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        const auto run = fetch(t, c.server, c.remote, t.work.file("missing.bin"));
        EXPECT_FALSE(run->result);
        EXPECT_EQ(run->view.failures, QStringList{c.shown + ": não baixado após 3 tentativas"});
        ASSERT_EQ(run->view.details.size(), 3);
        EXPECT_TRUE(run->view.details[0].startsWith(c.shown + ": tentativa 1 falhou: "))
            << run->view.details[0].toStdString();
    }

    // A host with a zone index, as Windows numbers them.
    IniFile(t.iniPath()).write("ServidorFTPCloud", "Host", "fe80::1%2");
    RecordingView view;
    EXPECT_FALSE(transfer::connectIfFtp(t.fields(0), view, t.session.remote()));
    ASSERT_EQ(view.failures.size(), 1);
    const QString port = QString::number(t.ftp.port());
    EXPECT_TRUE(view.failures[0].startsWith("conexão com fe80::1%2:" + port + " falhou: "))
        << view.failures[0].toStdString();
    EXPECT_TRUE(journalheader::fields(t.fields(0), t.iniPath())
                    .contains("Servidor: FTP Cloud (fe80::1%2:" + port + ")"));
}

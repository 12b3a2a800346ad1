#include "common/SecretFilter.h"
#include "run/JournalFile.h"
#include "run/JournalView.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"
#include "support/UserStateScope.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// The record's lines without their stamps; every line must carry one.
QStringList unstamped(const QString& path)
{
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d )"));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(readAll(path)).split('\n')) {
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch match = stamp.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        lines << line.mid(match.capturedLength());
    }
    return lines;
}

} // namespace

TEST(SecretFilter, BlotsOutUrlUsersAndConnectionCredentials)
{
    struct Case
    {
        const char* text;
        const char* cleaned;
    } cases[] = {
        {"ftp://tecnico:S3nha@host:21/x", "ftp://***@host:21/x"},
        {"falhou http://u@127.0.0.1/a e https://a:b@c/d",
         "falhou http://***@127.0.0.1/a e https://***@c/d"},
        {"Driver={X};Server=s;UID=sa;PWD=S3nha;", "Driver={X};Server=s;UID=***;PWD=***;"},
        {"uid = sa ; pwd={S3;n}}ha};Database=b", "uid=***; pwd=***;Database=b"},
        {"Password=S3nha;User ID=sa", "Password=***;User ID=***"},
        {"Falha #001: UPDATE Clientes SET Nome = 'x'",
         "Falha #001: UPDATE Clientes SET Nome = 'x'"},
        {"contato@empresa.com.br", "contato@empresa.com.br"},
        // Malformed proxy variables, as the journal gets them from the transfer library.
        {"curl 5: Unsupported proxy syntax in 'http://velor:se nha@127.0.0.1:3128'",
         "curl 5: Unsupported proxy syntax in 'http://***@127.0.0.1:3128'"},
        {"curl 5: Unsupported proxy syntax in 'velor:se nha@127.0.0.1:3128:3128'",
         "curl 5: Unsupported proxy syntax in '***@127.0.0.1:3128:3128'"},
        {"http://velor:s@nha@proxy:abc", "http://***@proxy:abc"},
        {"rota para http://127.0.0.1:80: proxy do ambiente (http_proxy=http://v:s nha@h:1:1)",
         "rota para http://127.0.0.1:80: proxy do ambiente (http_proxy=http://***@h:1:1)"},
        {"Falha: https://u:p@host/a@b.xsd: não baixado",
         "Falha: https://***@host/a@b.xsd: não baixado"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(secretfilter::clean(QString::fromUtf8(c.text)), QString::fromUtf8(c.cleaned))
            << c.text;
}

// One address at a time, parsed or not: what a setting or a variable holds, and a whole URL.
TEST(SecretFilter, AddressesLoseTheirUserPartWhateverTheirShape)
{
    struct Case
    {
        const char* address;
        const char* without; // withoutUserPart
        const char* shown;   // shownUrl
    } cases[] = {
        {"http://u:p@h:3128/", "http://h:3128/", "http://***@h:3128/"},
        {"http://velor:se nha@127.0.0.1:3128", "http://127.0.0.1:3128",
         "http://***@127.0.0.1:3128"},
        {"http://velor:senha@127.0.0.1:3128:3128", "http://127.0.0.1:3128:3128",
         "http://***@127.0.0.1:3128:3128"},
        {"http://velor:senha@proxy:porta", "http://proxy:porta", "http://***@proxy:porta"},
        {"velor:se nha@proxy:3128", "proxy:3128", "***@proxy:3128"},
        {"http://u:p@ss@host/x", "http://host/x", "http://***@host/x"},
        {"http://host:80/", "http://host:80/", "http://host:80/"},
        {"http://host/downloads/a%40b.xsd", "http://host/downloads/a%40b.xsd",
         "http://host/downloads/a%40b.xsd"},
        {"http://host/a@b.xsd", "http://b.xsd", "http://host/a@b.xsd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(secretfilter::withoutUserPart(c.address), c.without) << c.address;
        EXPECT_EQ(secretfilter::shownUrl(c.address), c.shown) << c.address;
    }
}

TEST(Journal, RecordsWhatTheUserSawAndTheDetailsInOrderAndPassesEverythingOn)
{
    TempDir dir;
    QDir().mkpath(dir.file("VELOR"));
    RecordingView screen;
    screen.damagedAnswers.push_back(OperationView::DamagedEntryAnswer::Skip);
    JournalView journal(screen, dir.file("VELOR"), "ACBe NF-e",
                        {"Aplicativo: X", "Servidor: Download (http://h/)"});
    journal.appendLine("Baixando...");
    journal.appendToLastLine(" .. Concluído");
    journal.detail("a.xsd: tentativa 1 falhou: status HTTP 404");
    journal.failure("a.xsd: não baixado após 3 tentativas");
    journal.warning("Falha ao Carregar\r\rErro: x");
    journal.setBarMax(OperationView::Bar::Total, 3);
    EXPECT_EQ(journal.askDamagedEntry("b.dll", "CRC"), OperationView::DamagedEntryAnswer::Skip);
    ASSERT_TRUE(journal.finish(Outcome::SomethingFailed)) << journal.problem().toStdString();

    // The screen got everything, the detail only through its own channel.
    EXPECT_EQ(screen.log, (QStringList{"Baixando... .. Concluído"}));
    EXPECT_EQ(screen.messages, (QStringList{"Aviso: Falha ao Carregar\r\rErro: x"}));
    EXPECT_EQ(screen.details, (QStringList{"a.xsd: tentativa 1 falhou: status HTTP 404"}));
    EXPECT_EQ(screen.failures, (QStringList{"a.xsd: não baixado após 3 tentativas"}));
    EXPECT_EQ(screen.total.max(), 3);

    const QString path =
        dir.file("VELOR/Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log");
    EXPECT_EQ(journal.path(), path);
    QStringList lines = unstamped(path);
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"=== Operação: ACBe NF-e", "Versão: 4.51"}));
    EXPECT_TRUE(lines[2].startsWith("Usuário: ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("Máquina: ")) << lines[3].toStdString();
    EXPECT_TRUE(lines.last().startsWith("=== Fim"));
    lines.removeAt(lines.size() - 2); // the duration varies
    EXPECT_EQ(lines.mid(4), (QStringList{
                                "Campo: Aplicativo: X",
                                "Campo: Servidor: Download (http://h/)",
                                "Log: Baixando...",
                                "Log+:  .. Concluído",
                                "Detalhe: a.xsd: tentativa 1 falhou: status HTTP 404",
                                "Falha: a.xsd: não baixado após 3 tentativas",
                                "Aviso: Falha ao Carregar | Erro: x",
                                "Pergunta: entrada danificada b.dll (CRC) -> ignorar",
                                "Resultado: 1 (concluída com falhas)",
                                "Falhas: 1",
                                "=== Fim",
                            }));
}

// "Falhas" counts what failed as the user counts it: failed items and error reports, not the
// attempts that led to them.
TEST(Journal, FailuresCountItemsAndErrorReportsNotAttempts)
{
    struct Case
    {
        int attempts; // detail(): one attempt's cause
        int items;    // failure(): an item that failed
        int errors;   // errorReport()
        int counted;
    } cases[] = {{0, 0, 0, 0}, {3, 0, 0, 0}, {3, 1, 0, 1}, {6, 2, 0, 2}, {0, 1, 1, 2}};
    for (const Case& c : cases) {
        TempDir dir;
        RecordingView screen;
        JournalView journal(screen, dir.path(), "on-Line", {});
        for (int i = 0; i < c.attempts; ++i)
            journal.detail(QString("a.sql: tentativa %1 falhou").arg(i + 1));
        for (int i = 0; i < c.items; ++i)
            journal.failure("a.sql: não baixado após 3 tentativas");
        for (int i = 0; i < c.errors; ++i)
            journal.errorReport("Erro");
        EXPECT_EQ(journal.failures(), c.counted);
        ASSERT_TRUE(journal.finish(Outcome::SomethingFailed));
        EXPECT_TRUE(unstamped(journal.path()).contains(QString("Falhas: %1").arg(c.counted)))
            << c.attempts << " " << c.items << " " << c.errors;
    }
}

TEST(Journal, RecordsFollowEachOtherInTheMonthsFileAndALargeOneGoesWhole)
{
    TempDir dir;
    RecordingView screen;
    {
        JournalView first(screen, dir.path(), "on-Line", {});
        first.appendLine("primeiro");
        ASSERT_TRUE(first.finish(Outcome::Success));
    }
    JournalView second(screen, dir.path(), "off-Line", {});
    const QString line = QString(100, QChar(u'é'));
    for (int i = 0; i < 20000; ++i) // well above one chunk
        second.appendLine(QString::number(i) + line);
    ASSERT_TRUE(second.finish(Outcome::EndedEarly));

    const QStringList lines = unstamped(second.path());
    ASSERT_EQ(lines.count("=== Fim"), 2);
    EXPECT_TRUE(lines.contains("Log: primeiro"));
    EXPECT_TRUE(lines.contains("Resultado: 0 (concluída sem falhas)"));
    EXPECT_TRUE(lines.contains("Resultado: 2 (encerrada antes do fim)"));
    int expected = 0;
    for (const QString& l : lines) {
        if (l.startsWith("Log: ") && l != "Log: primeiro") {
            ASSERT_EQ(l, "Log: " + QString::number(expected) + line);
            ++expected;
        }
    }
    EXPECT_EQ(expected, 20000);
    EXPECT_EQ(screen.log.size(), 20001);
}

// A line of a generated statement many MB long is kept to its first Mi characters with its
// length, so that one line never takes a record past its bound.
TEST(Journal, AHugeLineIsCutWithItsLength)
{
    TempDir dir;
    RecordingView screen;
    JournalView journal(screen, dir.path(), "off-Line", {});
    const QString huge = "INSERT INTO Itens VALUES " + QString(3 << 20, QChar(u'é'));
    journal.detail(huge);
    journal.appendLine("depois");
    ASSERT_TRUE(journal.finish(Outcome::Success));

    const QStringList lines = unstamped(journal.path());
    const QString cut = "… (linha cortada: " + QString::number(huge.size()) + " caracteres)";
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const QString& line) { return line.endsWith(cut); });
    ASSERT_NE(at, lines.end());
    EXPECT_TRUE(at->contains(huge.left(1 << 20).mid(1000)));
    EXPECT_LT(at->size(), (1 << 20) + 100);
    EXPECT_TRUE(lines.contains("Log: depois"));
    EXPECT_LT(QFileInfo(journal.path()).size(), 4 << 20); // UTF-8 of a Mi characters and a few
    EXPECT_EQ(screen.details.value(0), huge);             // the screen's own view is not cut
}

// Without its main folder the record goes to the user's own folder, and the main folder is
// not made; a main folder made by the operation itself gets it.
TEST(Journal, TheRecordNeverMakesTheMainFolder)
{
    struct Case
    {
        const char* name;
        bool mainExists;
        bool madeByTheRun;
    } cases[] = {
        {"existing main folder", true, false},
        {"missing main folder", false, false},
        {"main folder made by the operation", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        UserStateScope state(dir.file("estado"));
        const QString main = dir.file("VELOR");
        if (c.mainExists)
            QDir().mkpath(main);
        RecordingView screen;
        JournalView journal(screen, main, "on-Line", {});
        journal.appendLine("linha");
        if (c.madeByTheRun)
            QDir().mkpath(main);
        ASSERT_TRUE(journal.finish(Outcome::Success)) << journal.problem().toStdString();

        const bool underMain = c.mainExists || c.madeByTheRun;
        const QString expected = underMain ? journalfile::path(main, QDate::currentDate())
                                           : journalfile::fallbackPath(QDate::currentDate());
        EXPECT_EQ(journal.path(), expected);
        EXPECT_TRUE(unstamped(expected).contains("Log: linha"));
        EXPECT_EQ(QFileInfo::exists(main), underMain);
        EXPECT_EQ(QFileInfo::exists(journalfile::fallbackFolder()), !underMain);
    }
}

// A journal that cannot go under the main folder goes whole to the user's own folder; when
// that fails as well, the run is told and nothing else changes.
TEST(Journal, AJournalThatCannotBeWrittenIsReportedAndChangesNothingElse)
{
    for (const bool userFolderWorks : {true, false}) {
        SCOPED_TRACE(userFolderWorks);
        TempDir dir;
        dir.write("VELOR/Logs", "a file where the folder should be");
        // A file in the way of the user's folder too: as root nothing else stops a write.
        if (!userFolderWorks)
            dir.write("estado", "a file where the folder should be");
        UserStateScope state(dir.file("estado"));
        RecordingView screen;
        JournalView journal(screen, dir.file("VELOR"), "Atualizar", {});
        journal.appendLine("linha");
        EXPECT_EQ(journal.finish(Outcome::Success), userFolderWorks);
        EXPECT_EQ(screen.log, QStringList{"linha"});
        EXPECT_EQ(readAll(dir.file("VELOR/Logs")), "a file where the folder should be");
        if (userFolderWorks) {
            EXPECT_EQ(journal.path(), journalfile::fallbackPath(QDate::currentDate()));
            EXPECT_TRUE(unstamped(journal.path()).contains("Log: linha"));
            EXPECT_TRUE(journal.problem().isEmpty());
        } else {
            EXPECT_EQ(journal.problem(), "não foi possível criar a pasta " +
                                             QDir::toNativeSeparators(dir.file("VELOR/Logs")) +
                                             ": o arquivo já existe");
            EXPECT_FALSE(journal.partlyWritten());
        }
    }
}

// Runs side by side on one main folder (or one user folder): each record stays whole.
TEST(Journal, RecordsOfRunsSideBySideNeverMix)
{
    TempDir dir;
    constexpr int kRuns = 4;
    constexpr int kLines = 15000; // a record of about 2.5 MB each
    std::vector<std::thread> runs;
    for (int r = 0; r < kRuns; ++r)
        runs.emplace_back([&, r] {
            RecordingView screen;
            JournalView journal(screen, dir.path(), QString("run%1").arg(r), {});
            for (int i = 0; i < kLines; ++i)
                journal.appendLine(QString("run%1 linha %2 ").arg(r).arg(i) + QString(120, 'x'));
            EXPECT_TRUE(journal.finish(Outcome::Success));
        });
    for (std::thread& run : runs)
        run.join();

    QString current;
    int records = 0;
    for (const QString& line : unstamped(journalfile::path(dir.path(), QDate::currentDate()))) {
        if (line.startsWith("=== Operação: ")) {
            ASSERT_TRUE(current.isEmpty()) << "a record began inside another";
            current = line.mid(14);
            ++records;
        } else if (line == "=== Fim") {
            current.clear();
        } else if (line.startsWith("Log: ")) {
            ASSERT_TRUE(line.startsWith("Log: " + current + " ")) << line.left(40).toStdString();
        }
    }
    EXPECT_EQ(records, kRuns);
}

TEST(JournalFile, KeepsTheTwelveNewestMonthsAndNothingElseIsTouched)
{
    TempDir dir;
    for (int i = 0; i < 14; ++i) // 2025-01 .. 2026-02
        dir.write(
            "Logs/" +
                QFileInfo(journalfile::path(dir.path(), QDate(2025, 1, 1).addMonths(i))).fileName(),
            "x");
    dir.write("Logs/outro.log", "x");
    dir.write("Logs/CentralVELOR-2020-1.log", "x");
    journalfile::prune(dir.file("Logs"));
    const QStringList kept = QDir(dir.file("Logs")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(kept.size(), 14) << kept.join(' ').toStdString();
    EXPECT_EQ(kept.first(), "CentralVELOR-2020-1.log");
    EXPECT_EQ(kept[1], "CentralVELOR-2025-03.log");
    EXPECT_EQ(kept[12], "CentralVELOR-2026-02.log");
    EXPECT_EQ(kept.last(), "outro.log");
}

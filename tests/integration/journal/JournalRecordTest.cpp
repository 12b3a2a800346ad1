#include "../database/DatabaseSandbox.h"
#include "cli/CliApp.h"
#include "common/Paths.h"
#include "dbupdate/OfflineUpdate.h"
#include "fiscal/AcbrPackages.h"
#include "fiscal/AsxPackage.h"
#include "install/ApplicationUpdate.h"
#include "install/AuxiliaryPackages.h"
#include "run/JournalFile.h"
#include "run/JournalHeader.h"
#include "run/JournalView.h"
#include "run/OperationFrame.h"
#include "run/SessionOperations.h"
#include "support/Expected.h"
#include "support/FakeCredentials.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/UserStateScope.h"
#include "support/ZipMaker.h"
#include "transfer/PackageList.h"
#include "transfer/ServerSettings.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A password that nothing but the credential store and the URL base ever holds.
const QString kSecret = QStringLiteral("Kz8-senhaUnica-Qw3");

QString journalPath(const QString& mainFolder)
{
    return mainFolder + "/Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log";
}

QString journalText(const QString& mainFolder)
{
    return QString::fromUtf8(readAll(journalPath(mainFolder)));
}

// The record's lines that start with mark, without their stamps.
QStringList linesMarked(const QString& text, const QString& mark)
{
    QStringList found;
    for (const QString& line : text.split('\n')) {
        const qsizetype at = line.indexOf(' ', line.indexOf(' ') + 1); // after date and time
        if (at > 0 && line.mid(at + 1).startsWith(mark))
            found << line.mid(at + 1);
    }
    return found;
}

// Runs an operation of the tree under a journal; gives the record's text.
template <typename Operation>
QString journaled(ServedTree& t, const Fields& f, const QString& name, RecordingView& screen,
                  Operation operation)
{
    JournalView journal(screen, f.mainFolder, name, journalheader::fields(f, t.iniPath()));
    const Outcome outcome = frame::run(journal, [&] { return operation(f, journal, t.session); });
    EXPECT_TRUE(journal.finish(outcome)) << journal.problem().toStdString();
    return journalText(f.mainFolder);
}

// The CLI over the HTTP test server, as a technician runs it: acbr-nfe into a fresh folder.
struct CliRun
{
    int status;
    QString out;
    QString err;
};

class CliJournal : public ::testing::Test
{
protected:
    TempDir root;
    TempDir work;
    TestServer http{TestServer::Kind::Http, root.path()};

    QString mainFolder() const { return work.file("VELOR"); }

    void serve(const QByteArray& list, const QStringList& present)
    {
        root.write("downloads/ListaACBrNFe.txt", list);
        for (const QString& name : present)
            root.write("downloads/ACBrNFe/" + name, "<xs:schema/>");
    }

    CliRun run(const QString& urlBase)
    {
        work.write("CentralVELOR.ini", QStringLiteral("[TFrmPrincipal]\r\n"
                                                      "vServidor_ItemIndex=2\r\n"
                                                      "vPastaPrincipal_Text=%1\r\n"
                                                      "vPastaSchemas_Text=%1/Schemas\r\n"
                                                      "[ServidorDownload]\r\nURLBase=%2\r\n")
                                           .arg(mainFolder(), urlBase)
                                           .toUtf8());
        QString inText, outText, errText;
        QTextStream in(&inText), out(&outText), err(&errText);
        const int status = cli::run({"acbr-nfe"}, work.path(), {in, out, err, false});
        return {status, outText, errText};
    }
};

} // namespace

TEST_F(CliJournal, ASuccessfulRunLeavesARecordAndNoPathOnStderr)
{
    serve("a.xsd\r\nb.xsd\r\n", {"a.xsd", "b.xsd"});
    const CliRun r = run(http.url());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Diário")) << r.err.toStdString();

    const QString text = journalText(mainFolder());
    for (const QString& expected :
         QStringList{QString("=== Operação: ACBe NF-e\n"), QString("Versão: 4.51\n"),
                     "Campo: Servidor: Download (" + http.url() + ")\n",
                     "Campo: Pasta principal: " + QDir::toNativeSeparators(mainFolder()) + "\n",
                     QString("Log: Baixando Arquivos da Lista ... ListaACBrNFe.txt\n"),
                     QString("Log+:  .. Concluído\n"),
                     QString("Resultado: 0 (concluída sem falhas)\n"), QString("Falhas: 0\n")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << text.toStdString();
    EXPECT_FALSE(text.contains("Detalhe:"));
}

TEST_F(CliJournal, AFailedRunRecordsItsCausesNamesTheJournalAndKeepsTheSecretOut)
{
    serve("a.xsd\r\nfalta.xsd\r\n..\\fora.xsd\r\n", {"a.xsd"});
    // A URL base with a user part: the password in it must reach no journal line.
    QString withUser = http.url();
    withUser.replace("http://", "http://tecnico:" + kSecret + "@");
    const CliRun r = run(withUser);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Diário: " + QDir::toNativeSeparators(journalPath(mainFolder()))))
        << r.err.toStdString();

    const QString text = journalText(mainFolder());
    EXPECT_FALSE(text.contains(kSecret)) << text.toStdString();
    EXPECT_FALSE(text.contains("tecnico")) << text.toStdString();
    EXPECT_TRUE(text.contains("Campo: Servidor: Download (" + http.url() + ")\n"))
        << text.toStdString();
    // Each failed attempt with the server's status and the transfer library's text.
    for (int attempt = 1; attempt <= 3; ++attempt)
        EXPECT_TRUE(text.contains(
            QString("falta.xsd: tentativa %1 falhou: status HTTP 404; curl 22: ").arg(attempt)))
            << text.toStdString();
    // The failures as the user counts them: the file not fetched after its three attempts and
    // the refused entry, in list order.
    const QStringList failures = linesMarked(text, "Falha: ");
    ASSERT_EQ(failures.size(), 2) << text.toStdString();
    EXPECT_TRUE(failures[0].startsWith("Falha: http://***@127.0.0.1:"))
        << failures[0].toStdString();
    EXPECT_TRUE(failures[0].endsWith("/downloads/ACBrNFe/falta.xsd: não baixado após 3 tentativas"))
        << failures[0].toStdString();
    EXPECT_TRUE(failures[1].startsWith("Falha: entrada \"..\\fora.xsd\" recusada: sai da pasta "))
        << failures[1].toStdString();
    EXPECT_TRUE(text.contains("Resultado: 1 (concluída com falhas)\n"));
    EXPECT_TRUE(text.contains("Falhas: 2\n")) << text.toStdString();
}

TEST_F(CliJournal, AJournalThatCannotBeWrittenLeavesTheOutcomeAsItWas)
{
    serve("a.xsd\r\nfalta.xsd\r\n", {"a.xsd"});
    const CliRun written = run(http.url());
    ASSERT_TRUE(QFile::exists(journalPath(mainFolder())));

    // As root a read-only folder is still writable: a file in the folder's place is what
    // no user can write through.
    QDir(work.file("VELOR/Logs")).removeRecursively();
    work.write("VELOR/Logs", "not a folder");
    {
        // The user's own folder takes the record, and the CLI names it.
        UserStateScope state(work.file("estado"));
        const CliRun elsewhere = run(http.url());
        EXPECT_EQ(elsewhere.status, written.status);
        EXPECT_EQ(elsewhere.out, written.out);
        const QString fallback = journalfile::fallbackPath(QDate::currentDate());
        EXPECT_TRUE(elsewhere.err.endsWith("Diário: " + QDir::toNativeSeparators(fallback) + "\n"))
            << elsewhere.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(readAll(fallback)).contains(" === Operação: ACBe NF-e\n"));
    }
    UserStateScope state(work.write("estado2", "not a folder either"));
    const CliRun refused = run(http.url());
    EXPECT_EQ(refused.status, written.status);
    EXPECT_EQ(refused.out, written.out);
    EXPECT_FALSE(refused.err.contains("Diário: ")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Diário não gravado: não foi possível criar a pasta "))
        << refused.err.toStdString();
    EXPECT_EQ(refused.err.count("Diário"), 1);
    EXPECT_EQ(readAll(work.file("VELOR/Logs")), "not a folder");
}

TEST(Journal, AMissingFileOnTheFtpServerGivesItsReplyAndNoPassword)
{
    ServedTree t;
    TestServer::Options options;
    options.user = QStringLiteral("tecnico");
    options.password = kSecret;
    TestServer ftp(TestServer::Kind::Ftp, t.root.path(), options);
    ftp.writeSettings(t.iniPath(), transfer::serversettings::ftpCloud);
    static_cast<FakeCredentials&>(t.session.credentials())
        .passwords[transfer::serversettings::ftpCloud] = kSecret;
    t.put("ListaACBrNFe.txt", "a.xsd\r\nfalta.xsd\r\n");
    t.put("ACBrNFe/a.xsd", "<a/>");
    const Fields f = t.fields(0);

    RecordingView screen;
    JournalView journal(screen, f.mainFolder, "ACBe NF-e", journalheader::fields(f, t.iniPath()));
    const Outcome outcome =
        frame::run(journal, [&] { return fiscal::installAcbrNFe(f, journal, t.session.remote()); });
    EXPECT_EQ(outcome, Outcome::SomethingFailed);
    ASSERT_TRUE(journal.finish(outcome)) << journal.problem().toStdString();

    const QString text = journalText(f.mainFolder);
    EXPECT_FALSE(text.contains(kSecret)) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QString("Campo: Servidor: FTP Cloud (127.0.0.1:%1)\n").arg(ftp.port())))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains("downloads/ACBrNFe/falta.xsd: tentativa 3 falhou: resposta FTP \"550"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("curl 78: ")) << text.toStdString();
    EXPECT_EQ(screen.details.size(), 3);
    EXPECT_EQ(screen.failures,
              QStringList{"downloads/ACBrNFe/falta.xsd: não baixado após 3 tentativas"});
    EXPECT_TRUE(text.contains("Falhas: 1\n")) << text.toStdString();
}

TEST(Journal, AFailingBatchGivesTheDatabasesDiagnostics)
{
    DatabaseSandbox box("SQLite3");
    const QString database = makeSqliteDatabase(box.dir);
    box.writePrincipal(PrincipalXml{0, database});
    const QString script = "Atualizacao_Banco_Path_2024-02_20.sql";
    box.dir.write("pendrive/ListaPaths2020.txt", script.toUtf8() + "\r\n");
    box.dir.write("pendrive/" + script, "INSERT INTO Inexistente\r\n  VALUES (1)\r\nGO\r\n");
    box.view.folderAnswers.push_back(box.dir.file("pendrive"));

    JournalView journal(box.view, box.fields.mainFolder, "off-Line",
                        journalheader::fields(box.fields, box.session.iniPath()));
    const Outcome outcome =
        frame::run(journal, [&] { return run::updateOffline(box.fields, journal, box.session); });
    EXPECT_EQ(outcome, Outcome::SomethingFailed);
    ASSERT_TRUE(journal.finish(outcome)) << journal.problem().toStdString();

    const QString text = journalText(box.fields.mainFolder);
    EXPECT_TRUE(text.contains("Log: Falha #001: INSERT INTO Inexistente\n")) << text.toStdString();
    const QRegularExpression cause(
        "Falha: " + QRegularExpression::escape(script) +
        ": lote \"INSERT INTO Inexistente\" falhou: SQLSTATE [0-9A-Z]{5}, erro nativo -?\\d+: "
        ".*no such table: Inexistente");
    EXPECT_TRUE(cause.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(
        text.contains("Pergunta: Selecione a Pasta de Destino -> " + box.dir.file("pendrive")))
        << text.toStdString();
}

// A script the list names but the chosen folder lacks: the copy's failure with the system's
// reason, before the warning that ends the update.
TEST(Journal, AScriptThatCannotBeCopiedGivesTheSystemsReason)
{
    DatabaseSandbox box("SQLite3");
    box.writePrincipal(PrincipalXml{0, makeSqliteDatabase(box.dir)});
    const QString script = "Atualizacao_Banco_Path_2024-02_20.sql";
    box.dir.write("pendrive/ListaPaths2020.txt", script.toUtf8() + "\r\n");
    box.view.folderAnswers.push_back(box.dir.file("pendrive"));

    JournalView journal(box.view, box.fields.mainFolder, "off-Line",
                        journalheader::fields(box.fields, box.session.iniPath()));
    const Outcome outcome =
        frame::run(journal, [&] { return run::updateOffline(box.fields, journal, box.session); });
    EXPECT_EQ(outcome, Outcome::EndedEarly);
    ASSERT_TRUE(journal.finish(outcome)) << journal.problem().toStdString();

    const QString text = journalText(box.fields.mainFolder);
    EXPECT_EQ(linesMarked(text, "Falha: "),
              QStringList{"Falha: não foi possível copiar " +
                          paths::in(box.dir.file("pendrive"), script) + " para " +
                          paths::in(paths::in(box.fields.mainFolder, "Downloads"), script) +
                          ": arquivo ou pasta não encontrado"})
        << text.toStdString();
    EXPECT_TRUE(text.contains("Aviso: Falha ao Baixar o Arquivo: " + script + "\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Falhas: 1\n")) << text.toStdString();
}

TEST(Journal, ARefusedLoginGivesTheServersReplyAndNoPassword)
{
    ServedTree t;
    TestServer::Options options;
    options.password = kSecret;
    TestServer ftp(TestServer::Kind::Ftp, t.root.path(), options);
    ftp.writeSettings(t.iniPath(), transfer::serversettings::ftpCloud);
    static_cast<FakeCredentials&>(t.session.credentials())
        .passwords[transfer::serversettings::ftpCloud] = kSecret;
    ftp.setFaults({.refuseLogin = true});
    const Fields f = t.fields(0);

    RecordingView screen;
    JournalView journal(screen, f.mainFolder, "ACBe NF-e", journalheader::fields(f, t.iniPath()));
    const Outcome outcome =
        frame::run(journal, [&] { return fiscal::installAcbrNFe(f, journal, t.session.remote()); });
    ASSERT_TRUE(journal.finish(outcome)) << journal.problem().toStdString();

    const QString text = journalText(f.mainFolder);
    EXPECT_FALSE(text.contains(kSecret)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString("Falha: conexão com 127.0.0.1:%1 falhou: resposta FTP 530; "
                                      "curl 67: ")
                                  .arg(ftp.port())))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Resultado: 2 (encerrada antes do fim)\n")) << text.toStdString();
}

// A file standing where a folder must be made or a file is to be moved, a folder where a file
// is to be deleted: the operation goes on as before, the StatusLog shows nothing of it, and the
// journal names the path and the system's reason, each counted once.
TEST(Journal, FoldersAndFilesThatCannotBeMadeOrMovedGiveTheSystemsReason)
{
    using Run = std::function<Outcome(const Fields&, OperationView&, Session&)>;
    const Run acbrNFe = [](const Fields& f, OperationView& v, Session& s) {
        return fiscal::installAcbrNFe(f, v, s.remote());
    };
    const Run auxiliaries = [](const Fields& f, OperationView& v, Session& s) {
        return install::updateAuxiliaryPackages(f, v, s.remote());
    };
    const Run asx = [](const Fields& f, OperationView& v, Session& s) {
        return run::installAsxPackage(f, v, s);
    };
    const auto in = [](const QString& folder, const char* name) {
        return paths::in(folder, paths::local(QString::fromUtf8(name)));
    };
    struct Case
    {
        const char* what;
        QStringList files; // below the main folder, written before the run
        Run run;
        std::function<QStringList(const Fields&)> failures;
    } cases[] = {
        {"a file where a work folder goes",
         {"Fiscal/XMLsDestinados"},
         acbrNFe,
         [&](const Fields& f) {
             return QStringList{"não foi possível criar a pasta " +
                                in(f.fiscalFolder, "XMLsDestinados") + ": o arquivo já existe"};
         }},
        {"a file where the work folders' parent goes",
         {"Fiscal"},
         acbrNFe,
         [&](const Fields& f) {
             QStringList lines{"não foi possível criar a pasta " + f.fiscalFolder +
                               ": o arquivo já existe"};
             for (const char* below : {"NFeACBr", "NFeACBr\\Retornos", "XMLsDestinados"})
                 lines << "não foi possível criar a pasta " + in(f.fiscalFolder, below) +
                              ": uma parte do caminho não é uma pasta";
             return lines;
         }},
        {"a backup already where an unwanted file is to go",
         {"Sistema/velho.dll", "Backups/velho.dll"},
         auxiliaries,
         [&](const Fields& f) {
             return QStringList{"não foi possível mover " + in(f.systemFolder, "velho.dll") +
                                " para " + in(in(f.mainFolder, "Backups"), "velho.dll") +
                                ": o arquivo já existe"};
         }},
        {"a folder where an obsolete file is to be deleted",
         {"Sistema/Asx.dll/dentro.txt"},
         asx,
         [&](const Fields& f) {
             // Windows refuses to delete a folder as a file with "access denied".
             return QStringList{
                 "não foi possível excluir " + in(f.systemFolder, "Asx.dll") +
                 (expected::windows ? ": permissão negada" : ": o nome é de uma pasta")};
         }},
    };
    for (const Case& c : cases) {
        ServedTree t;
        t.put("ListaAsx.txt", "x509cert.tlb\r\n"); // the type library brought by the list
        t.put("ListaAsxNFe.txt", "");
        t.put("ListaAsxSchemas.txt", "");
        t.put("AsxNFe/x509cert.tlb", "MSFT");
        t.put("ListaACBrNFe.txt", "a.xsd\r\n");
        t.put("ACBrNFe/a.xsd", "<a/>");
        t.put("ListaAtual.txt", "novo.dll\r\n");
        t.put("ListaExcluir.txt", "velho.dll\r\n");
        t.put("Arquivos/novo.dll", "novo");
        for (const QString& file : c.files)
            t.work.write(file, "um arquivo");
        const Fields f = t.fields(2);

        RecordingView screen;
        const QString text = journaled(t, f, "teste", screen, c.run);
        const QStringList expected = c.failures(f);
        EXPECT_EQ(screen.failures, expected) << c.what;
        QStringList marked;
        for (const QString& line : expected)
            marked << "Falha: " + line;
        EXPECT_EQ(linesMarked(text, "Falha: "), marked) << c.what << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QString("Falhas: %1\n").arg(expected.size())))
            << c.what << "\n"
            << text.toStdString();
        EXPECT_FALSE(screen.log.join('\n').contains("não foi possível")) << c.what;
        EXPECT_EQ(readAll(t.work.file(c.files.last())), "um arquivo") << c.what;
    }
}

// A damaged entry read three times at the user's request, then skipped: each failing read's
// error is in the record (in the question it led to), and the entry counts as one failure.
TEST(Journal, ADamagedEntryRetriedCountsOnceWithEachReadsError)
{
    ServedTree t;
    ZipEntry damaged{"Caudal.dll", "dados danificados"};
    damaged.stored = true;
    damaged.damageCrc = true;
    const QString zip = t.root.file("downloads/Atualizacoes/Sistemas/Caudal.zip");
    QDir().mkpath(QFileInfo(zip).path());
    ASSERT_TRUE(makeZip(zip, {{"Caudal.exe", "novo exe"}, damaged}));
    Fields f = t.fields(2);
    f.systemIndex = 2;
    f.startMenuShortcut = false;
    f.desktopShortcut = false;

    RecordingView screen;
    using Answer = OperationView::DamagedEntryAnswer;
    screen.damagedAnswers = {Answer::Retry, Answer::Retry, Answer::Skip};
    const QString text = journaled(t, f, "Atualizar", screen,
                                   [](const Fields& fields, OperationView& v, Session& s) {
                                       return install::updateApplication(fields, v, s.remote());
                                   });

    const QStringList questions = linesMarked(text, "Pergunta: ");
    ASSERT_EQ(questions.size(), 3) << text.toStdString();
    const QRegularExpression asked(
        R"(^Pergunta: entrada danificada Caudal\.dll \((ZIP bad CRC: .+)\) -> (.+)$)");
    QStringList answers;
    for (const QString& question : questions) {
        const QRegularExpressionMatch match = asked.match(question);
        ASSERT_TRUE(match.hasMatch()) << question.toStdString();
        answers << match.captured(2);
    }
    EXPECT_EQ(answers, QStringList({"tentar de novo", "tentar de novo", "ignorar"}));
    const QStringList failures = linesMarked(text, "Falha: ");
    ASSERT_EQ(failures.size(), 1) << text.toStdString();
    EXPECT_TRUE(failures[0].startsWith("Falha: entrada \"Caudal.dll\" não extraída: danificado: "
                                       "ZIP bad CRC: "))
        << failures[0].toStdString();
    EXPECT_TRUE(text.contains("Resultado: 1 (concluída com falhas)\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Falhas: 1\n")) << text.toStdString();
    EXPECT_EQ(readAll(paths::in(f.systemFolder, "Caudal.exe")), "novo exe");
}

// A list past the bound is refused whole, as one that cannot be read: nothing of it is
// fetched, and the journal says why.
TEST(Journal, AListPastTheBoundIsRefusedWholeAndTheRecordSaysWhy)
{
    ServedTree t;
    t.put("ListaACBrNFe.txt", QByteArray("a.xsd\r\n").repeated(transfer::kListEntryLimit + 1));
    t.put("ACBrNFe/a.xsd", "<a/>");
    const Fields f = t.fields(2);
    RecordingView screen;
    const QString text = journaled(t, f, "ACBe NF-e", screen, run::installAcbrNFe);
    const QString list = transfer::localList(f, "ListaACBrNFe.txt");
    EXPECT_EQ(screen.messages,
              QStringList{"Erro: Não foi possível abrir o arquivo \"" + list + "\"."});
    EXPECT_TRUE(text.contains(" Detalhe: ListaACBrNFe.txt: lista com mais de 100000 entradas\n"))
        << text.left(3000).toStdString();
    EXPECT_EQ(t.http.logLines("GET /downloads/ACBrNFe/").size(), 0);
}

#include "dbupdate/Batch.h"
#include "common/OperationError.h"
#include "common/SystemErrorText.h"
#include "dbupdate/FailureList.h"
#include "dbupdate/ScriptFile.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

using namespace dbupdate;

namespace {
QStringList lines(const char* text)
{
    return QString::fromUtf8(text).split('\n');
}
QString show(const std::vector<Batch>& batches)
{
    QStringList parts;
    for (const Batch& b : batches)
        parts << (b.isRule() ? "R[" : "[") + b.lines.join('|') + "]";
    return parts.join(' ');
}
} // namespace

TEST(BatchSplitter, SeparatorsAndRuleBatches)
{
    struct Case
    {
        const char* script;
        const char* batches;
        int goLines; // the current bar's Max is this minus 1
    } cases[] = {
        {"A\nGO\nB", "[A] [B]", 1},
        {"A\ngo\nB\nGo\nC\ngO", "[A] [B] [C]", 3},
        {"A\n GO\nB", "[A| GO|B]", 0},               // a leading blank is no separator
        {"A\nGO;\nB", "[A|GO;|B]", 1},               // nor is a semicolon after it
        {"A\nGO \nB", "[A|GO |B]", 1},               // nor a trailing blank
        {"A\nGOTO fim\nB\nGO", "[A|GOTO fim|B]", 2}, // GOTO stays but counts for the bar
        {"A\nB", "[A|B]", 0},                        // no final separator: every line kept
        {"A\nGO\nGO\nB", "[A] [] [B]", 2},           // two separators: a batch without lines
        {"GO\nA", "[] [A]", 1},
        {"A\nGO\n", "[A] []", 1},  // a blank line after the last GO
        {"G\nO\nX", "[G|O|X]", 2}, // one-letter pieces of GO count
        {"-- Regra x\nSELECT 1\nGO\nC", "R[-- Regra x|SELECT 1] [C]", 1},
        {" -- Regra x\nGO", "[ -- Regra x]", 1}, // nothing may come before the rule mark
        {"-- regra x\nGO", "[-- regra x]", 1},   // exact case
        {"C\nGO\n-- Regra tarde\nGO\nD", "[C] R[-- Regra tarde] [D]", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(splitBatches(lines(c.script))), c.batches) << c.script;
        EXPECT_EQ(goLineCount(lines(c.script)), c.goLines) << c.script;
    }
}

TEST(BatchLines, DefinitionAndUpdatePieces)
{
    struct Case
    {
        const char* line;
        bool definition;
        bool update;
    } cases[] = {
        {"CREATE TABLE X (A INT)", true, false},
        {"create view v", true, false},
        {"DROP TABLE X", true, false},
        {"ALTER TABLE X ADD B INT", true, false},
        {"INSERT INTO X VALUES (1)", true, false},
        {"UPDATE X SET A = 1", false, true},
        {"update", false, true},
        {"UPD", false, true}, // one to six characters forming a piece of UPDATE
        {"DATE", false, true},
        {"T/C", true, false}, // a piece of DRO/ALT/CRE/INS across the slash
        {"/", true, false},
        {"E", true, true},               // both; definition is tested first
        {" CREATE TABLE", false, false}, // leading blanks: neither
        {"SELECT 1", false, false},
        {"", false, false},
        {"DELETE FROM X", false, false},
        {"UPDATES", false, true}, // only the first six characters are tested
        {"UPDAT X", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDefinitionLine(c.line), c.definition) << c.line;
        EXPECT_EQ(isUpdateLine(c.line), c.update) << c.line;
    }
}

TEST(BatchLines, StatementLabelsInBothFormsAndFailureLines)
{
    struct Case
    {
        const char* batch;
        const char* online;
        const char* offline;
        const char* failure; // as failure number 1
    } cases[] = {
        {"-- cria\nCREATE TABLE Produtos (Id INT)", "CREATE TABLE Produtos (Id INT)",
         "CREATE TABLE Produtos (Id INT)", "Falha #001: CREATE TABLE Produtos (Id INT)"},
        {"UPDATE Clientes SET Ativo = 1\n  WHERE Id > 10  ", "UPDATE Clientes",
         "UPDATE Clientes SET Ativo = 1 WHERE Id > 10",
         "Falha #001: UPDATE Clientes SET Ativo = 1 WHERE Id > 10"},
        {"UPDATE\n  Clientes \nSET A = 1", "UPDATE Clientes", "UPDATE Clientes",
         "Falha #001: UPDATE Clientes"},
        {"UPDATE Clientes_Com_Um_Nome_Muito_Longo_Que_Passa_De_Cinquenta_Letras SET A=1\nX",
         "UPDATE",
         "UPDATE Clientes_Com_Um_Nome_Muito_Longo_Que_Passa_De_Cinquenta_Letras SET A=1 X",
         "Falha #001: UPDATE Clientes_Com_Um_Nome_Muito_Longo_Que_Passa_De_Cinquenta_Letras SET "
         "A=1 X"},
        {"UPDATE T SET A = 1", "UPDATE T", "UPDATE T SET A = 1", "Falha #001: UPDATE T SET A = 1"},
        {"UPDATE", "UPDATE", "UPDATE", "Falha #001: UPDATE"}, // an update line ending its batch
        {"SELECT 1\nINSERT INTO T VALUES (1)", "INSERT INTO T VALUES (1)",
         "INSERT INTO T VALUES (1)", "Falha #001: INSERT INTO T VALUES (1)"},
        {"\n   \n  EXEC sp_algo  \nSELECT 2", nullptr, nullptr, "Falha #001: EXEC sp_algo"},
        {"", nullptr, nullptr, "Falha #001: "},
    };
    for (const Case& c : cases) {
        const Batch batch{lines(c.batch)};
        const std::optional<qsizetype> label = statementLabel(batch);
        ASSERT_EQ(label.has_value(), c.online != nullptr) << c.batch;
        if (label) {
            EXPECT_EQ(labelLine(batch, *label, LabelForm::Online), c.online) << c.batch;
            EXPECT_EQ(labelLine(batch, *label, LabelForm::Offline), c.offline) << c.batch;
        }
        EXPECT_EQ(failureLine(1, batch), c.failure) << c.batch;
    }
    EXPECT_EQ(failureLine(12, Batch{{"DROP TABLE X"}}), "Falha #012: DROP TABLE X");
    EXPECT_EQ(failureLine(1234, Batch{{"DROP TABLE X"}}), "Falha #1234: DROP TABLE X");
}

// One huge generated statement: its label and failure line keep 400 characters and say how
// many more there were, grouped the Brazilian way whatever the locale.
TEST(BatchLines, AHugeStatementIsQuotedCutWithItsLength)
{
    const QString head = "INSERT INTO Itens VALUES " + QString(375, QChar('9'));
    struct Case
    {
        qsizetype more; // characters past the first 400
        const char* note;
    } cases[] = {
        {0, nullptr},
        {40, nullptr}, // a cut must save more than its own note
        {41, "… (+41 caracteres)"},
        {1234567, "… (+1.234.567 caracteres)"},
    };
    for (const Case& c : cases) {
        const QString line = head + QString(c.more, QChar('7'));
        const QString expected = c.note ? head + QString::fromUtf8(c.note) : line;
        const Batch batch{{line}};
        EXPECT_EQ(labelLine(batch, 0, LabelForm::Offline), expected) << c.more;
        EXPECT_EQ(failureLine(1, batch), "Falha #001: " + expected) << c.more;
        EXPECT_EQ(shortLabel(line), expected) << c.more;
    }
    // An update line with a huge next line is cut as one label.
    const Batch update{{"UPDATE Itens", "SET Nome = '" + QString(5000, QChar('x')) + "'"}};
    const QString label = labelLine(update, 0, LabelForm::Offline);
    EXPECT_TRUE(label.startsWith("UPDATE Itens SET Nome = 'xxx"));
    EXPECT_TRUE(label.endsWith("… (+4.626 caracteres)")) << label.toStdString();
}

TEST(FailureList, KeepsNineHundredNinetyNineLinesAndCountsTheRest)
{
    FailureList list;
    const Batch batch{{"DROP TABLE X"}};
    for (int i = 0; i < 1001; ++i)
        list.add(batch);
    EXPECT_EQ(list.count(), 1001);
    const QStringList report = list.reportLines();
    ASSERT_EQ(report.size(), 1 + 999 + 1 + 1);
    EXPECT_EQ(report.first(), "Falhas apresentadas na Atualização do Banco de Dados:");
    EXPECT_EQ(report[999], "Falha #999: DROP TABLE X");
    EXPECT_EQ(report[1000], "... e mais 2 falha(s) não listada(s) acima.");
    EXPECT_EQ(report.last(), "");
}

TEST(ScriptFile, KeyDateAndLines)
{
    const QString entry = "Atualizacao_Banco_Path_2024-03_15_x.sql";
    //                     1234567890123456789012345678901234
    EXPECT_EQ(scriptKey(entry), "2024-03_15");
    EXPECT_EQ(scriptDate(entry), "15/03/2024");
    EXPECT_EQ(scriptKey("curto.sql"), "");
    EXPECT_EQ(scriptKey("12345678901234567890123ABCD"), "ABCD");

    TempDir dir;
    struct Case
    {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\n  b  \r\n", {"a", "", "  b  "}}, // blank lines kept, a final break adds none
        {"", {}},
        {"\xEF\xBB\xBF"
         "a\xC3\xA7\n",
         {"aç"}},          // UTF-8 with a mark
        {"a\xE7", {"aç"}}, // Windows-1252 without one
    };
    for (const Case& c : cases)
        EXPECT_EQ(readTextLines(dir.write("l.txt", c.bytes)), c.lines) << c.bytes.constData();
    EXPECT_THROW(readTextLines(dir.file("missing.txt")), std::exception);
}

TEST(ScriptFile, ReadsOnlyRegularFilesWithTheReasonInPortuguese)
{
    TempDir dir;
    const QString fifo = dir.file("fila.sql");
    QDir().mkpath(dir.file("pasta.sql"));
    struct Case
    {
        QString path;
        QString reason;
    };
    std::vector<Case> cases = {
        {dir.file("pasta.sql"), "não é um arquivo comum"},
        {dir.file("falta.sql"), systemerror::text(ENOENT)},
    };
    if (makeFifo(fifo)) // opening it would wait for a writer; none on Windows
        cases.push_back({fifo, "não é um arquivo comum"});
    for (const Case& c : cases) {
        try {
            readTextLines(c.path);
            ADD_FAILURE() << "no error for " << c.path.toStdString();
        } catch (const OperationError& error) {
            EXPECT_EQ(error.message(),
                      "Não foi possível abrir o arquivo \"" + c.path + "\": " + c.reason);
        }
    }
}

TEST(Batch, BlankBatches)
{
    struct Case
    {
        QStringList lines;
        bool blank;
    } cases[] = {
        {{}, true},
        {{""}, true},
        {{"", "  ", "\t"}, true},
        {{"", " SELECT 1"}, false},
        {{"-- comentario"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Batch{c.lines}.isBlank(), c.blank) << c.lines.join('|').toStdString();
}

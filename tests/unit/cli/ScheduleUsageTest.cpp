/*
 * Runs the command line inside the test process with arguments that agendar, agendada or the
 * options before them must refuse, then checks the status, both output streams and the disk. A
 * table pairs each argument list with the start of its expected message, and one loop passes the
 * rows to cli::run with fresh streams. The configuration folder and the folder given to cli::run
 * both lie in one temporary folder, so two checks after the loop show whether a row left anything
 * behind.
 */
#include "cli/CliApp.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

// agendar and agendada with what cannot be scheduled: a usage error that says why in
// Portuguese, with the other usage errors' exit status, and nothing registered.
TEST(ScheduleUsage, WhatCannotBeScheduledIsAUsageErrorThatRegistersNothing)
{
    TempDir dir;
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // The variable belongs to the whole process, so it must point into the temporary folder before
    // the first cli::run. The value read above is written back once the loop has ended.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.file("config")));
    const struct
    {
        QStringList arguments;
        const char* said;
    } cases[] = {
        {{"agendar"}, "faltam as operações: agendar [--hora HH:MM] [--dias DIAS] -- OPERACOES"},
        {{"agendar", "--"}, "faltam as operações depois de --"},
        {{"agendar", "--hora", "25:00", "--", "atualizar"},
         "--hora deve ser HH:MM, de 00:00 a 23:59 (foi dado \"25:00\")"},
        {{"agendar", "--hora", "7h", "--", "atualizar"}, "--hora deve ser HH:MM"},
        {{"agendar", "--hora", "12:60", "--", "atualizar"}, "--hora deve ser HH:MM"},
        {{"agendar", "--hora"}, "a opção --hora precisa de um valor"},
        {{"agendar", "--dias", "xyz", "--", "atualizar"},
         "--dias: \"xyz\" não é uma lista de dias"},
        {{"agendar", "--dias", "seg-xx", "--", "atualizar"}, "--dias: \"seg-xx\""},
        {{"agendar", "--dias", "seg,,ter", "--", "atualizar"}, "--dias: \"seg,,ter\""},
        {{"agendar", "--dias", "", "--", "atualizar"}, "--dias: \"\""},
        {{"agendar", "--", "servidor", "FTP"}, "operação que não pode ser agendada: servidor"},
        {{"agendar", "--", "provedores"}, "operação que não pode ser agendada: provedores"},
        {{"agendar", "--", "--sistema", "1", "atualizar"},
         "as opções vêm antes de agendar, não entre as operações: --sistema"},
        {{"agendar", "--", "atualizar", "extra"}, "argumentos errados para atualizar"},
        {{"agendar", "--", "banco-offline"}, "argumentos errados para banco-offline"},
        {{"agendar", "--", "acbr-nfse", "Inexistente"}, "provedor desconhecido: Inexistente"},
        {{"agendar", "--", "espelhar"}, "argumentos errados para espelhar"},
        {{"agendar", "--", "espelhar", "Espelho", "--aplicacoes", "Nenhuma"},
         "aplicação desconhecida: Nenhuma"},
        {{"agendar", "--", "espelhar", "Espelho", "--aplicacoes"},
         "a opção --aplicacoes precisa de um valor"},
        {{"agendar", "--", "atualizar", "--aplicacoes", "Balcona"},
         "as opções vêm antes de agendar, não entre as operações: --aplicacoes"},
        {{"agendar", "--listar", "--hora", "02:00"}, "--listar e --remover vão sozinhos"},
        {{"agendar", "--remover", "--", "atualizar"}, "--listar e --remover não levam operações"},
        {{"agendar", "--semana", "--", "atualizar"}, "opção desconhecida de agendar: --semana"},
        {{"--sistema", "10", "agendar", "--", "atualizar"},
         "--sistema deve ser um número de 0 a 9"},
        {{"--pasta-principal", " ", "agendar", "--", "atualizar"},
         "a opção --pasta-principal não pode ser vazia"},
        {{"agendada", "atualizar"}, "agendada: as operações vêm depois de --"},
        {{"agendada", "--", "chave-nova", "x"}, "operação que não pode ser agendada: chave-nova"},
    };
    for (const auto& c : cases) {
        // New strings for each row, so that text left by one run can neither satisfy nor break the
        // checks of the next.
        QString inText, outText, errText;
        QTextStream in(&inText), out(&outText), err(&errText);
        const int status = cli::run(c.arguments, dir.path(), {in, out, err, false});
        EXPECT_EQ(status, cli::exitUsage) << c.arguments.join(' ').toStdString();
        // Only the front of the message is compared, program name included. The 25:00 row spells
        // out the range and the value given, while the 7h and 12:60 rows stop at "--hora deve ser
        // HH:MM", so a change in the rest of the text shows up in the first row alone.
        EXPECT_TRUE(errText.startsWith(QString("centralvelor-cli: ") + c.said))
            << c.arguments.join(' ').toStdString() << ": " << errText.toStdString();
        EXPECT_TRUE(errText.contains("Uso: centralvelor-cli"));
        EXPECT_TRUE(outText.isEmpty()) << outText.toStdString();
    }
    qputenv("XDG_CONFIG_HOME", config);
    // Checked once for all rows: a failure here says that some row wrote to the disk, not which
    // one.
    EXPECT_FALSE(QDir(dir.file("config")).exists());
    EXPECT_FALSE(QFile::exists(dir.file("CentralVELOR.ini")));
}

#include "cli/CliApp.h"
#include "common/Paths.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "transfer/Downloads.h"
#include "transfer/PackageList.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

// A list entry holding a NUL names no file: the text before it would name another one, which
// the server would send and the log would report as fetched. It is refused like an entry that
// leaves the folder, on both kinds of server, and nothing is asked or written for it.
TEST(HostileBytes, NulInAListEntryIsRefusedOverFtpAndHttp)
{
    ServedTree t;
    const QString list = "ListaNul.txt";
    const QByteArray nulEntry("a.txt\0.dll", 10);
    t.put(list, nulEntry + "\r\nok.txt\r\n");
    t.put("ComNul/a.txt", "the wrong file"); // not "Nul": Windows keeps that name for a device
    t.put("ComNul/ok.txt", "ok");
    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        const QString local = t.work.file(QString("pkg%1").arg(server));
        QDir().mkpath(local);
        RecordingView view;
        const Fields f = t.fields(server);
        ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
        TestServer& srv = server == 2 ? t.http : t.ftp;
        transfer::fetchLists({list}, f, view, t.session.remote());
        srv.clearLog();

        const transfer::BatchResult result = transfer::batchDownload(
            {list, "downloads/ComNul/", local, transfer::BatchDownload::Variation::None, {}}, f,
            view, t.session.remote());

        EXPECT_EQ(result.succeeded, 1);
        EXPECT_EQ(result.failed, 1);
        const QString refused = "   -> " + paths::in(local, QString::fromLatin1(nulEntry)) +
                                " .. Recusado (fora da pasta)";
        EXPECT_EQ(view.log.mid(view.log.size() - 4),
                  QStringList({refused, "   -> " + joined(local, "ok.txt") + " .. Concluído",
                               "1 Arquivos foram Baixados com Sucesso.",
                               "1 Arquivos não foram Baixados."}));
        EXPECT_EQ(QDir(local).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"ok.txt"});
        for (const QString& line : srv.log())
            EXPECT_FALSE(line.contains("a.txt")) << line.toStdString();
        transfer::dropLists({list}, f, view);
    }
}

// A line break in a value would start a section of its own in the settings file: the
// provisioning command refuses it and writes nothing.
TEST(HostileBytes, ServerValueWithALineBreakIsRefused)
{
    TempDir dir;
    const QByteArray before = "[ServidorDownload]\nURLBase=http://a/\n";
    const QString ini = dir.write("CentralVELOR.ini", before);
    for (const char* url :
         {"http://b/\n[TFrmPrincipal]\nvPastaPrincipal_Text=/tmp", "http://b/\rx"}) {
        QString input, outText, errText;
        QTextStream in(&input), out(&outText), err(&errText);
        const int status = cli::run({"servidor", "ServidorDownload", "--url", url}, dir.path(),
                                    {in, out, err, false});
        EXPECT_EQ(status, 2) << url;
        EXPECT_EQ(outText, "");
        EXPECT_EQ(errText, "Erro: Não foi possível gravar o arquivo \"" + ini +
                               "\": o valor de URLBase contém uma quebra de linha ou um caractere "
                               "nulo\n");
        EXPECT_EQ(readAll(ini), before);
    }
}

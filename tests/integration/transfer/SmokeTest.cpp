/*
 * Runs downloads end to end against a served tree, once for each of two server settings (0 and 2):
 * first a single file, then a list followed by the batch of files it names. In each round
 * connectIfFtp must succeed before anything is fetched through the session the rounds share.
 */
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"
#include "transfer/PackageList.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(Smoke, FtpAndHttp)
{
    ServedTree t;
    t.put("a.txt", "hello");
    for (int server : {0, 2}) {
        RecordingView view;
        const Fields f = t.fields(server);
        ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session));
        // The download's outcome is expected on this same line, so the text has to be in the view
        // first.
        view.appendLine("   -> a.txt");
        EXPECT_TRUE(transfer::downloadWithRetry("downloads/a.txt", t.work.file("a.txt"), f, view,
                                                t.session));
        EXPECT_EQ(view.log, QStringList{"   -> a.txt .. Concluído"});
        EXPECT_EQ(readAll(t.work.file("a.txt")), "hello");
    }
    t.session.fileServer().disconnect();
    t.ftp.waitForLine("QUIT");
    qDebug().noquote() << t.ftp.log().join("\n");
    qDebug().noquote() << t.http.log().join("\n");
}

TEST(Smoke, BatchOverBothForms)
{
    ServedTree t;
    t.put("ListaACBrNFe.txt", "a.xsd\r\nb.xsd\r\n");
    t.put("ACBrNFe/a.xsd", "A");
    t.put("ACBrNFe/b.xsd", "B");
    for (int server : {0, 2}) {
        RecordingView view;
        const Fields f = t.fields(server);
        ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session));
        transfer::fetchLists({"ListaACBrNFe.txt"}, f, view, t.session);
        transfer::BatchDownload batch{
            "ListaACBrNFe.txt", "downloads/ACBrNFe/", t.work.file("pkg"), {}, {}};
        QDir().mkpath(batch.localFolder);
        const auto result = transfer::batchDownload(batch, f, view, t.session);
        EXPECT_EQ(result.succeeded, 2);
        EXPECT_EQ(view.log.last(), "2 Arquivos foram Baixados com Sucesso.");
        // The second round writes into the pkg folder the first one filled, and both files must
        // count as succeeded again.
        EXPECT_EQ(readAll(t.work.file("pkg/b.xsd")), "B");
    }
}

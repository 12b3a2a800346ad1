// One batch download as an operation runs it: connect (FTP), fetch the list, fetch every
// entry. Usage:
//   bench_batch_download ftp HOST PORT USER PASSWORD LIST PREFIX LOCALFOLDER MAINFOLDER
//   bench_batch_download http URLBASE LIST PREFIX LOCALFOLDER MAINFOLDER
// The password is handed over in memory, the way the credential store would give it.
// CONEXOES in the environment, when set, is written as [Transferencia] Conexoes.
// Prints "files seconds" on stdout; exits 1 when a file failed.

#include "common/Fields.h"
#include "common/IniFile.h"
#include "common/SilentView.h"
#include "run/Session.h"
#include "transfer/CredentialStore.h"
#include "transfer/Downloads.h"
#include "transfer/PackageList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

class GivenPassword : public transfer::CredentialStore
{
public:
    explicit GivenPassword(QString password) : m_password(std::move(password)) {}
    std::optional<QString> password(const QString&) override { return m_password; }
    bool storePassword(const QString&, const QString&) override { return false; }

private:
    QString m_password;
};

// Keeps the last line only: the bench measures the transfers, not a widget.
class QuietView : public SilentView
{
public:
    QString last;
    QuietView() : SilentView(DamagedEntryAnswer::Skip) {}
    void appendLine(const QString& line) override { last = line; }
    void appendToLastLine(const QString& text) override { last += text; }
    void warning(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void errorReport(const QString& text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    // Why a file failed: a benchmark that lost one says which and why.
    void failure(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const bool ftp = a.value(1) == QLatin1String("ftp");
    if ((ftp && a.size() != 10) || (!ftp && a.size() != 7)) {
        std::fprintf(stderr, "usage: see the top of bench/batch_download/main.cpp\n");
        return 64;
    }
    QTemporaryDir settings;
    const QString iniPath = settings.filePath(QStringLiteral("CentralVELOR.ini"));
    IniFile ini(iniPath);
    int i = 2;
    Fields fields;
    if (ftp) {
        ini.write(QStringLiteral("ServidorFTPCloud"), QStringLiteral("Host"), a[i++]);
        ini.write(QStringLiteral("ServidorFTPCloud"), QStringLiteral("Porta"), a[i++]);
        ini.write(QStringLiteral("ServidorFTPCloud"), QStringLiteral("Usuario"), a[i++]);
        fields.serverIndex = 0;
    } else {
        ini.write(QStringLiteral("ServidorDownload"), QStringLiteral("URLBase"), a[i++]);
        fields.serverIndex = 2;
    }
    const QByteArray connections = qgetenv("CONEXOES");
    if (!connections.isEmpty())
        ini.write(QStringLiteral("Transferencia"), QStringLiteral("Conexoes"),
                  QString::fromLatin1(connections));
    const QString password = ftp ? a[i++] : QString();
    const transfer::BatchDownload batch{a[i], a[i + 1], a[i + 2], {}, {}};
    fields.mainFolder = a[i + 3];

    Session session(iniPath);
    session.setCredentials(std::make_unique<GivenPassword>(password));
    const transfer::Remote remote = session.remote();
    QuietView view;
    QElapsedTimer timer;
    timer.start();
    if (!transfer::connectIfFtp(fields, view, remote))
        return 2;
    transfer::prepareBatches({batch}, fields, remote);
    transfer::fetchLists({batch.listName}, fields, view, remote);
    const transfer::BatchResult result = transfer::batchDownload(batch, fields, view, remote);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("%d %.3f\n", result.succeeded, seconds);
    if (result.failed)
        std::fprintf(stderr, "%d files failed\n", result.failed);
    return result.failed ? 1 : 0;
}

/*
 * Reads and writes passwords in the platform's credential store through QtKeychain, blocking the
 * caller: each method first asks whether the store is reachable, then configures a job and hands
 * it to finish(), which spins a local event loop until the job answers or 15 seconds pass.
 */
#include "transfer/KeychainCredentialStore.h"

#include "platform/CredentialBus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace transfer {

namespace {

const QString kService = QStringLiteral("CentralVELOR");
constexpr int kTimeoutMs = 15000;

// Runs a keychain job to its end; false when it failed or did not answer in time.
bool finish(QKeychain::Job& job)
{
    if (!QCoreApplication::instance())
        return false; // the store answers through the event loop
    QEventLoop loop;
    bool answered = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A quit() sent while the loop is not yet running is lost, so a job that answered inside
    // start() must skip exec() or wait out the timeout.
    if (!answered)
        loop.exec();
    return answered && job.error() == QKeychain::NoError;
}

} // namespace

std::optional<QString> KeychainCredentialStore::password(const QString& section)
{
    if (!platform::credentialStoreReachable())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(section);
    if (!finish(job))
        return std::nullopt;
    return job.textData();
}

bool KeychainCredentialStore::storePassword(const QString& section, const QString& password)
{
    if (!platform::credentialStoreReachable())
        return false;
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(section);
    job.setTextData(password);
    return finish(job);
}

} // namespace transfer

/*
 * Remembers the highest timestamp recorded for a server and remote folder, as a number in an ini
 * file. record asks newest first and writes only a later time, so through it the kept value never
 * goes down. The object itself holds just the folder's path, and each call goes back to the file.
 */
#include "signing/Freshness.h"

#include "common/IniFile.h"
#include "platform/DefaultFolders.h"

#include <QDir>
#include <QUrl>

namespace signing {

namespace {
const QString kFreshnessSection = QStringLiteral("Assinaturas");
const QString kFreshnessFile = QStringLiteral("Assinaturas.ini");

// Servers and folders may hold "=", ";" or brackets, which an ini key cannot.
QString keyOf(const QString& server, const QString& remoteFolder)
{
    // Server "h;1" and folder "/a=b" become "h%3B1%20%2Fa%3Db".
    return QString::fromLatin1(QUrl::toPercentEncoding(server + QLatin1Char(' ') + remoteFolder));
}
} // namespace

Freshness::Freshness(QString folder) : m_folder(std::move(folder))
{
}

std::optional<qint64> Freshness::newest(const QString& server, const QString& remoteFolder) const
{
    const auto value = IniFile(QDir(m_folder).filePath(kFreshnessFile))
                           .read(kFreshnessSection, keyOf(server, remoteFolder));
    bool ok = false;
    const qint64 time = value ? value->toLongLong(&ok) : 0;
    // A missing entry and one that is not a number both give nothing, so record then writes as if
    // for the first time.
    return ok ? std::optional<qint64>(time) : std::nullopt;
}

bool Freshness::record(const QString& server, const QString& remoteFolder, qint64 timestamp,
                       QString* why)
{
    // With 200 kept, recording 150 or 200 returns true and leaves 200: success does not mean that
    // timestamp is the newest.
    if (const auto known = newest(server, remoteFolder); known && *known >= timestamp)
        return true;
    if (!QDir().mkpath(m_folder)) {
        *why = QStringLiteral("não foi possível criar a pasta %1").arg(m_folder);
        return false;
    }
    IniFile ini(QDir(m_folder).filePath(kFreshnessFile));
    return ini.write(kFreshnessSection, keyOf(server, remoteFolder), QString::number(timestamp),
                     why);
}

QString Freshness::userFolder()
{
    return platform::userStateFolder(); // beside the journal's own fallback folder
}

} // namespace signing

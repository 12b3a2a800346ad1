#include "transfer/Freshness.h"

#include "common/IniFile.h"
#include "common/SecretFilter.h"
#include "platform/DefaultFolders.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace transfer {

namespace {
const QString kFreshnessSection = QStringLiteral("Assinaturas");
const QString kFreshnessFile = QStringLiteral("Assinaturas.ini");

// Folders may hold "=", ";" or brackets, which an ini key cannot.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decoded(const QString& key)
{
    return QUrl::fromPercentEncoding(key.toLatin1());
}

QString keyOf(const QString& keyId, const QString& remoteFolder)
{
    return encoded(keyId.toUpper() + QLatin1Char(' ') + remoteFolder);
}

// A key of this version: the key id, a blank, the folder.
bool isKeyed(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{16} "));
    return form.match(text).hasMatch();
}

std::optional<qint64> timeOf(const QString& value)
{
    bool ok = false;
    const qint64 time = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(time) : std::nullopt;
}

// An earlier version's "server folder" entry that counts: for this folder (the server part
// never ends in a blank followed by "downloads/"), and not dated past the margin.
bool legacyCounts(const QString& text, const QString& remoteFolder, qint64 time, qint64 now)
{
    return !isKeyed(text) && text.endsWith(QLatin1Char(' ') + remoteFolder) &&
           time <= now + Freshness::futureMargin;
}

} // namespace

Freshness::Freshness(QString folder) : m_folder(std::move(folder))
{
}

std::optional<qint64> Freshness::newest(const QString& keyId, const QString& remoteFolder,
                                        qint64 now) const
{
    const QString wanted = keyOf(keyId, remoteFolder);
    std::optional<qint64> newest;
    for (const auto& [key, value] :
         IniFile(QDir(m_folder).filePath(kFreshnessFile)).entries(kFreshnessSection)) {
        const auto time = timeOf(value);
        if (!time)
            continue;
        const QString text = decoded(key);
        const bool counts = key.compare(wanted, Qt::CaseInsensitive) == 0 ||
                            legacyCounts(text, remoteFolder, *time, now);
        if (counts && (!newest || *time > *newest))
            newest = time;
    }
    return newest;
}

bool Freshness::record(const QString& keyId, const QString& remoteFolder, qint64 timestamp,
                       qint64 now, QString* why)
{
    const QString path = QDir(m_folder).filePath(kFreshnessFile);
    const QString wanted = keyOf(keyId, remoteFolder);
    // Read and written back as one step: two runs at once each keep the other's times.
    IniFile ini(path);
    const IniFile::WriteLock lock(ini);
    if (!lock.held()) {
        *why = lock.why();
        return false;
    }
    IniFile::Values values;
    bool kept = false;    // the key's own entry is there already, as new as this one
    bool changed = false; // an earlier version's entry lost its address or went
    for (const auto& [key, value] : ini.entries(kFreshnessSection)) {
        if (key.compare(wanted, Qt::CaseInsensitive) == 0) {
            const auto time = timeOf(value);
            kept = time && *time >= timestamp;
            if (kept)
                values.emplace_back(key, value);
            continue;
        }
        const QString text = decoded(key);
        if (isKeyed(text)) {
            values.emplace_back(key, value);
            continue;
        }
        // An earlier version's entry: its server goes without the account it may carry, and
        // one dated in the future goes whole.
        const auto time = timeOf(value);
        const QString clean = secretfilter::withoutUserPart(text);
        changed = changed || clean != text || !time || *time > now + futureMargin;
        if (time && *time <= now + futureMargin)
            values.emplace_back(encoded(clean), value);
    }
    if (kept && !changed)
        return true;
    if (!kept)
        values.emplace_back(wanted, QString::number(timestamp));
    if (!QDir().mkpath(m_folder)) {
        *why = QStringLiteral("não foi possível criar a pasta %1").arg(m_folder);
        return false;
    }
    return ini.replaceSection(kFreshnessSection, values, why);
}

QString Freshness::userFolder()
{
    return platform::userStateFolder(); // beside the journal's own fallback folder
}

} // namespace transfer

/*
 * Turns the entries into one JSON request and hands it to make_zip.py, which builds the archive
 * and answers with one word. Optional fields are left out of the request when unset.
 */
#include "support/ZipMaker.h"

#include "support/HostProcess.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>

bool makeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    QJsonArray list;
    for (const ZipEntry& e : entries) {
        // JSON strings hold text, not arbitrary bytes, so the data goes as Base64: "AB" becomes
        // "QUI=".
        QJsonObject o{{"name", e.name},
                      {"data", QString::fromLatin1(e.data.toBase64())},
                      {"mode", e.mode},
                      {"stored", e.stored},
                      {"damage_crc", e.damageCrc}};
        o["kind"] = e.kind == ZipEntry::Kind::Folder    ? "folder"
                    : e.kind == ZipEntry::Kind::Symlink ? "symlink"
                                                        : "file";
        if (!e.mtime.isEmpty()) {
            const QDateTime t = QDateTime::fromString(e.mtime, "yyyy-MM-dd hh:mm:ss");
            // "2021-06-15 10:30:00" becomes [2021, 6, 15, 10, 30, 0].
            o["mtime"] = QJsonArray{t.date().year(), t.date().month(),  t.date().day(),
                                    t.time().hour(), t.time().minute(), t.time().second()};
        }
        // 0 is a size that can be declared, so only negative values mean unset. A double holds
        // whole numbers exactly up to 2^53.
        if (e.declaredSize >= 0)
            o["declared_size"] = double(e.declaredSize);
        // isNull() rather than isEmpty(): an empty but non-null name is still sent.
        if (!e.rawName.isNull())
            o["raw_name"] = QString::fromLatin1(e.rawName.toBase64());
        list.append(o);
    }
    QTemporaryDir state;
    HostProcess python;
    const QByteArray request =
        QJsonDocument(QJsonObject{{"path", hostPath(path)}, {"entries", list}}).toJson();
    if (!python.start("/usr/bin/python3", {QStringLiteral(CV_SUPPORT_DIR "/make_zip.py")},
                      state.path(), request))
        return false;
    // Its last word is "made" or "failed": under Wine its exit status cannot be read.
    const std::optional<QByteArray> said = python.readLine(120000);
    // No answer within the 120 s compares unequal to "made" as well, and so counts as a failure.
    if (said != "made")
        std::fputs(python.errors().constData(), stderr);
    return said == "made";
}

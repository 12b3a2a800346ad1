#include "support/ZipMaker.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>

bool makeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    QJsonArray list;
    for (const ZipEntry& e : entries) {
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
            o["mtime"] = QJsonArray{t.date().year(), t.date().month(),  t.date().day(),
                                    t.time().hour(), t.time().minute(), t.time().second()};
        }
        if (e.declaredSize >= 0)
            o["declared_size"] = double(e.declaredSize);
        if (!e.rawName.isNull())
            o["raw_name"] = QString::fromLatin1(e.rawName.toBase64());
        list.append(o);
    }
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start("/usr/bin/python3", {QStringLiteral(CV_SUPPORT_DIR "/make_zip.py")});
    python.write(QJsonDocument(QJsonObject{{"path", path}, {"entries", list}}).toJson());
    python.closeWriteChannel();
    return python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

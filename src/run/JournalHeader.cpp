/*
 * Turns an operation's fields into the "Name: value" lines of the journal header, in a fixed
 * order, leaving out those that do not apply. The server line takes its host or URL base from the
 * ini file at call time, so it shows the settings as they are then. JournalView writes each
 * returned line behind a "Campo: " mark, and LastScheduledRun.cpp later reads some of them back,
 * so their wording is a format, not just display text.
 */
#include "run/JournalHeader.h"

#include "common/Catalog.h"
#include "common/Fields.h"
#include "common/IniFile.h"
#include "common/SecretFilter.h"
#include "transfer/ServerSettings.h"

#include <QDir>
#include <QUrl>

namespace journalheader {

namespace {

QString serverText(const Fields& fields, const QString& iniPath)
{
    static const char* const names[] = {"FTP Cloud", "UOL Host", "Download"};
    // Guards the index into names: anything outside 0 to 2 counts as no server.
    if (fields.serverIndex < 0 || fields.serverIndex > 2)
        return QStringLiteral("(nenhum)");
    const QString name = QString::fromUtf8(names[fields.serverIndex]);
    const IniFile ini(iniPath);
    if (fields.usesFtp()) {
        const transfer::FtpServer server =
            transfer::serversettings::ftpServer(ini, fields.serverIndex);
        // Host and port are the parts of the server settings that reach the text.
        return QStringLiteral("%1 (%2:%3)").arg(name, server.host, QString::number(server.port));
    }
    // The URL base without any user part a technician may have typed into it, also when it
    // does not parse.
    const QString base = transfer::serversettings::urlBase(ini);
    const QUrl url(base);
    // adjusted() needs a valid URL; a base that QUrl rejects is cut as plain text instead.
    const QString shown = url.isValid() ? url.adjusted(QUrl::RemoveUserInfo).toString()
                                        : secretfilter::withoutUserPart(base);
    return QStringLiteral("%1 (%2)").arg(name, shown);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("sim") : QStringLiteral("não");
}

} // namespace

QStringList fields(const Fields& f, const QString& iniPath, const QString& provider)
{
    // The scheduled run look-up compares the "Pasta principal" line with the main folder in native
    // separators, so both sides must format it alike.
    const auto folder = [](const QString& path) { return QDir::toNativeSeparators(path); };
    const QString application = f.systemIndex >= 0 && f.systemIndex < catalog::size
                                    ? catalog::itemTexts()[size_t(f.systemIndex)]
                                    : QStringLiteral("(nenhum)");
    QStringList lines = {
        QStringLiteral("Aplicativo: ") + application,
        QStringLiteral("Servidor: ") + serverText(f, iniPath),
        QStringLiteral("Pasta principal: ") + folder(f.mainFolder),
        QStringLiteral("Pasta do sistema: ") + folder(f.systemFolder),
        QStringLiteral("Instalação: ") +
            (f.installType == 1 ? QStringLiteral("Nomeada") : QStringLiteral("Padrão")),
    };
    if (f.installType == 1) {
        lines << QStringLiteral("Pasta de início: ") + folder(f.startupFolder);
        lines << QStringLiteral("Nome da instalação: ") + f.installName;
    }
    lines << QStringLiteral("Pasta fiscal: ") + folder(f.fiscalFolder)
          << QStringLiteral("Pasta dos schemas: ") + folder(f.schemasFolder)
          << QStringLiteral("Atalhos: programas %1, área de trabalho %2")
                 .arg(yesNo(f.startMenuShortcut), yesNo(f.desktopShortcut));
    if (!provider.isEmpty())
        lines << QStringLiteral("Provedor: ") + provider;
    return lines;
}

} // namespace journalheader

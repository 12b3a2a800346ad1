/*
 * Turns the list given to --aplicacoes into a mirror request and returns a closure that runs it
 * later. The names are split, trimmed and checked against the catalogue first, so an unknown name
 * is refused without a run being built; the destination is filled in when the closure is called.
 */
#include "cli/MirrorCommand.h"

#include "common/Catalog.h"
#include "run/SessionOperations.h"
#include "transfer/OfficeMirror.h"

namespace cli {

std::optional<CliOperation::Run> mirrorRun(const std::optional<QString>& applications,
                                           QString* problem)
{
    transfer::MirrorRequest request;
    request.allApplications = !applications;
    QStringList names =
        applications ? applications->split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList();
    for (QString& name : names)
        name = name.trimmed();
    if (applications && names.isEmpty()) {
        *problem = QStringLiteral("--aplicacoes precisa de ao menos uma aplicação");
        return std::nullopt;
    }
    // Walking the catalogue, not the typed names, keeps the archives in catalogue order and adds
    // each one once: "B,A,b" gives the same as "A,B".
    for (int i = 0; i < catalog::size; ++i)
        if (!applications || names.contains(catalog::entry(i).folderName, Qt::CaseInsensitive))
            request.archives << catalog::entry(i).archiveName;
    for (const QString& name : names) {
        bool known = false;
        for (int i = 0; i < catalog::size && !known; ++i)
            known = catalog::entry(i).folderName.compare(name, Qt::CaseInsensitive) == 0;
        if (!known) {
            QStringList all;
            for (int i = 0; i < catalog::size; ++i)
                all << catalog::entry(i).folderName;
            *problem = QStringLiteral("aplicação desconhecida: %1 (as aplicações: %2)")
                           .arg(name, all.join(QLatin1Char(',')));
            return std::nullopt;
        }
    }
    return [request](const Fields& fields, const QString& destination, CliView&,
                     OperationView& view, Session& session) {
        // The captured request is const, so each run fills in a copy.
        transfer::MirrorRequest r = request;
        r.destination = destination;
        return run::mirrorForOffice(fields, r, view, session);
    };
}

} // namespace cli

#pragma once

#include "common/Outcome.h"

#include <QString>
#include <QStringList>

class OperationView;
struct Fields;

namespace transfer {

struct Remote;

// `espelhar`: fills a folder of the office (destination) with what the PCs fetch from the
// maker's server (the chosen one of fields): the archives of the given applications, the
// lists with their package folders, the update scripts with their list, and each folder's
// signed manifest, laid out as on the server so that the folder can stand for the HTTP site.
// Each folder's new files are fetched beside the old ones (a staging folder that a stopped
// refresh leaves for the next one), checked against the maker's signature, and put in place
// only when all of the folder's came, its manifest last; the lists go last of all, and only
// when every folder was replaced. A file already in the mirror with its manifest's hash is not
// fetched again.
struct MirrorRequest
{
    QString destination;
    QStringList archives;        // archive names of the catalogue ("Balcona.zip")
    bool allApplications = true; // an archive the server does not publish is then passed over
};

Outcome mirror(const Fields& fields, const MirrorRequest& request, OperationView& view,
               const Remote& remote);

} // namespace transfer

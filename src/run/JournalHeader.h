#pragma once

#include <QStringList>

struct Fields;

// The fields an operation uses, as the run journal's header shows them ("Name: value"):
// the application, the server choice with its host or URL base (never a user or password),
// the folders and, for the NFS-e package, the provider.
namespace journalheader {

QStringList fields(const Fields& fields, const QString& iniPath, const QString& provider = {});

} // namespace journalheader

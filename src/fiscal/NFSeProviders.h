#pragma once

#include <QStringList>

namespace fiscal {

// The entries of the NFS-e provider combo `vProvedor`, in order: each provider, then its
// layout versions, municipalities and environments, depth first, joined by backslashes
// ("Actcon", "Actcon\2.00", "Actcon\2.00\JuizdeFora_Hom", ...). An entry is the prefix
// the NFS-e package list is filtered by.
const QStringList& nfseProviderEntries();

} // namespace fiscal

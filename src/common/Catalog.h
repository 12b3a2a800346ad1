#pragma once

#include <QString>
#include <array>

// One row of the application catalogue `Sistemas`.
struct CatalogEntry
{
    QString archiveName;
    QString executableName;
    QString folderName;
    QString shortName;
    QString description;
};

namespace catalog {

inline constexpr int size = 10;

// Row `index` of `Sistemas`; an index outside 0..9 gives an empty row.
const CatalogEntry& entry(int index);

// The item texts of `vSistemaAtual` (row 0 differs from its description).
const std::array<QString, size>& itemTexts();

} // namespace catalog

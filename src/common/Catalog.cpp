/*
 * Holds the fixed table of applications and the texts that list them. Both are built on first use
 * and then shared by reference, and the index of a row is what the rest of the program stores as
 * its selection.
 */
#include "common/Catalog.h"

namespace catalog {

namespace {
// The archive, the executable and the folder share one name: "Caudal" gives Caudal.zip and
// Caudal.exe, while its short name is "Tesouraria".
CatalogEntry row(const char* folder, const char* shortName, const char* description)
{
    const QString name = QString::fromUtf8(folder);
    return {name + ".zip", name + ".exe", name, QString::fromUtf8(shortName),
            QString::fromUtf8(description)};
}
} // namespace

const CatalogEntry& entry(int index)
{
    static const std::array<CatalogEntry, size> sistemas = {
        row("Motoris", "Motoris", "Motoris - Gestão de Oficinas"),
        row("Balcona", "Balcona", "Balcona - Gestão de Comércio"),
        row("Caudal", "Tesouraria", "Caudal - Controle de Tesouraria"),
        row("Diarix", "Diarix", "Diarix - Livro Diário"),
        row("Cuprino", "Cuprino", "Cuprino - Emissão de Cupons Eletrônicos"),
        row("Notavo", "Notavo", "Notavo - Emissão de NF-e e Faturamento"),
        row("NotavoSimples", "NotavoSimples", "Notavo Simples - Emissão de Notas"),
        row("NotavoPlus", "NotavoPlus", "Notavo Plus - Emissão de Notas e Cupons"),
        row("Servix", "Servix", "Servix - Gestão de Serviços"),
        row("Cargueiro", "Cargueiro", "Cargueiro - Gestão de Cargas"),
    };
    static const CatalogEntry empty;
    // FieldModel uses -1 for no selection, so that index arrives here and gets empty texts.
    if (index < 0 || index >= size)
        return empty;
    return sistemas[static_cast<std::size_t>(index)];
}

const std::array<QString, size>& itemTexts()
{
    static const std::array<QString, size> texts = [] {
        std::array<QString, size> t;
        // The loop below starts at 1 to leave this text alone.
        t[0] = QStringLiteral("Motoris - Gestão Automotiva");
        for (int i = 1; i < size; ++i)
            t[static_cast<std::size_t>(i)] = entry(i).description;
        return t;
    }();
    return texts;
}

} // namespace catalog

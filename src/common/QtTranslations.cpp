#include "common/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace qttranslations {

QStringList folders()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QTranslator* install(const QStringList& folders)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    // qtbase holds the texts of Core, Gui and Widgets; a deployment may carry them merged
    // into one qt_ catalogue instead.
    for (const QString& folder : folders)
        for (const QString& name : {QStringLiteral("qtbase_pt_BR"), QStringLiteral("qt_pt_BR")})
            if (translator->load(name, folder) && QCoreApplication::installTranslator(translator))
                return translator;
    delete translator;
    return nullptr;
}

} // namespace qttranslations

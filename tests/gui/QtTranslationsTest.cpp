/*
 * Checks that Qt's own texts appear in Brazilian Portuguese once the catalogue is installed, and
 * in which order folders are searched for it. Translators are global to the application, so each
 * one installed here is held by an Installed object that takes it out when the test ends.
 */
#include "common/QtTranslations.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTranslator>
#include <gtest/gtest.h>

#include <memory>

namespace {
// Takes the catalogue out again, so that other tests see Qt as they expect.
struct Installed
{
    // Takes ownership; null, the result when no catalogue was found, is accepted.
    explicit Installed(QTranslator* translator) : translator(translator) {}
    ~Installed()
    {
        if (translator) {
            // Removed before it is deleted, while the pointer is still valid.
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    QTranslator* translator;
};
} // namespace

TEST(QtTranslations, QtsOwnTextsComeInBrazilianPortuguese)
{
    // Installed before the widgets are made, because they fetch their texts as they are built.
    const Installed installed(qttranslations::install());
    ASSERT_NE(installed.translator, nullptr) << "qt6-translations-l10n is not installed";

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Cancelar");
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << action->text().section('\t', 0, 0); // without the shortcut
    for (const char* entry : {"&Copiar", "C&olar", "Selecionar tudo"})
        EXPECT_TRUE(entries.contains(entry)) << entries.join(", ").toStdString();
}

TEST(QtTranslations, AFolderBesideTheExecutableIsLookedAtFirst)
{
    EXPECT_EQ(qttranslations::folders().first(),
              QDir(QCoreApplication::applicationDirPath()).filePath("translations"));
    EXPECT_EQ(qttranslations::folders().last(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    // The catalogue from wherever this build finds it.
    QString catalogue;
    // The first folder that has the file wins, in search order.
    for (const QString& folder : qttranslations::folders())
        if (QFile::exists(folder + "/qtbase_pt_BR.qm") && catalogue.isEmpty())
            catalogue = folder + "/qtbase_pt_BR.qm";
    TempDir deployed, empty;
    // If no catalogue was found the name is empty, the copy fails and the test stops here.
    ASSERT_TRUE(QFile::copy(catalogue, deployed.file("qtbase_pt_BR.qm")));
    // The empty folder comes first, to show that the search goes on to the next one.
    const Installed fromDeployment(qttranslations::install({empty.path(), deployed.path()}));
    ASSERT_NE(fromDeployment.translator, nullptr);
    EXPECT_EQ(QDir(fromDeployment.translator->filePath()).absolutePath(),
              QDir(deployed.file("qtbase_pt_BR.qm")).absolutePath());

    // With no catalogue in the given folders, install returns null and does not fall back on the
    // default ones.
    const Installed none(qttranslations::install({empty.path()}));
    EXPECT_EQ(none.translator, nullptr);
}

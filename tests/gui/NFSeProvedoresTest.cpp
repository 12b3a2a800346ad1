/*
 * Shows the provider dialog, acts on it as a user would and checks its look, the answer of
 * choose() and the section it leaves in the settings file. setModality() swaps the dialog's modal
 * wait for a function, which lets chooseWith() show the dialog, run a test's actions and wait for
 * the closing before choose() returns. The answer is an empty string for all providers, the
 * entry's text for a single one and nullopt when nothing was chosen. Dialog and settings file last
 * for a whole test, so a second showing starts from what the first one left.
 */
#include "app/NFSeProvedores.h"
#include "common/IniFile.h"
#include "support/PrintFields.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using providerform::ProviderChoice;

namespace {

using Actions = std::function<void(NFSeProvedores&)>;

// This and the four helpers below find their widget by object name at each call, and findChild()
// gives null if the name does not exist.
QRadioButton* todos(NFSeProvedores& d)
{
    return d.findChild<QRadioButton*>("lTodos");
}
QRadioButton* especifico(NFSeProvedores& d)
{
    return d.findChild<QRadioButton*>("lEspecifico");
}
QComboBox* provedor(NFSeProvedores& d)
{
    return d.findChild<QComboBox*>("vProvedor");
}
QPushButton* selecionar(NFSeProvedores& d)
{
    return d.findChild<QPushButton*>("bSelecionar");
}
QPushButton* cancelar(NFSeProvedores& d)
{
    return d.findChild<QPushButton*>("bCancelar");
}

// Clicks near the left edge: the indicator of a radio button, the face of a push button.
void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
}

// Picks by text, so a test names the entry and not its position. findText() gives -1 for an
// unknown entry; the ASSERT then leaves only this function, and the caller goes on with the
// failure recorded.
void pick(NFSeProvedores& d, const QString& entry)
{
    const int index = provedor(d)->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    provedor(d)->setCurrentIndex(index);
}

// A default button answers Enter with an animated click, which ends a moment later.
void waitHidden(QWidget& widget)
{
    // Gives up after 100 rounds of 10 ms, about a second, so a dialog that stays open fails the
    // check in chooseWith() and does not hang the run. qWait() keeps events running, which the
    // animated click needs to finish.
    for (int i = 0; i < 100 && widget.isVisible(); ++i)
        QTest::qWait(10);
}

class NFSeProvedoresTest : public ::testing::Test
{
protected:
    // choose(), with the modal wait replaced by the user's actions on the shown dialog.
    std::optional<QString> chooseWith(const Actions& actions)
    {
        // The function holds the actions by reference. That works because choose() runs it before
        // chooseWith() returns; a test that calls choose() directly has to set its own function
        // first.
        dialog.setModality([&](NFSeProvedores& d) {
            d.show();
            d.activateWindow();
            // Without an active window QApplication::focusWidget() is null, and the tests of Enter
            // and of the focus would have nothing to work on.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            actions(d);
            waitHidden(d);
            EXPECT_FALSE(d.isVisible()) << "the actions closed the dialog";
            // Comes after the check, so that a dialog left open by mistake is reported and still
            // put away before the next showing.
            d.hide();
        });
        return dialog.choose();
    }

    ProviderChoice stored() const
    {
        // No combo box reports an index of -2, so a value that was not read from the file cannot
        // pass for a stored -1, which means no entry.
        ProviderChoice choice{false, false, -2};
        providerform::restore(IniFile(iniPath), choice);
        return choice;
    }

    // The order of these members matters. The path needs the folder, and the dialog needs the path
    // and its parent. Destruction runs backwards, so the dialog goes before mainWindow; the other
    // way round, the parent would delete a child that is a member and not on the heap.
    TempDir dir;
    QString iniPath = dir.file("CentralVELOR.ini");
    QWidget mainWindow;
    NFSeProvedores dialog{iniPath, &mainWindow};
};

} // namespace

TEST_F(NFSeProvedoresTest, LooksAsDesigned)
{
    EXPECT_EQ(dialog.windowTitle(), "NFS-e - Selecione o Provedor para Instalação");
    EXPECT_EQ(dialog.size(), QSize(532, 167));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    const Qt::WindowFlags flags = dialog.windowFlags();
    // This hint turns off the default title bar buttons, so the title bar offers no way to close
    // the dialog.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(0xEA, 0xF4, 0xFF));
    EXPECT_EQ(dialog.font().pixelSize(), 11);

    EXPECT_EQ(todos(dialog)->text(), "Todos");
    EXPECT_EQ(todos(dialog)->geometry(), QRect(50, 25, 113, 17));
    EXPECT_TRUE(todos(dialog)->isChecked());
    EXPECT_EQ(todos(dialog)->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(especifico(dialog)->text(), "Específico");
    EXPECT_EQ(especifico(dialog)->geometry(), QRect(50, 45, 113, 17));
    EXPECT_FALSE(especifico(dialog)->isChecked());

    QComboBox* combo = provedor(dialog);
    EXPECT_EQ(combo->geometry(), QRect(66, 65, 400, 21));
    EXPECT_FALSE(combo->isEditable());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->count(), 378);
    EXPECT_EQ(combo->currentIndex(), -1);
    // Each doubled backslash in the source is a single one in the entry's text.
    EXPECT_EQ(combo->itemText(5), "ABase\\2.01");
    EXPECT_EQ(combo->font().family(), "Verdana");
    // Asks for the active colours by name: the box is disabled here, and without the group the
    // palette would answer with the disabled colour.
    EXPECT_EQ(combo->palette().color(QPalette::Active, QPalette::Text), QColor(0x00, 0x80, 0x80));
    EXPECT_EQ(combo->view()->sizeHintForRow(0), 15);

    QWidget* rodape = dialog.findChild<QWidget*>("pRodape");
    ASSERT_TRUE(rodape);
    EXPECT_EQ(rodape->geometry(), QRect(0, 113, 532, 54));
    EXPECT_EQ(rodape->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(selecionar(dialog)->text(), "Selecionar");
    EXPECT_EQ(selecionar(dialog)->geometry(), QRect(139, 16, 110, 25));
    EXPECT_TRUE(selecionar(dialog)->isDefault());
    EXPECT_FALSE(selecionar(dialog)->icon().isNull());
    EXPECT_EQ(cancelar(dialog)->text(), "Cancelar");
    EXPECT_EQ(cancelar(dialog)->geometry(), QRect(280, 16, 110, 25));
    EXPECT_FALSE(cancelar(dialog)->isDefault());

    // Created hidden: nothing is read or written until it is shown.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(QFile::exists(iniPath));
}

TEST_F(NFSeProvedoresTest, AnswersAndStoresWhatWasShownOnClosing)
{
    struct Case
    {
        const char* name;
        Actions actions;
        std::optional<QString> answer;
        ProviderChoice stored;
    } cases[] = {
        {"Todos, Selecionar",
         [](NFSeProvedores& d) {
             click(especifico(d));
             pick(d, "Abaco\\1.00");
             click(todos(d));
             click(selecionar(d));
         },
         QString(""),
         {true, false, -1}},
        {"Específico with an entry, Selecionar",
         [](NFSeProvedores& d) {
             click(especifico(d));
             pick(d, "Actcon\\2.02\\1504422\\Producao");
             click(selecionar(d));
         },
         QString("Actcon\\2.02\\1504422\\Producao"),
         {false, true, 18}},
        {"Específico without an entry, Selecionar",
         [](NFSeProvedores& d) {
             click(especifico(d));
             // The case before left entry 18 selected, so the box is emptied by hand to get
             // "Específico" without an entry.
             provedor(d)->setCurrentIndex(-1);
             click(selecionar(d));
         },
         std::nullopt,
         {false, true, -1}},
        {"Cancelar stores the state shown",
         [](NFSeProvedores& d) {
             click(especifico(d));
             pick(d, "Betha\\2.02");
             click(cancelar(d));
         },
         std::nullopt,
         {false, true, 56}},
        {"Enter confirms like Selecionar",
         [](NFSeProvedores& d) {
             click(especifico(d));
             pick(d, "CTA");
             // Enter goes to the combo box and not to the button, so this checks that the key
             // still reaches the default button from there.
             provedor(d)->setFocus();
             QTest::keyClick(provedor(d), Qt::Key_Return);
         },
         QString("CTA"),
         {false, true, 73}},
        {"Escape closes nothing",
         [](NFSeProvedores& d) {
             click(todos(d));
             QTest::keyClick(provedor(d), Qt::Key_Escape);
             QTest::keyClick(&d, Qt::Key_Escape);
             // Gives a closing that comes late time to happen; checked at once, the dialog could
             // still be visible and pass.
             QTest::qWait(150);
             EXPECT_TRUE(d.isVisible());
             click(cancelar(d));
         },
         std::nullopt,
         {true, false, 73}}, // only "Selecionar" with "Todos" clears the entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseWith(c.actions), c.answer);
        EXPECT_EQ(stored(), c.stored);
    }
    // Ties the bare indices in the table to their entries, so a change in the list shows up here
    // as well.
    EXPECT_EQ(provedor(dialog)->itemText(18), "Actcon\\2.02\\1504422\\Producao");
    EXPECT_EQ(provedor(dialog)->itemText(56), "Betha\\2.02");
    EXPECT_EQ(provedor(dialog)->itemText(73), "CTA");
}

TEST_F(NFSeProvedoresTest, WritesItsSectionKeysInOrder)
{
    // Puts another section into the file first, to show that the dialog keeps it and adds its own
    // after it.
    IniFile(iniPath).write("TFrmPrincipal", "vServidor_ItemIndex", "2");
    chooseWith([](NFSeProvedores& d) { click(selecionar(d)); });
    // Empty parts are skipped, so a blank line between the two sections makes no difference.
    const QStringList lines =
        QString::fromUtf8(readAll(iniPath)).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{"[TFrmPrincipal]", "vServidor_ItemIndex=2", "[TNFSeProvedores]",
                                  "FormVersion=0", "lTodos_Checked=True",
                                  "lEspecifico_Checked=False", "vProvedor_ItemIndex=-1"}));
}

TEST_F(NFSeProvedoresTest, OpensWithTheStoredChoiceOnEveryShow)
{
    IniFile ini(iniPath);
    ini.write("TNFSeProvedores", "FormVersion", "0");
    ini.write("TNFSeProvedores", "lTodos_Checked", "False");
    ini.write("TNFSeProvedores", "lEspecifico_Checked", "True");
    ini.write("TNFSeProvedores", "vProvedor_ItemIndex", "5");
    // The checks run inside the actions, while the dialog is shown and before the click, so they
    // see the restored state and not what the closing wrote.
    EXPECT_EQ(chooseWith([](NFSeProvedores& d) {
                  EXPECT_TRUE(especifico(d)->isChecked());
                  EXPECT_FALSE(todos(d)->isChecked());
                  EXPECT_TRUE(provedor(d)->isEnabled());
                  EXPECT_EQ(provedor(d)->currentText(), "ABase\\2.01");
                  click(selecionar(d));
              }),
              QString("ABase\\2.01"));

    // Changed behind the dialog's back between two showings: read again.
    ini.write("TNFSeProvedores", "lTodos_Checked", "True");
    ini.write("TNFSeProvedores", "lEspecifico_Checked", "False");
    EXPECT_EQ(chooseWith([](NFSeProvedores& d) {
                  EXPECT_TRUE(todos(d)->isChecked());
                  EXPECT_FALSE(provedor(d)->isEnabled());
                  click(selecionar(d));
              }),
              QString(""));
}

TEST_F(NFSeProvedoresTest, KeepsItsStateBetweenShowingsWithoutASection)
{
    // No section to restore: the second showing shows what the first one left.
    dialog.setModality([](NFSeProvedores& d) {
        d.show();
        click(especifico(d));
        pick(d, "EL");
        d.hide(); // closed without done(): nothing written
    });
    // Hiding the dialog gives it no result, so choose() answers as it does for "Cancelar".
    EXPECT_EQ(dialog.choose(), std::nullopt);
    EXPECT_FALSE(QFile::exists(iniPath));
    EXPECT_EQ(chooseWith([](NFSeProvedores& d) {
                  EXPECT_TRUE(provedor(d)->isEnabled());
                  click(selecionar(d));
              }),
              QString("EL"));
}

TEST_F(NFSeProvedoresTest, CentredOnTheMainWindow)
{
    mainWindow.setGeometry(200, 150, 900, 700);
    mainWindow.show();
    chooseWith([this](NFSeProvedores& d) {
        const QPoint offset = d.frameGeometry().center() - mainWindow.frameGeometry().center();
        // QRect::center() works in whole pixels, so sizes of odd and even length cannot share an
        // exact centre. The limit is on the sum of both directions: one pixel off each way gives 2
        // and passes.
        EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
        click(cancelar(d));
    });
}

// The dialog is reused: a click on "Cancelar" must not leave Enter bound to it next time.
TEST_F(NFSeProvedoresTest, EveryShowingStartsOnTheCheckedChoiceSoEnterConfirms)
{
    // Checks that the focus is on the checked radio button, then sends Enter to it. In a QDialog a
    // focused push button normally acts as the default one, so Enter would cancel if the focus
    // were still on "Cancelar" from the last showing.
    const auto enter = [](NFSeProvedores& d) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus, especifico(d)->isChecked() ? especifico(d) : todos(d));
        QTest::keyClick(focus, Qt::Key_Return);
    };
    EXPECT_EQ(chooseWith([](NFSeProvedores& d) { click(cancelar(d)); }), std::nullopt);
    EXPECT_EQ(chooseWith(enter), QString(""));

    EXPECT_EQ(chooseWith([](NFSeProvedores& d) {
                  click(especifico(d));
                  pick(d, "Betha\\2.02");
                  click(cancelar(d));
              }),
              std::nullopt);
    // The cancelled showing gave no answer but stored its state, so Enter now confirms the entry
    // picked back then.
    EXPECT_EQ(chooseWith(enter), QString("Betha\\2.02"));
    EXPECT_EQ(chooseWith([](NFSeProvedores& d) {
                  click(selecionar(d)); // the focus is left on "Selecionar"
              }),
              QString("Betha\\2.02"));
    EXPECT_EQ(chooseWith(enter), QString("Betha\\2.02"));
}

/*
 * Opens the main window through a WindowHarness in each test, works it with clicks, keys and
 * signals, and checks the outcome in three places: the widgets, the values in
 * fieldModel().fields() and the settings file. Saved values have to be in the file before open()
 * is called, and the tests of saving close or destroy the window before they read the file back. A
 * choice in a combo box takes two steps, setCurrentIndex() and then activated() emitted by hand,
 * because Qt emits that signal for a user's choice and not for an index set in code.
 */
#include "WindowHarness.h"
#include "app/BalloonHint.h"
#include "common/Paths.h"
#include "support/PrintFields.h"
#include "support/SmallDisk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The line edit of a folder field carries the field's name with "_Edit" added, so a test asks for
// "vPastaSchemas" and the text comes from "vPastaSchemas_Edit".
QString text(const WindowHarness& h, const QString& field)
{
    return h.find<QLineEdit>(field + "_Edit")->text();
}

} // namespace

TEST(MainWindow, FirstStartShowsTheDefaults)
{
    WindowHarness h;
    MainWindow& w = h.open();
    const QString main = paths::defaultMainFolder();
    // The expected folders are built with the paths helpers and not written out, so the checks do
    // not fix the default main folder or the way two parts are joined.
    const QString balcona = paths::in(main, "Balcona");

    EXPECT_EQ(w.windowTitle(), "Central de Atualizações VELOR SYSTEMS - Versão 4.51");
    EXPECT_EQ(w.centralWidget()->width(), 849);
    // A QMainWindow lays its status bar out below the central widget, so the two heights are added
    // to get the height of the whole area under the menus.
    EXPECT_EQ(w.centralWidget()->height() + w.statusBar()->height(), 617);
    EXPECT_EQ(w.minimumSize(), w.maximumSize()); // fixed border
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(text(h, "vPastaPrincipal"), main);
    EXPECT_EQ(text(h, "vPastaSchemas"), paths::in(main, "Schemas"));
    // With a standard installation the system, start-up and fiscal folders all start as one
    // folder: the main folder plus the name of the chosen application.
    EXPECT_EQ(text(h, "vPastaSistema"), balcona);
    EXPECT_EQ(text(h, "vPastaInicio"), balcona);
    EXPECT_EQ(text(h, "vPastaFiscal"), balcona);
    EXPECT_EQ(h.find<QComboBox>("vSistemaAtual")->currentIndex(), 1);
    EXPECT_EQ(h.find<QComboBox>("vSistemaAtual")->currentText(), "Balcona - Gestão de Comércio");
    EXPECT_EQ(h.find<QComboBox>("vServidor")->currentText(), "FTP Cloud");
    EXPECT_EQ(h.find<QLabel>("iLogoServidor")->property("logo").toString(), "iFTPCloud");
    EXPECT_EQ(h.find<QComboBox>("vTipoInstancia")->currentText(), "Padrão");
    EXPECT_EQ(h.find<QComboBox>("vNomeInstancia")->currentText(), "");
    // Both fields belong to a named installation, so they are locked while the type is the
    // standard one. NamedInstallationThroughTheFields covers the unlocking.
    EXPECT_FALSE(h.find<QWidget>("vPastaInicio")->isEnabled());
    EXPECT_FALSE(h.find<QWidget>("vNomeInstancia")->isEnabled());
    EXPECT_FALSE(h.find<QCheckBox>("vProgramas")->isChecked());
    EXPECT_FALSE(h.find<QCheckBox>("vDesktop")->isChecked());
    // QWidget::focusWidget() tells which child of this window has or would get the focus, so the
    // check does not depend on the window being the active one.
    EXPECT_EQ(w.focusWidget(), h.find<QWidget>("vSistemaAtual"));
    // The model must agree with the box from the start, before the user has chosen anything.
    EXPECT_EQ(w.fieldModel().fields().systemIndex, 1);

    // Offscreen the lock keys cannot be read: both panels show a single space.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.find<QLabel>(QString("StatusPanel%1").arg(i))->text(), i < 2 ? " " : "") << i;
    const int widths[] = {40, 40, 100, 150, 150};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.find<QLabel>(QString("StatusPanel%1").arg(i))->width(), widths[i]);

    EXPECT_EQ(h.find<QLabel>("lBarraAtual")->text(), "Progresso Atual");
    EXPECT_EQ(h.find<QLabel>("lBarraGeral")->text(), "Progresso Total");
    EXPECT_EQ(h.find<QLabel>("StatusAtual")->text(), "");
    // A fresh log reads back as one empty line, which is not equal to an empty list.
    EXPECT_TRUE(h.logLines() == QStringList{""});
    EXPECT_FALSE(QFile::exists(h.iniPath())); // created at the first save
}

TEST(MainWindow, ToolbarAndMenusAsDesigned)
{
    WindowHarness h;
    h.open();
    const char* captions[] = {"on-Line",    "off-Line",   "Atualizar",  "ASX NF-e", "ACBe NF-e",
                              "ACBe NFS-e", "ACBe MDF-e", "Auxiliares", "Fechar"};
    // Each button must start to the right of the one before it, which checks the order and rules
    // out overlap at once. QRect::right() is the last column inside the button: one that starts at
    // 10 and is 75 wide ends at 84, so the next must start at 85 or later.
    int previousRight = 0;
    for (int i = 0; i < 9; ++i) {
        auto* button = h.find<QToolButton>(QString("Botao0%1").arg(i + 1));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), captions[i]);
        EXPECT_EQ(button->size(), QSize(75, 75));
        EXPECT_GT(button->x(), previousRight);
        previousRight = button->geometry().right();
    }
    // The captions are short, so the full description of a package is given in the hint.
    EXPECT_EQ(h.find<QToolButton>("Botao06")->toolTip(),
              "Pacote da Nota Fiscal Eletrônica de Serviços - NFS-e (ACBr)");
    EXPECT_EQ(h.find<QToolButton>("Botao01")->palette().color(QPalette::ButtonText),
              QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(h.find<QToolButton>("Botao05")->palette().color(QPalette::ButtonText),
              QColor(0xFF, 0x80, 0x00));
    EXPECT_EQ(h.find<QToolButton>("Botao08")->palette().color(QPalette::ButtonText),
              QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(h.find<QWidget>("pBotoes")->height(), 81);

    // Turns each menu into one line, title first and "-" for a separator, so that a single
    // comparison covers the menus, their entries and the order of both.
    QStringList menus;
    for (QAction* top : h.window->menuBar()->actions()) {
        QString line = top->text() + ":";
        for (QAction* entry : top->menu()->actions())
            line += " " + (entry->isSeparator() ? QString("-") : entry->text());
        menus << line;
    }
    EXPECT_EQ(menus, QStringList({
                         "Banco de Dados: Atualização on-Line - Atualização off-Line",
                         "Aplicação: Instalar / Atualizar - Pacotes Auxiliares",
                         "Fiscal: NF-e - ASX - NF-e - ACBr NFS-e - ACBr MDF-e - ACBr",
                         "Fechar: Encerrar a Aplicação",
                     }));
}

TEST(MainWindow, HintsShowAsBalloons)
{
    WindowHarness h;
    h.open();
    auto* button = h.find<QToolButton>("Botao09");
    // Hovering would bring this event only after a delay, so it is built here. It needs the same
    // point twice, relative to the button and on the screen. sendEvent() delivers it before
    // returning, so the balloon can be looked up at once.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &help);
    auto* balloon = h.window->findChild<BalloonHint*>();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->text(), "Fechar a Central");
    // The hint itself is the balloon's own text; the label found inside it carries the title.
    EXPECT_NE(balloon->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(balloon->findChild<QLabel*>()->text(), "Central de Atualizações");
}

TEST(MainWindow, EscapeClosesAndSavesTheTenKeysInOrder)
{
    WindowHarness h;
    MainWindow& w = h.open();
    auto* programas = h.find<QCheckBox>("vProgramas");
    // Clicks 5 pixels in from the left edge at mid height, where the tick box is drawn, however
    // wide the widget is. The next line stops the test if the click did not reach the model, since
    // the saved lines would then be wrong for another reason.
    QTest::mouseClick(programas, Qt::LeftButton, {}, QPoint(5, programas->height() / 2));
    ASSERT_TRUE(w.fieldModel().fields().startMenuShortcut);
    // A value typed with blanks around it is saved without them.
    auto* schemas = h.find<QLineEdit>("vPastaSchemas_Edit");
    // Selecting the old text makes the typed keys replace it and not add to it.
    schemas->selectAll();
    QTest::keyClicks(schemas, "  /srv/schemas  ");
    // The model keeps the blanks as typed. They are dropped on the way to the file, so the saved
    // line below reads /srv/schemas without them.
    ASSERT_EQ(w.fieldModel().fields().schemasFolder, "  /srv/schemas  ");

    // The key goes to the line edit and not to the window, so this also checks that a field with
    // text in it does not keep Escape for itself.
    QTest::keyClick(schemas, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());

    const QString main = paths::defaultMainFolder();
    const QString balcona = paths::in(main, "Balcona");
    // The whole list is compared, so an extra, missing or moved key fails. Values still at their
    // default, such as vDesktop, are written too, while the installation type and name have no
    // key.
    EXPECT_EQ(h.iniLines(), QStringList({
                                "[TFrmPrincipal]",
                                "FormVersion=0",
                                "vServidor_ItemIndex=0",
                                "vSistemaAtual_ItemIndex=1",
                                "vPastaPrincipal_Text=" + main,
                                "vPastaSistema_Text=" + balcona,
                                "vPastaInicio_Text=" + balcona,
                                "vPastaFiscal_Text=" + balcona,
                                "vPastaSchemas_Text=/srv/schemas",
                                "vProgramas_Checked=True",
                                "vDesktop_Checked=False",
                            }));
}

TEST(MainWindow, EscapeClosesFromEveryFieldBoxAndTheLog)
{
    // Lists the fields a standard installation leaves enabled, and the log. The start-up folder
    // and the installation name are left out because they start disabled.
    const char* widgets[] = {"vPastaPrincipal_Edit",
                             "vSistemaAtual",
                             "vServidor",
                             "vPastaSistema_Edit",
                             "vTipoInstancia",
                             "vPastaFiscal_Edit",
                             "vPastaSchemas_Edit",
                             "vProgramas",
                             "vDesktop",
                             "vStatus"};
    for (const char* name : widgets) {
        // A new harness for each name: the window is closed by the round before, and the settings
        // file has to be the work of this round's Escape.
        WindowHarness h;
        MainWindow& w = h.open();
        auto* widget = h.find<QWidget>(name);
        ASSERT_NE(widget, nullptr) << name;
        QTest::keyClick(widget, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible()) << name;
        EXPECT_TRUE(QFile::exists(h.iniPath())) << name;
    }
}

TEST(MainWindow, MenuEntryAndButtonClose)
{
    for (const char* how : {"Botao09", "mEncerrar"}) {
        WindowHarness h;
        MainWindow& w = h.open();
        // The menu entry is a QAction and not a widget, so it is triggered where the button is
        // clicked. Both ways must close the window and save.
        if (QString(how) == "Botao09")
            h.find<QToolButton>(how)->click();
        else
            h.window->findChild<QAction*>(how)->trigger();
        EXPECT_FALSE(w.isVisible()) << how;
        EXPECT_TRUE(QFile::exists(h.iniPath())) << how;
    }
}

TEST(MainWindow, RestoresSavedValuesAndRecomputesTheFolders)
{
    WindowHarness h;
    // The saved system and start-up folders hold old values that must not come back, and the
    // fiscal folder has no key at all. All three are worked out again from the main folder and the
    // application at index 2. The main folder is written with blanks around it, which must be gone
    // once it is shown, and the tick is written as "true" in small letters, where the program
    // itself writes "True".
    h.dir.write("CentralVELOR.ini", "[TFrmPrincipal]\r\n"
                                    "FormVersion=0\r\n"
                                    "vServidor_ItemIndex=2\r\n"
                                    "vSistemaAtual_ItemIndex=2\r\n"
                                    "vPastaPrincipal_Text=  /opt/velor  \r\n"
                                    "vPastaSistema_Text=/old/system\r\n"
                                    "vPastaInicio_Text=/old/startup\r\n"
                                    "vPastaSchemas_Text=/opt/schemas\r\n"
                                    "vDesktop_Checked=true\r\n");
    MainWindow& w = h.open();
    EXPECT_EQ(text(h, "vPastaPrincipal"), "/opt/velor");
    EXPECT_EQ(text(h, "vPastaSistema"), paths::in("/opt/velor", "Caudal"));
    EXPECT_EQ(text(h, "vPastaInicio"), paths::in("/opt/velor", "Caudal"));
    EXPECT_EQ(text(h, "vPastaFiscal"), paths::in("/opt/velor", "Caudal"));
    // The schemas folder does not depend on the application, so its saved value is kept as it is.
    EXPECT_EQ(text(h, "vPastaSchemas"), "/opt/schemas");
    EXPECT_EQ(h.find<QComboBox>("vServidor")->currentText(), "Download");
    EXPECT_EQ(h.find<QLabel>("iLogoServidor")->property("logo").toString(), "iDownload");
    EXPECT_TRUE(h.find<QCheckBox>("vDesktop")->isChecked());
    EXPECT_EQ(w.fieldModel().fields().systemIndex, 2);
}

TEST(MainWindow, ServerLogoFollowsTheChoice)
{
    WindowHarness h;
    h.open();
    auto* server = h.find<QComboBox>("vServidor");
    const char* logos[] = {"iFTPCloud", "iUOLHost", "iDownload"};
    // The window opens on index 0, so the round starts at 1 and comes back to 0 last. That way
    // each step is a real change.
    for (int i : {1, 2, 0}) {
        server->setCurrentIndex(i);
        emit server->activated(i);
        EXPECT_EQ(h.window->fieldModel().fields().serverIndex, i);
        EXPECT_EQ(h.find<QLabel>("iLogoServidor")->property("logo").toString(), logos[i]);
        // The "logo" property only names the picture, so the pixmap is checked as well: a name
        // whose picture did not load would pass the line above.
        EXPECT_FALSE(h.find<QLabel>("iLogoServidor")->pixmap().isNull());
    }
}

TEST(MainWindow, NamedInstallationThroughTheFields)
{
    WindowHarness h;
    MainWindow& w = h.open();
    const QString balcona = paths::in(paths::defaultMainFolder(), "Balcona");
    auto* type = h.find<QComboBox>("vTipoInstancia");
    type->setCurrentIndex(1);
    // Index 1 is the named installation. It opens the start-up folder for typing and turns its
    // label blue.
    emit type->activated(1);
    auto* startup = h.find<QLineEdit>("vPastaInicio_Edit");
    ASSERT_TRUE(startup->isEnabled());
    EXPECT_EQ(h.find<QLabel>("lPastaInicio")->palette().color(QPalette::WindowText),
              QColor(0, 0, 0xFF));

    // Typing a start-up folder, then moving on with Tab: the name takes its last folder
    // name when entered, and leaving the folder copied it into the fiscal folder.
    startup->setFocus(Qt::TabFocusReason);
    // Replaces the folder filled in by the standard installation. Its last part, Motoris2, is what
    // the name must become.
    startup->selectAll();
    QTest::keyClicks(startup, paths::in("/srv", "Motoris2"));
    QTest::keyClick(startup, Qt::Key_Tab);
    // Tab can stop here only because the name field is enabled now; in a standard installation it
    // is passed over.
    EXPECT_EQ(w.focusWidget(), h.find<QComboBox>("vNomeInstancia"));
    EXPECT_EQ(h.find<QComboBox>("vNomeInstancia")->currentText(), "Motoris2");
    EXPECT_EQ(text(h, "vPastaFiscal"), paths::in("/srv", "Motoris2"));
    // The name was filled in by the window and not typed, so the model is checked too: it must
    // hold the same name as the box.
    EXPECT_EQ(w.fieldModel().fields().installName, "Motoris2");

    // Back to a standard installation.
    type->setCurrentIndex(0);
    // Going back drops what was typed: both folders return to the application's folder, the name
    // is emptied and the start-up field is locked again.
    emit type->activated(0);
    EXPECT_EQ(text(h, "vPastaInicio"), balcona);
    EXPECT_EQ(text(h, "vPastaFiscal"), balcona);
    EXPECT_EQ(h.find<QComboBox>("vNomeInstancia")->currentText(), "");
    EXPECT_FALSE(startup->isEnabled());
    // Only the loss of the blue is checked, which leaves the ordinary text colour open.
    EXPECT_NE(h.find<QLabel>("lPastaInicio")->palette().color(QPalette::WindowText),
              QColor(0, 0, 0xFF));
}

TEST(MainWindow, KeyboardOrder)
{
    WindowHarness h;
    MainWindow& w = h.open();
    // Puts the focus on the first widget, then notes the focused field and presses Tab, count
    // times over. The name is noted before the key is sent, so the list begins with the first
    // widget itself. With 11 rounds from the main folder it holds the ten stops and then the main
    // folder again, which shows that the order closes in a ring.
    auto tabFrom = [&](const QString& first, int count) {
        h.find<QWidget>(first)->setFocus(Qt::TabFocusReason);
        QStringList order;
        for (int i = 0; i < count; ++i) {
            QWidget* focus = w.focusWidget();
            QString name = focus->objectName();
            // The focus is on the line edit inside a folder field, so the five characters of
            // "_Edit" are cut to get the field's own name. Other widgets keep their name.
            if (name.endsWith("_Edit"))
                name.chop(5);
            order << name;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return order;
    };
    // Standard installation: the disabled named fields are passed over.
    EXPECT_EQ(tabFrom("vPastaPrincipal_Edit", 11),
              QStringList({"vPastaPrincipal", "vSistemaAtual", "vServidor", "vPastaSistema",
                           "vTipoInstancia", "vPastaFiscal", "vPastaSchemas", "vProgramas",
                           "vDesktop", "vStatus", "vPastaPrincipal"}));
    // Entering the application choice returns to the standard installation, so the named
    // one is chosen on the type field itself.
    auto* type = h.find<QComboBox>("vTipoInstancia");
    type->setFocus(Qt::TabFocusReason);
    type->setCurrentIndex(1);
    emit type->activated(1);
    // Four stops are enough to show that the two fields passed over before now come between the
    // type and the fiscal folder.
    EXPECT_EQ(tabFrom("vTipoInstancia", 4),
              QStringList({"vTipoInstancia", "vPastaInicio", "vNomeInstancia", "vPastaFiscal"}));
}

TEST(MainWindow, ChoosingAnApplicationThroughTheList)
{
    WindowHarness h;
    h.open();
    auto* system = h.find<QComboBox>("vSistemaAtual");
    auto* main = h.find<QLineEdit>("vPastaPrincipal_Edit");
    main->selectAll();
    // The main folder is typed and not left with Tab, so the choice that follows must use the text
    // as it stands at that moment, closing slash included.
    QTest::keyClicks(main, "/v/");
    system->setCurrentIndex(2);
    emit system->activated(2);
    EXPECT_EQ(text(h, "vPastaSistema"), paths::in("/v/", "Caudal"));
    EXPECT_EQ(text(h, "vPastaInicio"), paths::in("/v/", "Caudal"));
}

TEST(MainWindow, BrowseButtonPutsTheChosenFolderInTheField)
{
    WindowHarness h;
    MainWindow& w = h.open();
    // Queues the answers of the folder prompt, one for each click below and in this order: a
    // folder, then nullopt for a cancelled prompt.
    h.prompts->folderAnswers.push_back(QString("/escolhida"));
    h.prompts->folderAnswers.push_back(std::nullopt);
    // The browse button is looked up by type inside the field's widget, which keeps it apart from
    // the buttons of the toolbar and of the other folder fields.
    auto* button = h.find<QWidget>("vPastaSchemas")->findChild<QToolButton*>();
    button->click();
    EXPECT_EQ(text(h, "vPastaSchemas"), "/escolhida");
    button->click(); // cancelled: the text stays
    // Read from the model this time: a cancelled prompt must leave the value alone there and not
    // just on the screen.
    EXPECT_EQ(w.fieldModel().fields().schemasFolder, "/escolhida");
}

TEST(MainWindow, UnwritableSettingsAreReportedAndTheWindowStillCloses)
{
    WindowHarness h;
    // A folder where the file should be: it cannot be written, whoever runs the test.
    QDir().mkpath(h.dir.file("bloqueado.ini"));
    MainWindow& w = h.open(h.dir.file("bloqueado.ini"));
    w.close();
    EXPECT_FALSE(w.isVisible());
    // An ASSERT and not an EXPECT, because the next line reads the first message and there has to
    // be one.
    ASSERT_EQ(h.prompts->messages.size(), 1);
    EXPECT_TRUE(h.prompts->messages[0].startsWith("Erro: "))
        << h.prompts->messages[0].toStdString();
    // Destroying an open window saves as well, see SavesWhenDestroyedWithoutClosing. After a close
    // it must not try again, or the same error would be reported twice.
    h.window.reset(); // saved once only
    EXPECT_EQ(h.prompts->messages.size(), 1);
}

// Closing on a full disk: the settings file stays as it was and the window says why.
TEST(MainWindow, ASaveTheDiskRefusesKeepsTheSettingsAndIsReported)
{
    WindowHarness h;
    SmallDisk disk(h.dir.file("disco"), 64);
    // The small disk cannot be mounted on every machine. The test is then skipped with the reason
    // and does not fail.
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason().toStdString();
    // Holds a section of another part of the program too, so the comparison at the end shows that
    // a refused save costs neither section anything.
    const QByteArray settings = "[TFrmPrincipal]\r\nvSistemaAtual_ItemIndex=3\r\n"
                                "[Assinatura]\r\nExigir=Sim\r\n";
    const QString ini = h.dir.write("disco/CentralVELOR.ini", settings);
    MainWindow& w = h.open(ini);
    // Filled only after the file is written and the window is open, so that the save on closing is
    // the one step that meets the full disk.
    ASSERT_TRUE(disk.fill());
    w.close();
    EXPECT_FALSE(w.isVisible());
    // Compared byte for byte: a save that emptied or shortened the file before finding the disk
    // full would show here.
    EXPECT_EQ(readAll(ini), settings);
    EXPECT_EQ(h.prompts->messages,
              QStringList{"Erro: Não foi possível gravar o arquivo \"" + ini + "\": disco cheio"});
}

TEST(MainWindow, SavesWhenDestroyedWithoutClosing)
{
    WindowHarness h;
    h.open();
    h.window.reset();
    EXPECT_EQ(h.iniLines().value(1), "FormVersion=0");
}

TEST(MainWindow, SpaceTicksAndUnticksBothShortcutBoxes)
{
    WindowHarness h;
    MainWindow& w = h.open();
    for (const char* name : {"vProgramas", "vDesktop"}) {
        auto* box = h.find<QCheckBox>(name);
        box->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(w.focusWidget(), box) << name;
        const bool before = box->isChecked();
        // keyClick() sends a press and a release. A button goes down on the press and toggles on
        // the release, so both the tick and isDown() have to be checked after the pair.
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_EQ(box->isChecked(), !before) << name;
        EXPECT_FALSE(box->isDown()) << name; // not left drawn pressed
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_EQ(box->isChecked(), before) << name;
        EXPECT_FALSE(box->isDown()) << name;
    }
}

TEST(MainWindow, DropDownMenusUseTheMenuBarsFont)
{
    WindowHarness h;
    h.open();
    const QFont barFont = h.window->menuBar()->font();
    EXPECT_EQ(barFont.family(), "Arial");
    EXPECT_EQ(barFont.pointSize(), 8);
    for (QAction* top : h.window->menuBar()->actions()) {
        QMenu* menu = top->menu();
        EXPECT_EQ(menu->font(), barFont) << top->text().toStdString();
        // Qt polishes a widget when it is first shown, and that can change its font, so the size
        // is compared again with the menu open. QFontInfo gives the size of the font really used
        // and not the one asked for.
        menu->popup(QPoint(0, 0));
        EXPECT_EQ(QFontInfo(menu->font()).pixelSize(), QFontInfo(barFont).pixelSize());
        menu->hide();
    }
}

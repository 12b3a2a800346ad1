/*
 * Opens the main window with substitute operations and checks what a run does to it: the locked
 * controls, captions, bars, log, prompts, saved settings and journal. A test fills in a
 * WindowOperations, hands it to WindowHarness::open and then clicks a button or triggers a menu
 * action. The operation runs on the worker thread and reaches the window through its
 * OperationView, while the test stays on the GUI thread and has to keep the event loop turning,
 * with qWaitFor, waitIdle or a QSignalSpy, for the run to get to its end. Where both threads must
 * meet at a known point, they poll the atomics of a shared Gate.
 */
#include "WindowHarness.h"
#include "app/PercentBar.h"
#include "common/Fields.h"
#include "common/OperationError.h"
#include "common/OperationView.h"
#include "run/OperationLock.h"
#include "support/UserStateScope.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

using Bar = OperationView::Bar;

namespace {

// Test operations run on the window's worker thread, like the real ones.
struct Gate
{
    // Raised by the worker once the body is running. Tests wait for it before they close or
    // release, so that they act on a running operation and not on one still about to start.
    std::atomic<bool> started{false};
    // Stays false in the tests that close or destroy the window, so a stop request is the one way
    // out of the loop there.
    std::atomic<bool> release{false};
    // Written just before the early return, so it can be read once the operation has ended, and
    // tells a stop from a release.
    std::atomic<bool> sawStop{false};
};

// Waits until released or asked to stop.
WindowOperations::Run waitingOperation(std::shared_ptr<Gate> gate)
{
    // The lambda holds its own share of the gate, so the flags live as long as either the test or
    // the operation needs them.
    return [gate](const Fields&, OperationView& view, Session&) {
        view.appendLine("Trabalhando...");
        gate->started = true;
        while (!gate->release) {
            if (view.stopRequested()) {
                gate->sawStop = true;
                return Outcome::EndedEarly;
            }
            // Bounds how long a release or a stop goes unnoticed to about 5 ms without keeping a
            // core busy.
            QThread::msleep(5);
        }
        return Outcome::Success;
    };
}

// Snapshot of what is enabled, true meaning usable. It is a copy, so the state taken during a run
// can still be compared after the window has moved on.
struct LockState
{
    bool toolbar;
    QList<bool> menus;
    bool fields;
};

LockState lockState(const WindowHarness& h)
{
    // The initialisers follow the member order: the toolbar, the still empty menu list, the
    // fields.
    LockState state{
        h.find<QWidget>("pBotoes")->isEnabled(), {}, h.find<QWidget>("pDados")->isEnabled()};
    // One entry per top-level menu, in menu bar order; the tests compare against a list of four,
    // so adding a menu means changing them.
    for (QAction* menu : h.window->menuBar()->actions())
        state.menus << menu->isEnabled();
    return state;
}

} // namespace

// Follows one run from the click to its end. The window is given traces of an earlier run first,
// so that clearing them can be seen, and the gate holds the operation in the busy state for as
// long as the checks need.
TEST(OperationRun, FrameLocksTheWindowAndUnlocksIt)
{
    WindowHarness h;
    auto gate = std::make_shared<Gate>();
    WindowOperations operations;
    operations.updateOnline = waitingOperation(gate);
    MainWindow& w = h.open(operations);
    // A previous operation's state: a full bar and a log.
    w.view().setBarPosition(Bar::Current, 100);
    // Makes sure the bar really was full; otherwise the check for 0 after the click would pass
    // without anything having been reset.
    ASSERT_EQ(h.find<PercentBar>("pBarraAtual")->model().position(), 100);
    w.view().appendLine("antiga");

    // A named installation chosen while the application list keeps the focus.
    auto* system = h.find<QComboBox>("vSistemaAtual");
    system->setFocus(Qt::TabFocusReason);
    auto* type = h.find<QComboBox>("vTipoInstancia");
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the signal is emitted by hand to run the window's handling of it.
    type->setCurrentIndex(1);
    emit type->activated(1);

    // The lock, the captions and the emptied bar are expected as soon as click() returns, so the
    // checks that follow need no waiting.
    h.find<QToolButton>("Botao01")->click();
    ASSERT_TRUE(w.busy());
    LockState busy = lockState(h);
    EXPECT_FALSE(busy.toolbar);
    EXPECT_EQ(busy.menus, QList<bool>({false, false, false, false}));
    EXPECT_FALSE(busy.fields);
    EXPECT_EQ(h.find<QLabel>("lBarraAtual")->text(), "Progresso Atual");
    EXPECT_EQ(h.find<QLabel>("lBarraGeral")->text(), "Progresso Total");
    EXPECT_EQ(h.find<PercentBar>("pBarraAtual")->model().position(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->started.load(); }));
    // The gate's flag comes straight from the worker, but the log belongs to the GUI thread, so
    // the line is waited for instead of being read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.logLines() == QStringList{"Trabalhando..."}; }));

    // A second click while busy starts nothing.
    w.Botao01Click();

    // Created while the gate still holds the operation, so the end of the run cannot be missed.
    // The count of 1 below also covers the second click: a run of its own would bring a signal of
    // its own.
    QSignalSpy finished(&w, &MainWindow::operationFinished);
    gate->release = true;
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.count(), 1);
    // First emission, first argument: the outcome travels inside the signal.
    EXPECT_EQ(finished[0][0].value<Outcome>(), Outcome::Success);
    LockState idle = lockState(h);
    EXPECT_TRUE(idle.toolbar);
    EXPECT_EQ(idle.menus, QList<bool>({true, true, true, true}));
    EXPECT_TRUE(idle.fields);
    EXPECT_EQ(h.find<QLabel>("lBarraAtual")->text(), "Progresso Atual - Concluído");
    EXPECT_EQ(h.find<QLabel>("lBarraGeral")->text(), "Progresso Total - Concluído");
    EXPECT_EQ(h.logLines(), QStringList{"Trabalhando..."}); // kept until the next operation
    // The focus is back on the field it left, without running its handling again.
    EXPECT_EQ(w.focusWidget(), system);
    EXPECT_EQ(w.fieldModel().fields().installType, 1);
}

// An exception thrown on the worker turns into an ordinary end of the run: one "Erro: " prompt
// with its text, the outcome EndedEarly, and the same closing captions and unlocked buttons as
// after a success. The line logged before the throw stays.
TEST(OperationRun, FailingOperationEndsInTheErrorReportAndTheClosedFrame)
{
    WindowHarness h;
    WindowOperations operations;
    // The return type is spelled out because a body that ends in a throw and has no return would
    // deduce void, which does not convert to Outcome.
    operations.updateApplication = [](const Fields&, OperationView& view, Session&) -> Outcome {
        view.appendLine("Verificando Estrutura das Pastas...");
        throw OperationError("Operação ainda não disponível.");
    };
    MainWindow& w = h.open(operations);
    QSignalSpy finished(&w, &MainWindow::operationFinished);
    h.window->findChild<QAction*>("mAtualizar")->trigger();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished[0][0].value<Outcome>(), Outcome::EndedEarly);
    EXPECT_EQ(h.prompts->messages, QStringList{"Erro: Operação ainda não disponível."});
    EXPECT_EQ(h.find<QLabel>("lBarraAtual")->text(), "Progresso Atual - Concluído");
    EXPECT_EQ(h.find<QLabel>("lBarraGeral")->text(), "Progresso Total - Concluído");
    EXPECT_TRUE(h.find<QWidget>("pBotoes")->isEnabled());
    EXPECT_EQ(h.logLines(), QStringList{"Verificando Estrutura das Pastas..."});
}

// Gives each operation a recorder with its own name and starts it twice, by button and by menu
// entry. A trigger wired to the wrong operation then shows up as a wrong name at its place in the
// list.
TEST(OperationRun, EveryButtonAndMenuEntryRunsItsOperationWithTheFields)
{
    WindowHarness h;
    // Written on the worker and read on the GUI thread without a lock. That works because runs
    // follow one another and the list is read after the last one is over.
    auto ran = std::make_shared<QStringList>();
    auto record = [ran](const QString& name) {
        // Records the name and the system index from the fields, such as "online 1", which shows
        // that the window's values were passed along.
        return [ran, name](const Fields& f, OperationView&, Session&) {
            *ran << name + " " + QString::number(f.systemIndex);
            return Outcome::Success;
        };
    };
    WindowOperations operations;
    operations.updateOnline = record("online");
    operations.updateOffline = record("offline");
    operations.updateApplication = record("atualizar");
    operations.installAsx = record("asx");
    operations.installAcbrNFe = record("nfe");
    // This operation takes the provider as well, so it needs a recorder of its own; it notes the
    // provider in place of the index.
    operations.installAcbrNFSe = [ran](const Fields&, const QString& provider, OperationView&,
                                       Session&) {
        *ran << "nfse " + provider;
        return Outcome::Success;
    };
    operations.installAcbrMDFe = record("mdfe");
    operations.updateAuxiliaries = record("auxiliares");
    // The second argument stands in for the provider dialog and answers "Betha" each time.
    MainWindow& w = h.open(operations, [] { return std::optional<QString>("Betha"); });

    // Button and menu entry of the same operation stand side by side, so the expected list comes
    // in pairs: 8 operations, 2 triggers each, 16 runs.
    const char* triggers[] = {"Botao01", "mDBonLine",  "Botao02", "mDBoffLine",
                              "Botao03", "mAtualizar", "Botao04", "mAsxNFe",
                              "Botao05", "mACBrNFe",   "Botao06", "mACBrNFSe",
                              "Botao07", "mACBrMDFe",  "Botao08", "mAuxiliares"};
    QSignalSpy finished(&w, &MainWindow::operationFinished);
    for (const char* name : triggers) {
        // The name's prefix decides how it is looked up: a menu entry is a QAction, which is not a
        // widget and has trigger() in place of click().
        if (QString(name).startsWith("Botao"))
            h.find<QToolButton>(name)->click();
        else
            w.findChild<QAction*>(name)->trigger();
        // A busy window starts nothing new, so without this wait the next trigger would be lost.
        ASSERT_TRUE(h.waitIdle()) << name;
    }
    EXPECT_EQ(finished.count(), 16);
    EXPECT_EQ(*ran,
              QStringList({"online 1", "online 1", "offline 1", "offline 1", "atualizar 1",
                           "atualizar 1", "asx 1", "asx 1", "nfe 1", "nfe 1", "nfse Betha",
                           "nfse Betha", "mdfe 1", "mdfe 1", "auxiliares 1", "auxiliares 1"}));
}

TEST(OperationRun, CancelledProviderDialogDoesNothingAtAll)
{
    WindowHarness h;
    bool ran = false;
    WindowOperations operations;
    operations.installAcbrNFSe = [&](const Fields&, const QString&, OperationView&, Session&) {
        ran = true;
        return Outcome::Success;
    };
    // An empty optional is the dialog's cancel.
    MainWindow& w = h.open(operations, [] { return std::optional<QString>(); });
    // A run would clear the log, so this line still being there at the end shows that none began.
    w.view().appendLine("anterior");
    h.find<QToolButton>("Botao06")->click();
    // Checked without waiting: the dialog is answered inside the click, and a run would already
    // show as busy here.
    EXPECT_FALSE(w.busy());
    EXPECT_FALSE(ran);
    EXPECT_EQ(h.find<QLabel>("lBarraAtual")->text(), "Progresso Atual"); // no frame
    EXPECT_EQ(h.logLines(), QStringList{"anterior"});
}

// Calls the view from the worker in one fixed sequence and then compares the widgets and the
// recorded prompts with it. The questions block the worker until they are answered, since their
// results go into the next log lines.
TEST(OperationRun, ViewShowsLogBarsAndQuestionsFromTheWorker)
{
    WindowHarness h;
    // The answer the harness gives to the folder question; it comes back as "Pasta: /origem" in
    // the log.
    h.prompts->folderAnswers.push_back(QString("/origem"));
    WindowOperations operations;
    operations.updateOffline = [](const Fields&, OperationView& view, Session&) {
        view.appendLine(""); // an empty first line stays a line of its own
        view.appendLine("   -> Lista.txt");
        view.appendToLastLine(" .. Concluído");
        const auto folder = view.chooseFolder("Selecione a Pasta de Destino");
        view.appendLine("Pasta: " + folder.value_or("nenhuma"));
        view.warning("Falha ao Conectar ao Servidor de Arquivos!");
        view.information("Aviso\r\rcom linhas");
        const auto answer = view.askDamagedEntry("a.dll", "CRC");
        view.appendLine(answer == OperationView::DamagedEntryAnswer::Retry ? "repetir" : "?");
        view.setBarCaption(Bar::Current, "Baixando Arquivos");
        // Four steps of a maximum of 4 fill the bar, hence "100 %" below.
        view.setBarMax(Bar::Current, 4);
        for (int i = 0; i < 4; ++i)
            view.stepBar(Bar::Current);
        // Position 1 of 3 reads "33 %". The later 7 lies above the maximum and leaves the 1 in
        // place.
        view.setBarMax(Bar::Total, 3);
        view.setBarPosition(Bar::Total, 1);
        view.setBarPosition(Bar::Total, 7); // beyond Max: ignored
        view.setStatusAtual("Processando. . .", OperationView::StatusColor::Green);
        return Outcome::Success;
    };
    MainWindow& w = h.open(operations);
    QSignalSpy finished(&w, &MainWindow::operationFinished);
    h.find<QToolButton>("Botao02")->click();
    ASSERT_TRUE(finished.wait(10000));

    // Five calls add to the log but four lines result, as appendToLastLine extends the second one.
    EXPECT_EQ(h.logLines(),
              QStringList({"", "   -> Lista.txt .. Concluído", "Pasta: /origem", "repetir"}));
    EXPECT_EQ(h.prompts->questions,
              QStringList({"pasta: Selecione a Pasta de Destino", "danificado: a.dll"}));
    // The view puts the kind of message in front and leaves the text alone, the carriage returns
    // included.
    EXPECT_EQ(h.prompts->messages, QStringList({"Aviso: Falha ao Conectar ao Servidor de Arquivos!",
                                                "Informação: Aviso\r\rcom linhas"}));
    EXPECT_EQ(h.find<PercentBar>("pBarraAtual")->model().text(), "100 %");
    EXPECT_EQ(h.find<PercentBar>("pBarraGeral")->model().position(), 1);
    EXPECT_EQ(h.find<PercentBar>("pBarraGeral")->model().text(), "33 %");
    auto* status = h.find<QLabel>("StatusAtual");
    EXPECT_EQ(status->text(), "Processando. . .");
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
    // The frame's end replaced the operation's caption.
    EXPECT_EQ(h.find<QLabel>("lBarraAtual")->text(), "Progresso Atual - Concluído");

    // The next operation clears the log and puts both bars back to 0; Max stays.
    h.find<QToolButton>("Botao02")->click();
    // Read straight after the click, before the event loop has turned for the new run, so the
    // bar's 0 is the reset itself and not a step of that run.
    EXPECT_EQ(h.logLines(), QStringList{""});
    EXPECT_EQ(h.find<PercentBar>("pBarraAtual")->model().position(), 0);
    EXPECT_EQ(h.find<PercentBar>("pBarraAtual")->model().max(), 4);
    // Lets the second run finish, so that the harness does not take the window down in the middle
    // of it.
    ASSERT_TRUE(h.waitIdle());
}

// The gate is not released here, so the run can end by the stop alone. Closing has to ask for that
// stop, wait until the operation has returned, save the settings and then hide the window.
TEST(OperationRun, ClosingWhileBusyStopsTheOperationThenSavesAndCloses)
{
    WindowHarness h;
    auto gate = std::make_shared<Gate>();
    WindowOperations operations;
    operations.installAsx = waitingOperation(gate);
    MainWindow& w = h.open(operations);
    h.find<QToolButton>("Botao04")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->started.load(); }));

    w.close(); // the close box
    // close() may return while the operation is still running, so the window's disappearance is
    // what marks the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
    EXPECT_TRUE(gate->sawStop);
    EXPECT_FALSE(w.busy());
    // The test wrote no settings file, so what is found here was saved by the window on its way
    // out.
    EXPECT_EQ(h.iniLines().value(0), "[TFrmPrincipal]");
    EXPECT_EQ(h.iniLines().size(), 11);
    // A stop the user asked for is not reported as an error.
    EXPECT_TRUE(h.prompts->messages.isEmpty());
}

TEST(OperationRun, DestroyingTheWindowWhileBusyStopsTheOperationAndSaves)
{
    WindowHarness h;
    auto gate = std::make_shared<Gate>();
    WindowOperations operations;
    operations.installAcbrMDFe = waitingOperation(gate);
    // The returned reference is not kept, because the window is destroyed before the test ends.
    h.open(operations);
    h.find<QToolButton>("Botao07")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->started.load(); }));
    // No event loop is turned by the test after this, so the destructor itself has to stop the
    // operation, see it end and save; the checks follow at once.
    h.window.reset();
    EXPECT_TRUE(gate->sawStop);
    EXPECT_EQ(h.iniLines().size(), 11);
}

TEST(OperationRun, QuestionsWhileClosingGetTheirCancellingAnswer)
{
    WindowHarness h;
    // An answer lies ready on purpose: if the prompt were shown after all, the operation would get
    // this folder and not "cancelada".
    h.prompts->folderAnswers.push_back(QString("/nao-usada"));
    auto answers = std::make_shared<QStringList>();
    auto gate = std::make_shared<Gate>();
    WindowOperations operations;
    operations.updateOffline = [gate, answers](const Fields&, OperationView& view, Session&) {
        gate->started = true;
        // Holds the question and the warning back until the window is closing, which is the phase
        // under test.
        while (!view.stopRequested())
            QThread::msleep(5);
        *answers << view.chooseFolder("Selecione a Pasta de Destino").value_or("cancelada");
        view.warning("não mostrado");
        return Outcome::EndedEarly;
    };
    MainWindow& w = h.open(operations);
    h.find<QToolButton>("Botao02")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->started.load(); }));
    w.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
    EXPECT_EQ(*answers, QStringList{"cancelada"});
    EXPECT_TRUE(h.prompts->messages.isEmpty());
    EXPECT_TRUE(h.prompts->questions.isEmpty());
}

TEST(OperationRun, EachRunAppendsToTheJournalAndAnUnwritableOneSaysSoOnTheLastLine)
{
    WindowHarness h;
    QDir().mkpath(h.dir.file("VELOR"));
    // Written before open(), so that the window starts with this main folder; the journal is then
    // expected under its Logs folder.
    h.dir.write(
        "CentralVELOR.ini",
        ("[TFrmPrincipal]\r\nvPastaPrincipal_Text=" + h.dir.file("VELOR") + "\r\n").toUtf8());
    WindowOperations operations;
    operations.updateAuxiliaries = [](const Fields&, OperationView& view, Session&) {
        view.appendLine("Baixando...");
        // A detail goes to the journal but not to the window's log, which is checked to hold the
        // first line alone.
        view.detail("a.txt: tentativa 1 falhou: status HTTP 404");
        view.warning("Falha");
        return Outcome::SomethingFailed;
    };
    MainWindow& w = h.open(operations);
    QSignalSpy finished(&w, &MainWindow::operationFinished);

    h.find<QToolButton>("Botao08")->click();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(h.logLines(), QStringList{"Baixando..."});
    // The journal's name carries year and month, so runs of the same month share a file.
    const QString journal =
        h.dir.file("VELOR/Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log");
    const QString text = QString::fromUtf8(readAll(journal));
    // Each entry is matched from the space before it, so whatever stands earlier on the line is
    // left unchecked. SomethingFailed is recorded as result 1.
    for (const char* expected : {" === Operação: Auxiliares\n", " Log: Baixando...\n",
                                 " Detalhe: a.txt: tentativa 1 falhou: status HTTP 404\n",
                                 " Aviso: Falha\n", " Resultado: 1 (concluída com falhas)\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << text.toStdString();

    // The journal's place taken by a file, and the user's own folder's too: same run, same
    // outcome, one more line at the end.
    QFile::remove(journal);
    // rmdir removes empty folders only, so the journal had to go first. A file then takes the
    // folder's name, and the folder cannot be created again.
    QDir().rmdir(h.dir.file("VELOR/Logs"));
    h.dir.write("VELOR/Logs", "x");
    UserStateScope state(h.dir.write("estado", "x"));
    h.find<QToolButton>("Botao08")->click();
    ASSERT_TRUE(finished.wait(10000));
    // The spy is still the one from the first run, so the second run is entry 1.
    EXPECT_EQ(finished[1][0].value<Outcome>(), Outcome::SomethingFailed);
    const QStringList lines = h.logLines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Baixando...");
    EXPECT_TRUE(lines[1].startsWith("Diário não gravado: ")) << lines[1].toStdString();
    // One warning per run: the unwritable journal is told in the log and raises no prompt.
    EXPECT_EQ(h.prompts->messages, (QStringList{"Aviso: Falha", "Aviso: Falha"}));
}

// An operation starts only with the folders it works in given and the main folder free: the
// window says why in Portuguese and runs nothing.
TEST(OperationRun, AnEmptyFolderOrABusyMainFolderIsToldAndNothingRuns)
{
    WindowHarness h;
    const QString main = h.dir.file("VELOR");
    h.dir.write("CentralVELOR.ini",
                ("[TFrmPrincipal]\r\nvPastaPrincipal_Text=" + main + "\r\n").toUtf8());
    // Counted on the worker and read by the test, hence atomic. Both operations share it, so a
    // refused click that ran after all would spoil the total.
    auto runs = std::make_shared<std::atomic<int>>(0);
    const auto counted = [runs](const Fields&, OperationView&, Session&) {
        ++*runs;
        return Outcome::Success;
    };
    WindowOperations operations;
    operations.updateAuxiliaries = counted;
    operations.installAcbrNFe = counted;
    MainWindow& w = h.open(operations);
    QSignalSpy finished(&w, &MainWindow::operationFinished);

    auto* schemas = h.find<QLineEdit>("vPastaSchemas_Edit");
    // Emptied by a key press on the selected text, so the field goes through its handling of user
    // input.
    schemas->selectAll();
    QTest::keyClick(schemas, Qt::Key_Delete); // as the user empties it
    h.find<QToolButton>("Botao05")->click();
    EXPECT_EQ(h.prompts->messages, QStringList{"Aviso: A pasta dos schemas não foi informada."});

    // Another program's operation on the main folder, missing or not: the lock is all it
    // takes, and the window makes nothing.
    for (const bool exists : {false, true}) {
        if (exists)
            QDir().mkpath(main);
        h.prompts->messages.clear();
        {
            // Lives in a block of its own: its destructor gives the folder back, which the next
            // click depends on.
            OperationLock other;
            ASSERT_TRUE(other.take(main));
            h.find<QToolButton>("Botao08")->click();
            EXPECT_EQ(
                h.prompts->messages,
                QStringList{"Aviso: Outra atualização está em andamento nesta pasta principal."});
            // In the first pass the folder is missing and must stay so; neither taking the lock
            // nor the refused click may create it.
            EXPECT_EQ(QFileInfo::exists(main), exists);
            // In the second pass this also covers the run that ended the first one: with the main
            // folder missing, that run must not have left a Logs folder there.
            EXPECT_FALSE(QFileInfo::exists(main + "/Logs"));
        }
        // Let go: the next click runs, and says nothing.
        h.prompts->messages.clear();
        h.find<QToolButton>("Botao08")->click();
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(h.prompts->messages, QStringList{});
    }
    // One run for each pass of the loop; the click without a schemas folder and the two refused
    // ones add nothing.
    EXPECT_EQ(runs->load(), 2);

    // While the window runs one, a second program is refused the folder.
    OperationLock second;
    // The second window has its own settings folder but names the first one's main folder, so both
    // compete for the same lock.
    auto gate = std::make_shared<Gate>();
    operations.updateAuxiliaries = waitingOperation(gate);
    WindowHarness h2;
    h2.dir.write("CentralVELOR.ini",
                 ("[TFrmPrincipal]\r\nvPastaPrincipal_Text=" + main + "\r\n").toUtf8());
    h2.open(operations);
    h2.find<QToolButton>("Botao08")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->started.load(); }));
    EXPECT_FALSE(second.take(main));
    gate->release = true;
    ASSERT_TRUE(h2.waitIdle());
    // The same object may try again after a refusal, and gets the folder once the run is over.
    EXPECT_TRUE(second.take(main));
}

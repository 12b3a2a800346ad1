// How the window runs an operation: the buttons, the lock on the main folder, the worker
// thread inside the operation frame and its journal, and the interrupted update taken up at
// start-up.

#include "app/MainWindow.h"

#include "app/Prompter.h"
#include "app/WindowView.h"
#include "common/RequiredFolders.h"
#include "run/JournalHeader.h"
#include "run/JournalView.h"
#include "run/OperationFrame.h"
#include "run/OperationLock.h"
#include "transfer/SignedFolders.h"

#include <QFrame>
#include <QMenu>
#include <QThread>

void MainWindow::setIdle(bool idle)
{
    if (!idle)
        m_focusBeforeLock = focusWidget();
    m_pBotoes->setEnabled(idle);
    for (QMenu* menu : m_menus)
        menu->menuAction()->setEnabled(m_pBotoes->isEnabled());
    m_pDados->setEnabled(m_pBotoes->isEnabled());
    // The focus goes back where it was; coming back is not entering the field, so its
    // enter handling does not run.
    if (idle && m_focusBeforeLock && m_focusBeforeLock->isEnabled())
        m_focusBeforeLock->setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::runOperation(const QString& title, const Fields& fields, const QString& provider,
                              std::function<Outcome(OperationView&)> operation)
{
    if (busy())
        return;
    m_view->resetStop();
    m_session.signedFolders().forget(); // each operation fetches its folders' manifests anew
    frame::begin(*m_view);
    setIdle(false);
    std::shared_ptr<JournalView> journal;
    if (m_journal)
        journal = std::make_shared<JournalView>(
            *m_view, fields.mainFolder, title,
            journalheader::fields(fields, m_session.iniPath(), provider));
    // A main folder the operation makes gets its lock at once; when a run of another computer
    // took it first, this one stops.
    m_view->onFolderMade([this, journal] {
        if (m_lock && !m_lock->holdMadeFolder()) {
            OperationView& shown = journal ? static_cast<OperationView&>(*journal) : *m_view;
            shown.warning(OperationLock::busyText());
            m_view->requestStop();
        }
    });
    m_worker = QThread::create([this, journal, operation = std::move(operation)] {
        OperationView& view = journal ? static_cast<OperationView&>(*journal) : *m_view;
        m_outcome = frame::guarded(view, [&] { return operation(view); });
        // A stop the operation acted on ended it early, as in the CLI.
        if (m_view->stopHeard())
            m_outcome = Outcome::EndedEarly;
        if (journal && !journal->finish(m_outcome))
            m_view->appendLine(QStringLiteral("Diário não gravado: ") + journal->problem());
    });
    m_worker->setObjectName(QStringLiteral("Operacao"));
    connect(m_worker, &QThread::finished, this, &MainWindow::operationEnded);
    m_worker->start();
}

void MainWindow::operationEnded()
{
    if (!m_worker)
        return;
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_view->onFolderMade({});
    m_lock.reset();
    m_view->flush();
    frame::end(*m_view);
    setIdle(true);
    emit operationFinished(m_outcome);
    if (m_closeWhenIdle)
        close();
}

bool MainWindow::mayStart(const Fields& fields, unsigned folders)
{
    const QString empty = requiredfolders::emptyOne(fields, folders);
    if (!empty.isEmpty()) {
        m_prompter->message(this, Prompter::Kind::Warning, empty);
        return false;
    }
    auto lock = std::make_unique<OperationLock>();
    if (!lock->take(fields.mainFolder)) {
        m_prompter->message(this, Prompter::Kind::Warning, OperationLock::busyText());
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

void MainWindow::lookForInterruptedUpdate()
{
    if (!m_operations.interruptedFound || !m_operations.finishInterrupted || m_lookout)
        return;
    const Fields fields = m_model.fields();
    auto found = std::make_shared<bool>(false);
    m_lookout = QThread::create(
        [look = m_operations.interruptedFound, fields, found] { *found = look(fields); });
    m_lookout->setObjectName(QStringLiteral("Verificacao"));
    connect(m_lookout, &QThread::finished, this, [this, fields, found] {
        m_lookout->wait();
        delete m_lookout;
        m_lookout = nullptr;
        if (*found)
            finishInterruptedUpdate(fields);
    });
    m_lookout->start();
}

void MainWindow::finishInterruptedUpdate(const Fields& fields)
{
    // Closed meanwhile, or already running what the user asked for (an update of the
    // application takes it up itself): the next start looks again.
    if (!isVisible() || busy())
        return;
    auto lock = std::make_unique<OperationLock>();
    if (!lock->take(fields.mainFolder))
        return; // another copy works in the main folder
    m_lock = std::move(lock);
    runOperation(QStringLiteral("Atualização Interrompida"), fields, QString(),
                 [this, fields](OperationView& view) {
                     return m_operations.finishInterrupted(fields, view, m_session);
                 });
}

void MainWindow::runPlain(const PlainRun& run, const char* title, unsigned folders)
{
    if (!run || busy())
        return;
    const Fields fields = m_model.fields();
    if (!mayStart(fields, folders))
        return;
    runOperation(QString::fromUtf8(title), fields, QString(),
                 [this, run, fields](OperationView& view) { return run(fields, view, m_session); });
}

void MainWindow::Botao01Click()
{
    runPlain(m_operations.updateOnline, "on-Line", requiredfolders::kDatabase);
}

void MainWindow::Botao02Click()
{
    runPlain(m_operations.updateOffline, "off-Line", requiredfolders::kDatabase);
}

void MainWindow::Botao03Click()
{
    runPlain(m_operations.updateApplication, "Atualizar", requiredfolders::kApplication);
}

void MainWindow::Botao04Click()
{
    runPlain(m_operations.installAsx, "ASX NF-e", requiredfolders::kFiscal);
}

void MainWindow::Botao05Click()
{
    runPlain(m_operations.installAcbrNFe, "ACBe NF-e", requiredfolders::kFiscal);
}

void MainWindow::Botao06Click()
{
    if (busy() || !m_operations.installAcbrNFSe)
        return;
    // The provider first; nothing at all happens when the dialog is cancelled.
    const std::optional<QString> provider = m_chooseProvider();
    if (!provider)
        return;
    const Fields fields = m_model.fields();
    if (!mayStart(fields, requiredfolders::kFiscal))
        return;
    runOperation(QStringLiteral("ACBe NFS-e"), fields, *provider,
                 [this, fields, provider = *provider](OperationView& view) {
                     return m_operations.installAcbrNFSe(fields, provider, view, m_session);
                 });
}

void MainWindow::Botao07Click()
{
    runPlain(m_operations.installAcbrMDFe, "ACBe MDF-e", requiredfolders::kFiscal);
}

void MainWindow::Botao08Click()
{
    runPlain(m_operations.updateAuxiliaries, "Auxiliares", requiredfolders::kAuxiliary);
}

void MainWindow::Botao09Click()
{
    close();
}

// The window's behaviour: its fields mirror the field model, the keys, start-up and closing.
// The widgets are built in MainWindowLayout.cpp, operations run from MainWindowRuns.cpp.

#include "app/MainWindow.h"

#include "app/BalloonHint.h"
#include "app/ExceptionText.h"
#include "app/FolderEdit.h"
#include "app/NFSeProvedores.h"
#include "app/Prompter.h"
#include "app/ScheduledRunStatus.h"
#include "app/WindowStyle.h"
#include "app/WindowView.h"
#include "common/MainFormStorage.h"
#include "common/OperationError.h"
#include "common/Paths.h"
#include "platform/KeyboardLocks.h"
#include "platform/StopSignals.h"
#include "run/OperationLock.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QThread>

namespace {

using windowstyle::fieldColor;
using windowstyle::grayText;
using windowstyle::labelColor;
using windowstyle::setTextColor;

// Drops only a trailing .exe, in upper or lower case: "Central.EXE" gives "Central", while
// "Central-4.51" stays whole.
QString programBaseName()
{
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

QString defaultIniPath()
{
    return mainform::settingsPath(QDir::currentPath(), programBaseName());
}

// Skips a text that is already there, because setText moves the cursor to the end. Without the
// check, a user typing in the middle of a field would lose the place when the model reports the
// same text back.
void setEditText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// Blocks the combo's signals, so putting in the model's value does not look like a new choice.
void setComboIndex(QComboBox* combo, int index)
{
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
}

// Focus moves inside the window; a window or popup switching does not count as entering
// or leaving a field.
bool movedInsideWindow(QEvent* event)
{
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

} // namespace

MainWindow::MainWindow() : MainWindow(Setup{})
{
}

// m_session is given m_ini's path, so m_ini has to stay declared before it in the class. The
// prompter and the provider chooser are moved out of setup and must not be read from it
// afterwards.
MainWindow::MainWindow(Setup setup)
    : m_ini(setup.iniPath.isEmpty() ? defaultIniPath() : setup.iniPath), m_session(m_ini.path()),
      m_prompter(setup.prompter ? std::move(setup.prompter) : std::make_unique<DialogPrompter>()),
      m_operations(setup.operations ? *setup.operations : WindowOperations::standard()),
      m_chooseProvider(std::move(setup.chooseProvider)), m_journal(setup.journal)
{
    // The widgets come first: the view below takes their pointers, and mirror writes into them
    // once the listener is set.
    buildWindow();

    m_view = std::make_unique<WindowView>(WindowView::Widgets{m_vStatus, m_lBarraAtual,
                                                              m_lBarraGeral, m_pBarraAtual,
                                                              m_pBarraGeral, m_statusAtual, this},
                                          *m_prompter);

    // FormCreate: the catalogue and the designed field values.
    m_model.setListener([this](FieldModel::Field field) { mirror(field); });
    // Set after the listener, so a change the model reports reaches the folder field through
    // mirror.
    m_model.setMainFolder(paths::defaultMainFolder());
    showNamedFieldsState();
    connectFields();
    setKeyboardOrder();

    m_balloon = new BalloonHint(this);
    m_provedores = new NFSeProvedores(m_ini.path(), this);
    m_provedores->hide();
    if (!m_chooseProvider)
        m_chooseProvider = [this] { return m_provedores->choose(); };
}

// Waits for both threads before any member is destroyed, since deleting a running QThread is fatal
// and an operation works through the view.
MainWindow::~MainWindow()
{
    if (m_lookout) {
        m_lookout->wait();
        delete m_lookout;
        m_lookout = nullptr;
    }
    // A worker waiting for the user's answer would never get one while this thread sits in wait(),
    // so the stop is requested and the questions are abandoned first.
    if (m_worker) {
        m_view->requestStop();
        m_view->abandonQuestions();
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    // Covers a window destroyed without being closed; after a normal close it does nothing.
    saveSettings();
}

OperationView& MainWindow::view()
{
    return *m_view;
}

// ---- fields -------------------------------------------------------------------------------

void MainWindow::connectFields()
{
    // The signals used here, activated, textEdited and clicked, are not emitted when mirror sets a
    // value. That keeps a change coming from the model from being sent back to it.
    connect(m_vSistemaAtual, &QComboBox::activated, this,
            [this](int index) { m_model.selectSystem(index); });
    connect(m_vServidor, &QComboBox::activated, this,
            [this](int index) { m_model.setServerIndex(index); });
    connect(m_vTipoInstancia, &QComboBox::activated, this,
            [this](int index) { m_model.installationTypeChosen(index); });
    connect(m_vNomeInstancia->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.setInstallName(text); });
    connect(m_vProgramas, &QCheckBox::clicked, this,
            [this](bool checked) { m_model.setStartMenuShortcut(checked); });
    connect(m_vDesktop, &QCheckBox::clicked, this,
            [this](bool checked) { m_model.setDesktopShortcut(checked); });

    // m_vNomeInstancia is listed both as the combo and as its inner edit, because an event may be
    // delivered to either.
    const QList<QObject*> fields = {m_vPastaPrincipal->lineEdit(),
                                    m_vSistemaAtual,
                                    m_vServidor,
                                    m_vPastaSistema->lineEdit(),
                                    m_vTipoInstancia,
                                    m_vPastaInicio->lineEdit(),
                                    m_vNomeInstancia,
                                    m_vNomeInstancia->lineEdit(),
                                    m_vPastaFiscal->lineEdit(),
                                    m_vPastaSchemas->lineEdit(),
                                    m_vProgramas,
                                    m_vDesktop};
    m_lockKeyWatchers = fields;
    m_escapeClosers = fields;
    // Added after the lists were copied, so the log closes on Escape but is not a lock key
    // watcher. eventFilter relies on that difference.
    m_escapeClosers << m_vStatus;
    for (QObject* object : m_escapeClosers)
        object->installEventFilter(this);
}

// The path from the model to the widgets: the listener calls it with the field that changed, and
// only that field is copied. It can also run for a change the user has just made in the same
// widget.
void MainWindow::mirror(FieldModel::Field field)
{
    const Fields& f = m_model.fields();
    using F = FieldModel::Field;
    switch (field) {
    case F::MainFolder:
        setEditText(m_vPastaPrincipal->lineEdit(), f.mainFolder);
        break;
    case F::System:
        setComboIndex(m_vSistemaAtual, f.systemIndex);
        break;
    case F::Server:
        setComboIndex(m_vServidor, f.serverIndex);
        showServerLogo();
        break;
    case F::SystemFolder:
        setEditText(m_vPastaSistema->lineEdit(), f.systemFolder);
        break;
    case F::InstallType:
        setComboIndex(m_vTipoInstancia, f.installType);
        break;
    case F::StartupFolder:
        setEditText(m_vPastaInicio->lineEdit(), f.startupFolder);
        break;
    case F::InstallName:
        setEditText(m_vNomeInstancia->lineEdit(), f.installName);
        break;
    case F::FiscalFolder:
        setEditText(m_vPastaFiscal->lineEdit(), f.fiscalFolder);
        break;
    case F::SchemasFolder:
        setEditText(m_vPastaSchemas->lineEdit(), f.schemasFolder);
        break;
    case F::StartMenuShortcut:
        m_vProgramas->setChecked(f.startMenuShortcut);
        break;
    case F::DesktopShortcut:
        m_vDesktop->setChecked(f.desktopShortcut);
        break;
    case F::NamedFieldsEnabled:
        showNamedFieldsState();
        break;
    }
}

void MainWindow::showNamedFieldsState()
{
    const bool enabled = m_model.namedFieldsEnabled();
    m_vPastaInicio->setEnabled(enabled);
    m_vNomeInstancia->setEnabled(enabled);
    // Edits and captions follow the same flag but return to different colours when enabled:
    // fieldColor for the texts, labelColor for the labels.
    const QColor text = enabled ? fieldColor : grayText();
    setTextColor(m_vPastaInicio->lineEdit(), text);
    setTextColor(m_vNomeInstancia, text);
    setTextColor(m_vNomeInstancia->lineEdit(), text);
    const QColor label = enabled ? labelColor : grayText();
    setTextColor(m_lPastaInicio, label);
    setTextColor(m_lNomeInstancia, label);
}

// ---- start-up, keys, closing --------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event)
{
    // Start-up work belongs to the first show; hiding and showing the window again keeps the
    // fields as they are. The stored values are restored before FormShow applies the defaults.
    // m_restored is set only after restore returns, so if it throws, saveSettings leaves the file
    // alone.
    if (!m_shown) {
        m_shown = true;
        mainform::restore(m_ini, m_model);
        m_restored = true;
        FormShow();
        // On a 1920 by 1080 area at the origin, an 800 by 600 window goes to (959 - 399, 539 -
        // 299) = (560, 240).
        if (QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        lookForInterruptedUpdate();
        // Takes the main folder from the model, so it has to follow the restore and the defaults.
        m_scheduledRun->look(m_model.fields().mainFolder);
    }
    QMainWindow::showEvent(event);
}

void MainWindow::FormShow()
{
    // The title bar is the platform's own; the defaults follow in their order.
    mainform::applyShowDefaults(m_model);
    // Called directly because mirror draws the logo only when the model reports the server field,
    // which an unchanged default might not cause.
    showServerLogo();
    updateLockPanels();
    // A disabled combo cannot take the focus, so its selection handling is skipped as well.
    if (m_vSistemaAtual->isEnabled()) {
        m_vSistemaAtual->setFocus(Qt::OtherFocusReason);
        // The focus entering the application choice runs its selection handling; run it
        // here so it does not wait for the window manager to activate the window.
        m_model.applicationSelected();
    }
}

void MainWindow::showServerLogo()
{
    m_iLogoServidor->clear();
    const int index = m_model.fields().serverIndex;
    // Any index other than 0 or 1 falls to the third logo, including -1 for no choice, which keeps
    // both array lookups in range.
    const int logo = index == 0 ? 0 : index == 1 ? 1 : 2;
    m_iLogoServidor->setPixmap(m_logos[logo]);
    static const char* const names[] = {"iFTPCloud", "iUOLHost", "iDownload"};
    // A pixmap cannot tell which picture it holds, so the name is kept beside it as a property.
    m_iLogoServidor->setProperty("logo", QString::fromLatin1(names[logo]));
}

// Asks the platform for the state each time instead of counting key presses, so a lock switched in
// another program is shown correctly at the next update.
void MainWindow::updateLockPanels()
{
    const platform::LockKeys locks = platform::lockKeys(QGuiApplication::platformName());
    m_statusPanels[0]->setText(locks.numLock ? QStringLiteral("NUM") : QStringLiteral(" "));
    m_statusPanels[1]->setText(locks.capsLock ? QStringLiteral("CAPS") : QStringLiteral(" "));
}

// Serves Escape when the focused widget is not in m_escapeClosers and left the key unhandled; for
// the listed widgets eventFilter acts first.
void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Botao09Click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Receives releases the focused widget did not handle. Those of the log are stopped in eventFilter
// and do not arrive here.
void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    updateLockPanels();
    QMainWindow::keyReleaseEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Consumed here, so the widget does not act on Escape too and the key cannot travel up to
        // keyPressEvent and run Botao09Click a second time.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            m_escapeClosers.contains(watched)) {
            Botao09Click();
            return true;
        }
        break;
    case QEvent::KeyRelease:
        // The field still gets its release: a check box ticks on the release of Space.
        if (m_lockKeyWatchers.contains(watched))
            updateLockPanels();
        else if (watched == m_vStatus)
            return true; // the log does not update the lock panels
        break;
    case QEvent::FocusIn:
        // Without this check, returning from another program or closing a combo's list would
        // repeat the entry handling although the user never left the field.
        if (!movedInsideWindow(event))
            break;
        // Entering a combo acts on the value it already shows: tabbing into the installation type
        // calls installationTypeChosen just as picking an entry does.
        if (watched == m_vSistemaAtual)
            m_model.applicationSelected();
        else if (watched == m_vTipoInstancia)
            m_model.installationTypeChosen(m_vTipoInstancia->currentIndex());
        else if (watched == m_vNomeInstancia)
            m_model.installNameEntered();
        break;
    // The startup folder is handled on leaving the field, not at each key, so the model does not
    // act on a half-typed path.
    case QEvent::FocusOut:
        if (watched == m_vPastaInicio->lineEdit() && movedInsideWindow(event))
            m_model.startupFolderLeft();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Closes in two stages while an operation runs: the event is refused and the wish kept in
// m_closeWhenIdle, because waiting here would freeze the window. When idle, the settings are saved
// before the close is accepted.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (busy()) {
        // Stop the operation at its next safe point; the window closes when it has ended.
        if (!m_closeWhenIdle)
            m_view->appendLine(QString::fromUtf8(platform::stopHeardText));
        // Repeated at each further attempt to close, while the line in the log is written only for
        // the first.
        m_view->requestStop();
        m_closeWhenIdle = true;
        event->ignore();
        return;
    }
    saveSettings();
    // The balloon is a separate top-level window, so it is put away explicitly.
    m_balloon->hide();
    event->accept();
}

// Runs at most once per window, though closeEvent and the destructor both call it. A window that
// was never shown has restored nothing and must not write its designed defaults over the stored
// values.
void MainWindow::saveSettings()
{
    if (!m_restored || m_saved)
        return;
    // Set before the attempt, so a failed save is reported once and the destructor does not try
    // again.
    m_saved = true;
    QString why;
    // Caught here because the destructor also calls this, and an exception leaving a destructor
    // would end the program.
    try {
        if (!mainform::save(m_ini, m_model, &why))
            m_prompter->message(this, Prompter::Kind::Error, why);
    } catch (const std::exception& error) {
        m_prompter->message(this, Prompter::Kind::Error, app::exceptionText(error));
    }
}

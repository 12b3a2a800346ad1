#pragma once

#include "app/WindowOperations.h"
#include "common/FieldModel.h"
#include "common/IniFile.h"
#include "run/Session.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class BalloonHint;
class FolderEdit;
class NFSeProvedores;
class PercentBar;
class OperationLock;
class Prompter;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QThread;
class QToolButton;
class ScheduledRunStatus;
class WindowView;

// TFrmPrincipal: the update centre's window. Its fields mirror the shared FieldModel, its
// buttons run the operations on a worker thread inside the operation frame, and it keeps
// its field values in CentralVELOR.ini.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // What tests may replace; an empty part takes the program's own.
    struct Setup
    {
        QString iniPath; // empty: CentralVELOR.ini in the working directory
        std::unique_ptr<Prompter> prompter;
        std::optional<WindowOperations> operations;
        std::function<std::optional<QString>()> chooseProvider; // the NFS-e provider dialog
        bool journal = true; // off only for the benchmark's baseline
    };

    MainWindow();
    explicit MainWindow(Setup setup);
    ~MainWindow() override;

    static inline const QString caption =
        QStringLiteral("Central de Atualizações VELOR SYSTEMS - Versão 4.51");

    const FieldModel& fieldModel() const { return m_model; }
    Session& session() { return m_session; }
    const QString& iniPath() const { return m_ini.path(); }
    // The StatusLog, bars and questions as the operations see them.
    OperationView& view();
    // True while an operation runs (the window is locked).
    bool busy() const { return m_worker != nullptr; }

public slots:
    void Botao01Click();
    void Botao02Click();
    void Botao03Click();
    void Botao04Click();
    void Botao05Click();
    void Botao06Click();
    void Botao07Click();
    void Botao08Click();
    void Botao09Click();

signals:
    // OperationFrame(2) has run.
    void operationFinished(Outcome outcome);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widgets as designed (MainWindowLayout.cpp).
    void buildWindow();
    void buildToolbar(QWidget* parent);
    void buildMenus();
    void buildFields(QWidget* parent);
    void buildStatusBar();
    void setKeyboardOrder();
    QLabel* fieldLabel(const QString& text, QWidget* parent, const QRect& geometry);
    FolderEdit* folderField(const QString& name, QWidget* parent, const QRect& geometry,
                            void (FieldModel::*setter)(const QString&));

    void connectFields();

    void mirror(FieldModel::Field field);
    void showNamedFieldsState();
    void FormShow();
    void showServerLogo(); // vServidorChange
    void updateLockPanels();
    void saveSettings();

    // title: the operation's toolbar caption; the journal records the run with the fields.
    void runOperation(const QString& title, const Fields& fields, const QString& provider,
                      std::function<Outcome(OperationView&)> operation);
    void operationEnded();
    void setIdle(bool idle);
    using PlainRun = WindowOperations::Run;
    void runPlain(const PlainRun& run, const char* title, unsigned folders);
    // Whether the operation may start: the folders it needs are given and no other operation
    // holds the main folder; otherwise the user is told and nothing is done.
    bool mayStart(const Fields& fields, unsigned folders);
    // An update the last run left half done is taken up before anything else, when the main
    // folder is free; nothing is shown when there is none.
    void lookForInterruptedUpdate();
    void finishInterruptedUpdate(const Fields& fields);

    IniFile m_ini;
    Session m_session;
    FieldModel m_model;
    std::unique_ptr<Prompter> m_prompter;
    WindowOperations m_operations;
    std::function<std::optional<QString>()> m_chooseProvider;
    bool m_journal = true;

    // toolbar and menus
    QFrame* m_pBotoes = nullptr;
    std::array<QToolButton*, 9> m_botoes{};
    std::array<QMenu*, 4> m_menus{}; // mBancoDeDados, mAplicacao, mFiscal, mFechar
    // fields
    QFrame* m_pDados = nullptr;
    FolderEdit* m_vPastaPrincipal = nullptr;
    QComboBox* m_vSistemaAtual = nullptr;
    QComboBox* m_vServidor = nullptr;
    FolderEdit* m_vPastaSistema = nullptr;
    QComboBox* m_vTipoInstancia = nullptr;
    QLabel* m_lPastaInicio = nullptr;
    FolderEdit* m_vPastaInicio = nullptr;
    QLabel* m_lNomeInstancia = nullptr;
    QComboBox* m_vNomeInstancia = nullptr;
    FolderEdit* m_vPastaFiscal = nullptr;
    FolderEdit* m_vPastaSchemas = nullptr;
    QCheckBox* m_vProgramas = nullptr;
    QCheckBox* m_vDesktop = nullptr;
    QLabel* m_iLogoServidor = nullptr;
    std::array<QPixmap, 3> m_logos; // iFTPCloud, iUOLHost, iDownload
    QPlainTextEdit* m_vStatus = nullptr;
    QLabel* m_lBarraAtual = nullptr;
    QLabel* m_statusAtual = nullptr;
    PercentBar* m_pBarraAtual = nullptr;
    QLabel* m_lBarraGeral = nullptr;
    PercentBar* m_pBarraGeral = nullptr;
    std::array<QLabel*, 5> m_statusPanels{};
    QList<QObject*> m_escapeClosers;   // FormKeyDown
    QList<QObject*> m_lockKeyWatchers; // FormKeyUp
    // How the last scheduled run went, beside the status panels.
    ScheduledRunStatus* m_scheduledRun = nullptr;

    BalloonHint* m_balloon = nullptr;
    NFSeProvedores* m_provedores = nullptr;
    std::unique_ptr<WindowView> m_view;

    QPointer<QWidget> m_focusBeforeLock; // where the focus returns after an operation
    QThread* m_worker = nullptr;
    QThread* m_lookout = nullptr; // looks for an interrupted update at start-up
    Outcome m_outcome = Outcome::Success;
    bool m_closeWhenIdle = false;
    std::unique_ptr<OperationLock> m_lock; // held while an operation runs
    bool m_shown = false;
    bool m_restored = false;
    bool m_saved = false;
};

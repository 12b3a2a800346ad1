#include "app/MainWindow.h"

#include "app/BalloonHint.h"
#include "app/ExceptionText.h"
#include "app/FolderEdit.h"
#include "app/NFSeProvedores.h"
#include "app/PercentBar.h"
#include "app/Prompter.h"
#include "app/WindowView.h"
#include "common/Catalog.h"
#include "common/JournalHeader.h"
#include "common/JournalView.h"
#include "common/MainFormStorage.h"
#include "common/OperationError.h"
#include "common/OperationFrame.h"
#include "common/OperationLock.h"
#include "common/Paths.h"
#include "common/RequiredFolders.h"
#include "platform/KeyboardLocks.h"
#include "platform/StopSignals.h"
#include "signing/SignedFolders.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QThread>
#include <QToolButton>

// The icons live in the gui library; a static library needs its resources pulled in.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

const QColor windowColor(0xEA, 0xF4, 0xFF);
const QColor labelColor(0x00, 0x00, 0xFF); // clBlue
const QColor fieldColor(0x00, 0x80, 0x80); // clTeal
const QColor green(0x00, 0x80, 0x00);
const QColor orange(0xFF, 0x80, 0x00);
const QColor red(0xFF, 0x00, 0x00);

constexpr int clientWidth = 849;
constexpr int clientHeight = 617;
constexpr int toolbarHeight = 81;
constexpr int statusBarHeight = 19;

// The image list `Imagens`, by index.
const std::array<const char*, 9> images = {
    ":/icons/online.svg",    ":/icons/offline.svg",    ":/icons/atualizar.svg",
    ":/icons/asx-nfe.svg",   ":/icons/acbr-nfe.svg",   ":/icons/acbr-nfse.svg",
    ":/icons/acbr-mdfe.svg", ":/icons/auxiliares.svg", ":/icons/fechar.svg"};

const std::array<const char*, 3> logos = {":/logos/ftpcloud.svg", ":/logos/uolhost.svg",
                                          ":/logos/download.svg"};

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

QFont verdana()
{
    return QFont(QStringLiteral("Verdana"), 8);
}

// One colour for the text in every state: a locked panel does not grey its fields.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            palette.setColor(group, role, color);
    widget->setPalette(palette);
}

QColor grayText()
{
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

QPixmap renderSvg(const QString& path, const QSize& box, qreal ratio)
{
    QSvgRenderer renderer(path);
    const QSize size = renderer.defaultSize().scaled(box, Qt::KeepAspectRatio);
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

void setEditText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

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

MainWindow::MainWindow(Setup setup)
    : m_ini(setup.iniPath.isEmpty() ? defaultIniPath() : setup.iniPath), m_session(m_ini.path()),
      m_prompter(setup.prompter ? std::move(setup.prompter) : std::make_unique<DialogPrompter>()),
      m_operations(setup.operations ? *setup.operations : WindowOperations::standard()),
      m_chooseProvider(std::move(setup.chooseProvider)), m_journal(setup.journal)
{
    initResources();
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowTitle(caption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("Arial"), 8));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, windowColor);
    setPalette(palette);

    buildMenus();
    auto* client = new QWidget(this);
    client->setFixedSize(clientWidth, clientHeight - statusBarHeight);
    setCentralWidget(client);
    buildToolbar(client);
    buildFields(client);
    buildStatusBar();
    setFixedSize(clientWidth, menuBar()->sizeHint().height() + clientHeight);

    m_view = std::make_unique<WindowView>(WindowView::Widgets{m_vStatus, m_lBarraAtual,
                                                              m_lBarraGeral, m_pBarraAtual,
                                                              m_pBarraGeral, m_statusAtual, this},
                                          *m_prompter);

    // FormCreate: the catalogue and the designed field values.
    m_model.setListener([this](FieldModel::Field field) { mirror(field); });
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

MainWindow::~MainWindow()
{
    if (m_lookout) {
        m_lookout->wait();
        delete m_lookout;
        m_lookout = nullptr;
    }
    if (m_worker) {
        m_view->requestStop();
        m_view->abandonQuestions();
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    saveSettings();
}

OperationView& MainWindow::view()
{
    return *m_view;
}

// ---- building -----------------------------------------------------------------------------

void MainWindow::buildToolbar(QWidget* parent)
{
    m_pBotoes = new QFrame(parent);
    m_pBotoes->setObjectName(QStringLiteral("pBotoes"));
    m_pBotoes->setGeometry(0, 0, clientWidth, toolbarHeight);
    m_pBotoes->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pBotoes->setAutoFillBackground(true);
    QPalette palette = m_pBotoes->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_pBotoes->setPalette(palette);

    struct Button
    {
        const char* name;
        const char* caption;
        const char* hint;
        QColor color; // invalid: the window text colour
        int group;
        void (MainWindow::*click)();
    };
    const Button buttons[] = {
        {"Botao01", "on-Line", "Atualização do Banco de Dados on-Line", green, 0,
         &MainWindow::Botao01Click},
        {"Botao02", "off-Line", "Atualização do Banco de Dados off-Line", green, 0,
         &MainWindow::Botao02Click},
        {"Botao03", "Atualizar", "Instalação / Atualização do Aplicativo", QColor(), 1,
         &MainWindow::Botao03Click},
        {"Botao04", "ASX NF-e", "Pacote da Nota Fiscal Eletrônica - NF-e (ASX)", orange, 2,
         &MainWindow::Botao04Click},
        {"Botao05", "ACBe NF-e", "Pacote da Nota Fiscal Eletrônica - NF-e (ACBr)", orange, 2,
         &MainWindow::Botao05Click},
        {"Botao06", "ACBe NFS-e", "Pacote da Nota Fiscal Eletrônica de Serviços - NFS-e (ACBr)",
         orange, 2, &MainWindow::Botao06Click},
        {"Botao07", "ACBe MDF-e", "Pacote do Manifesto Eletrônico - MDF-e (ACBr)", orange, 2,
         &MainWindow::Botao07Click},
        {"Botao08", "Auxiliares", "Atualizar os Pacotes Auxiliares da Aplicação", red, 3,
         &MainWindow::Botao08Click},
        {"Botao09", "Fechar", "Fechar a Central", QColor(), 4, &MainWindow::Botao09Click},
    };
    constexpr int size = 75;
    constexpr int margin = 4;
    constexpr int gap = 1;       // between buttons of a group
    constexpr int groupGap = 14; // between groups
    int x = margin;
    int group = 0;
    for (int i = 0; i < 9; ++i) {
        const Button& design = buttons[i];
        if (i > 0)
            x += design.group != group ? groupGap : gap;
        group = design.group;
        auto* button = new QToolButton(m_pBotoes);
        button->setObjectName(QString::fromLatin1(design.name));
        button->setText(QString::fromUtf8(design.caption));
        button->setToolTip(QString::fromUtf8(design.hint));
        button->setIcon(QIcon(QString::fromLatin1(images[i])));
        button->setIconSize(QSize(40, 40));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(x, (toolbarHeight - size) / 2, size, size);
        if (design.color.isValid()) {
            QPalette colors = button->palette();
            colors.setColor(QPalette::Active, QPalette::ButtonText, design.color);
            colors.setColor(QPalette::Inactive, QPalette::ButtonText, design.color);
            button->setPalette(colors);
        }
        connect(button, &QToolButton::clicked, this, design.click);
        m_botoes[i] = button;
        x += size;
    }
}

void MainWindow::buildMenus()
{
    struct Entry
    {
        const char* name; // nullptr: a separator
        const char* caption;
        int image;
        void (MainWindow::*click)();
    };
    struct Menu
    {
        const char* name;
        const char* caption;
        std::vector<Entry> entries;
    };
    const Menu menus[] = {
        {"mBancoDeDados",
         "Banco de Dados",
         {{"mDBonLine", "Atualização on-Line", 0, &MainWindow::Botao01Click},
          {nullptr, nullptr, -1, nullptr},
          {"mDBoffLine", "Atualização off-Line", 1, &MainWindow::Botao02Click}}},
        {"mAplicacao",
         "Aplicação",
         {{"mAtualizar", "Instalar / Atualizar", 2, &MainWindow::Botao03Click},
          {nullptr, nullptr, -1, nullptr},
          {"mAuxiliares", "Pacotes Auxiliares", 7, &MainWindow::Botao08Click}}},
        {"mFiscal",
         "Fiscal",
         {{"mAsxNFe", "NF-e - ASX", 3, &MainWindow::Botao04Click},
          {nullptr, nullptr, -1, nullptr},
          {"mACBrNFe", "NF-e - ACBr", 4, &MainWindow::Botao05Click},
          {"mACBrNFSe", "NFS-e - ACBr", 5, &MainWindow::Botao06Click},
          {"mACBrMDFe", "MDF-e - ACBr", 6, &MainWindow::Botao07Click}}},
        {"mFechar",
         "Fechar",
         {{"mEncerrar", "Encerrar a Aplicação", 8, &MainWindow::Botao09Click}}},
    };
    QMenuBar* bar = menuBar();
    for (int i = 0; i < 4; ++i) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(menus[i].caption));
        menu->setObjectName(QString::fromLatin1(menus[i].name));
        menu->menuAction()->setObjectName(QString::fromLatin1(menus[i].name));
        for (const Entry& entry : menus[i].entries) {
            if (!entry.name) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QIcon(QString::fromLatin1(images[entry.image])),
                                              QString::fromUtf8(entry.caption));
            action->setObjectName(QString::fromLatin1(entry.name));
            connect(action, &QAction::triggered, this, entry.click);
        }
        // A drop-down menu is a window of its own and would take the application's font.
        menu->setFont(bar->font());
        m_menus[i] = menu;
    }
}

QLabel* MainWindow::fieldLabel(const QString& text, QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setFont(verdana());
    setTextColor(label, labelColor);
    label->setGeometry(geometry);
    return label;
}

FolderEdit* MainWindow::folderField(const QString& name, QWidget* parent, const QRect& geometry,
                                    void (FieldModel::*setter)(const QString&))
{
    auto* field = new FolderEdit(parent);
    field->setObjectName(name);
    field->lineEdit()->setObjectName(name + QStringLiteral("_Edit"));
    field->lineEdit()->setFont(verdana());
    setTextColor(field->lineEdit(), fieldColor);
    field->setGeometry(geometry);
    connect(field->lineEdit(), &QLineEdit::textEdited, this,
            [this, setter](const QString& text) { (m_model.*setter)(text); });
    connect(field, &FolderEdit::browseRequested, this, [this, field, setter] {
        const auto folder = m_prompter->chooseFolder(this, QStringLiteral("Selecione a Pasta"),
                                                     field->lineEdit()->text());
        if (folder)
            (m_model.*setter)(*folder);
    });
    return field;
}

void MainWindow::buildFields(QWidget* parent)
{
    m_pDados = new QFrame(parent);
    m_pDados->setObjectName(QStringLiteral("pDados"));
    m_pDados->setGeometry(0, toolbarHeight, clientWidth,
                          clientHeight - toolbarHeight - statusBarHeight);
    m_pDados->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QWidget* p = m_pDados;

    // Three columns on the first row, the left one spanning the middle below it.
    constexpr int left = 8, leftWidth = 281, middle = 299, middleWidth = 282;
    constexpr int wideWidth = middle + middleWidth - left;
    constexpr int right = 591, rightWidth = 250;
    constexpr int pitch = 40, labelHeight = 14, fieldHeight = 21;
    auto labelAt = [&](int row, int x, int w) { return QRect(x, 6 + pitch * row, w, labelHeight); };
    auto fieldAt = [&](int row, int x, int w) {
        return QRect(x, 6 + pitch * row + labelHeight + 1, w, fieldHeight);
    };
    auto combo = [&](const QString& name, const QRect& geometry) {
        auto* box = new QComboBox(p);
        box->setObjectName(name);
        box->setFont(verdana());
        setTextColor(box, fieldColor);
        box->setGeometry(geometry);
        return box;
    };

    // Row 1
    fieldLabel(QStringLiteral("Pasta Principal"), p, labelAt(0, left, leftWidth));
    m_vPastaPrincipal = folderField(QStringLiteral("vPastaPrincipal"), p,
                                    fieldAt(0, left, leftWidth), &FieldModel::setMainFolder);
    fieldLabel(QStringLiteral("Selecione o Aplicativo"), p, labelAt(0, middle, middleWidth));
    m_vSistemaAtual = combo(QStringLiteral("vSistemaAtual"), fieldAt(0, middle, middleWidth));
    for (const QString& text : catalog::itemTexts())
        m_vSistemaAtual->addItem(text);
    m_vSistemaAtual->setCurrentIndex(-1);
    fieldLabel(QStringLiteral("Servidor"), p, labelAt(0, right, rightWidth))
        ->setObjectName(QStringLiteral("lServidor"));
    m_vServidor = combo(QStringLiteral("vServidor"), fieldAt(0, right, rightWidth));
    m_vServidor->addItems(
        {QStringLiteral("FTP Cloud"), QStringLiteral("UOL Host"), QStringLiteral("Download")});
    m_vServidor->setCurrentIndex(-1);

    // Row 2
    fieldLabel(QStringLiteral("Pasta do Sistema"), p, labelAt(1, left, wideWidth));
    m_vPastaSistema = folderField(QStringLiteral("vPastaSistema"), p, fieldAt(1, left, wideWidth),
                                  &FieldModel::setSystemFolder);
    fieldLabel(QStringLiteral("Tipo de Instalação"), p, labelAt(1, right, rightWidth));
    m_vTipoInstancia = combo(QStringLiteral("vTipoInstancia"), fieldAt(1, right, rightWidth));
    m_vTipoInstancia->addItems({QStringLiteral("Padrão"), QStringLiteral("Nomeada")});
    m_vTipoInstancia->setCurrentIndex(0);

    // Row 3
    m_lPastaInicio = fieldLabel(QStringLiteral("Pasta de Inicialização do Sistema"), p,
                                labelAt(2, left, wideWidth));
    m_lPastaInicio->setObjectName(QStringLiteral("lPastaInicio"));
    m_vPastaInicio = folderField(QStringLiteral("vPastaInicio"), p, fieldAt(2, left, wideWidth),
                                 &FieldModel::setStartupFolder);
    m_lNomeInstancia =
        fieldLabel(QStringLiteral("Nome da Instalação"), p, labelAt(2, right, rightWidth));
    m_lNomeInstancia->setObjectName(QStringLiteral("lNomeInstancia"));
    m_vNomeInstancia = combo(QStringLiteral("vNomeInstancia"), fieldAt(2, right, rightWidth));
    m_vNomeInstancia->setEditable(true);
    m_vNomeInstancia->setInsertPolicy(QComboBox::NoInsert);
    m_vNomeInstancia->lineEdit()->setFont(verdana());
    setTextColor(m_vNomeInstancia->lineEdit(), fieldColor);

    // Row 4
    fieldLabel(QStringLiteral("Pasta de Processamento ( MDF-e / NF-e / NFC-e / NFS-e )"), p,
               labelAt(3, left, wideWidth));
    m_vPastaFiscal = folderField(QStringLiteral("vPastaFiscal"), p, fieldAt(3, left, wideWidth),
                                 &FieldModel::setFiscalFolder);
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < 3; ++i)
        m_logos[i] = renderSvg(QString::fromLatin1(logos[i]), QSize(250, 80), ratio);
    m_iLogoServidor = new QLabel(p);
    m_iLogoServidor->setObjectName(QStringLiteral("iLogoServidor"));
    m_iLogoServidor->setAlignment(Qt::AlignCenter);
    const int logoTop = labelAt(3, 0, 0).top();
    const int logoBottom = fieldAt(4, 0, 0).bottom();
    m_iLogoServidor->setGeometry(right, (logoTop + logoBottom) / 2 - 31, 250, 62);

    // Row 5
    fieldLabel(QStringLiteral("Pasta dos Schemas"), p, labelAt(4, left, wideWidth));
    m_vPastaSchemas = folderField(QStringLiteral("vPastaSchemas"), p, fieldAt(4, left, wideWidth),
                                  &FieldModel::setSchemasFolder);

    // Rows 6 and 7
    const int boxesTop = fieldAt(4, 0, 0).bottom() + 8;
    auto checkBox = [&](const QString& name, const QString& text, int top) {
        auto* box = new QCheckBox(text, p);
        box->setObjectName(name);
        box->setFont(verdana());
        setTextColor(box, labelColor);
        box->setGeometry(left, top, wideWidth, 18);
        return box;
    };
    m_vProgramas = checkBox(QStringLiteral("vProgramas"),
                            QStringLiteral("Criar Atalho no Menu Iniciar (Programas)"), boxesTop);
    m_vDesktop =
        checkBox(QStringLiteral("vDesktop"),
                 QStringLiteral("Criar Atalho na Área de Trabalho (Desktop)"), boxesTop + 20);

    // Row 9 (from the bottom up): the bars and their captions
    const int panelHeight = m_pDados->height();
    constexpr int barWidth = 410, barHeight = 22;
    const int barTop = panelHeight - 8 - barHeight;
    const int captionTop = barTop - 17;
    const int totalLeft = clientWidth - 8 - barWidth;
    m_lBarraAtual = new QLabel(QStringLiteral("Progresso Atual"), p);
    m_lBarraAtual->setObjectName(QStringLiteral("lBarraAtual"));
    setTextColor(m_lBarraAtual, labelColor);
    m_lBarraAtual->setGeometry(left, captionTop, barWidth, 15);
    m_statusAtual = new QLabel(p);
    m_statusAtual->setObjectName(QStringLiteral("StatusAtual"));
    QFont bold(QStringLiteral("Arial"), 8);
    bold.setBold(true);
    m_statusAtual->setFont(bold);
    m_statusAtual->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusAtual->setGeometry(left + barWidth / 2, captionTop, barWidth / 2, 15);
    m_pBarraAtual = new PercentBar(p);
    m_pBarraAtual->setObjectName(QStringLiteral("pBarraAtual"));
    m_pBarraAtual->setGeometry(left, barTop, barWidth, barHeight);
    m_lBarraGeral = new QLabel(QStringLiteral("Progresso Total"), p);
    m_lBarraGeral->setObjectName(QStringLiteral("lBarraGeral"));
    setTextColor(m_lBarraGeral, labelColor);
    m_lBarraGeral->setGeometry(totalLeft, captionTop, barWidth, 15);
    m_pBarraGeral = new PercentBar(p);
    m_pBarraGeral->setObjectName(QStringLiteral("pBarraGeral"));
    m_pBarraGeral->setGeometry(totalLeft, barTop, barWidth, barHeight);

    // Row 8: the StatusLog between the check boxes and the bars
    m_vStatus = new QPlainTextEdit(p);
    m_vStatus->setObjectName(QStringLiteral("vStatus"));
    m_vStatus->setReadOnly(true);
    m_vStatus->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Nobody edits the log: a long batch's insertions would only fill an undo history.
    m_vStatus->setUndoRedoEnabled(false);
    m_vStatus->setFont(verdana());
    setTextColor(m_vStatus, fieldColor);
    const int logTop = boxesTop + 44;
    m_vStatus->setGeometry(left, logTop, clientWidth - 2 * left, captionTop - 6 - logTop);
}

void MainWindow::buildStatusBar()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("Status"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(statusBarHeight);
    const int widths[5] = {40, 40, 100, 150, 150};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setFixedWidth(widths[i]);
        bar->addWidget(panel);
        m_statusPanels[i] = panel;
    }
    setStatusBar(bar);
}

void MainWindow::connectFields()
{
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
    m_escapeClosers << m_vStatus;
    for (QObject* object : m_escapeClosers)
        object->installEventFilter(this);
}

void MainWindow::setKeyboardOrder()
{
    const QList<QWidget*> order = {m_vPastaPrincipal, m_vSistemaAtual,  m_vServidor,
                                   m_vPastaSistema,   m_vTipoInstancia, m_vPastaInicio,
                                   m_vNomeInstancia,  m_vPastaFiscal,   m_vPastaSchemas,
                                   m_vProgramas,      m_vDesktop,       m_vStatus};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// ---- fields -------------------------------------------------------------------------------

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
    if (!m_shown) {
        m_shown = true;
        mainform::restore(m_ini, m_model);
        m_restored = true;
        FormShow();
        if (QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        lookForInterruptedUpdate();
    }
    QMainWindow::showEvent(event);
}

void MainWindow::FormShow()
{
    // The title bar is the platform's own; the defaults follow in their order.
    mainform::applyShowDefaults(m_model);
    showServerLogo();
    updateLockPanels();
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
    const int logo = index == 0 ? 0 : index == 1 ? 1 : 2;
    m_iLogoServidor->setPixmap(m_logos[logo]);
    static const char* const names[] = {"iFTPCloud", "iUOLHost", "iDownload"};
    m_iLogoServidor->setProperty("logo", QString::fromLatin1(names[logo]));
}

void MainWindow::updateLockPanels()
{
    const platform::LockKeys locks = platform::lockKeys(QGuiApplication::platformName());
    m_statusPanels[0]->setText(locks.numLock ? QStringLiteral("NUM") : QStringLiteral(" "));
    m_statusPanels[1]->setText(locks.capsLock ? QStringLiteral("CAPS") : QStringLiteral(" "));
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Botao09Click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    updateLockPanels();
    QMainWindow::keyReleaseEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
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
        if (!movedInsideWindow(event))
            break;
        if (watched == m_vSistemaAtual)
            m_model.applicationSelected();
        else if (watched == m_vTipoInstancia)
            m_model.installationTypeChosen(m_vTipoInstancia->currentIndex());
        else if (watched == m_vNomeInstancia)
            m_model.installNameEntered();
        break;
    case QEvent::FocusOut:
        if (watched == m_vPastaInicio->lineEdit() && movedInsideWindow(event))
            m_model.startupFolderLeft();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (busy()) {
        // Stop the operation at its next safe point; the window closes when it has ended.
        if (!m_closeWhenIdle)
            m_view->appendLine(QString::fromUtf8(platform::stopHeardText));
        m_view->requestStop();
        m_closeWhenIdle = true;
        event->ignore();
        return;
    }
    saveSettings();
    m_balloon->hide();
    event->accept();
}

void MainWindow::saveSettings()
{
    if (!m_restored || m_saved)
        return;
    m_saved = true;
    QString why;
    try {
        if (!mainform::save(m_ini, m_model, &why))
            m_prompter->message(this, Prompter::Kind::Error, why);
    } catch (const std::exception& error) {
        m_prompter->message(this, Prompter::Kind::Error, app::exceptionText(error));
    }
}

// ---- operations ---------------------------------------------------------------------------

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

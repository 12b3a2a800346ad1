// The window's widgets as designed: positions, sizes, names, captions, colours and the tab
// order. What the widgets do is in MainWindow.cpp.

#include "app/MainWindow.h"

#include "app/FolderEdit.h"
#include "app/PercentBar.h"
#include "app/Prompter.h"
#include "app/ScheduledRunStatus.h"
#include "app/WindowStyle.h"
#include "common/Catalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QToolButton>

// The icons live in the gui library; a static library needs its resources pulled in.
static void initResources()
{
    // The macro declares an external function itself, so it has to expand outside any namespace.
    // That is why this function stands before the unnamed one below.
    Q_INIT_RESOURCE(resources);
}

namespace {

using windowstyle::fieldColor;
using windowstyle::labelColor;
using windowstyle::setTextColor;

const QColor windowColor(0xEA, 0xF4, 0xFF);
const QColor green(0x00, 0x80, 0x00);
const QColor orange(0xFF, 0x80, 0x00);
const QColor red(0xFF, 0x00, 0x00);

// The client height covers the toolbar, the field panel and the status bar (81 + 517 + 19 = 617)
// but not the menu bar, whose height depends on the style and is added in buildWindow.
constexpr int clientWidth = 849;
constexpr int clientHeight = 617;
constexpr int toolbarHeight = 81;
constexpr int statusBarHeight = 19;

// The image list `Imagens`, by index.
const std::array<const char*, 9> images = {
    ":/icons/online.svg",    ":/icons/offline.svg",    ":/icons/atualizar.svg",
    ":/icons/asx-nfe.svg",   ":/icons/acbr-nfe.svg",   ":/icons/acbr-nfse.svg",
    ":/icons/acbr-mdfe.svg", ":/icons/auxiliares.svg", ":/icons/fechar.svg"};

// Entry i belongs to entry i of the vServidor list filled in buildFields, so the two must be
// reordered together.
const std::array<const char*, 3> logos = {":/logos/ftpcloud.svg", ":/logos/uolhost.svg",
                                          ":/logos/download.svg"};

// Labels and fields set this font one by one, because a child that sets none inherits the window's
// Arial 8.
QFont verdana()
{
    return QFont(QStringLiteral("Verdana"), 8);
}

// Fits the drawing into the box without distorting it and renders it at the screen's physical
// resolution. A 500x100 drawing in a 250x80 box becomes 250x50; at a ratio of 2 the pixmap holds
// 500x100 pixels but still takes up 250x50 in the layout.
QPixmap renderSvg(const QString& path, const QSize& box, qreal ratio)
{
    QSvgRenderer renderer(path);
    const QSize size = renderer.defaultSize().scaled(box, Qt::KeepAspectRatio);
    QPixmap pixmap(size * ratio);
    // Set before the painter is opened, so that the painter works in logical units and the target
    // rectangle below needs no scaling.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents; without the fill, whatever the drawing leaves uncovered
    // would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

} // namespace

// Builds the whole window once. Resources come first because the toolbar, menus and logos load
// from them, and the menus come before the final size because the menu bar's height is measured
// from its entries. The tab order is not set here but in setKeyboardOrder.
void MainWindow::buildWindow()
{
    initResources();
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowTitle(caption);
    // With CustomizeWindowHint only the listed decorations are asked for: title, system menu and
    // close button, hence no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("Arial"), 8));
    // Child widgets inherit this background colour unless they set their own, as the toolbar does.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, windowColor);
    setPalette(palette);

    buildMenus();
    auto* client = new QWidget(this);
    // The status bar is laid out by QMainWindow outside the central widget, so its 19 pixels are
    // taken off here: 617 - 19 = 598.
    client->setFixedSize(clientWidth, clientHeight - statusBarHeight);
    setCentralWidget(client);
    buildToolbar(client);
    buildFields(client);
    buildStatusBar();
    // With a menu bar hint of 22, for example, the window becomes 849 x 639. All children have
    // fixed positions, so the window must not be resizable.
    setFixedSize(clientWidth, menuBar()->sizeHint().height() + clientHeight);
}

// Places the nine buttons by hand, left to right, in one frame. That frame is what setIdle
// disables, so a button has to be its child to be locked while an operation runs.
void MainWindow::buildToolbar(QWidget* parent)
{
    m_pBotoes = new QFrame(parent);
    m_pBotoes->setObjectName(QStringLiteral("pBotoes"));
    m_pBotoes->setGeometry(0, 0, clientWidth, toolbarHeight);
    m_pBotoes->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A plain frame lets its parent's background show through; without this the white set below
    // would not be painted.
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
        // The menu entries in buildMenus point at the same slots, so a button and its menu entry
        // run the same code.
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
    // Left edge of the next button. The traced positions are 4, 80 (4 + 75 + 1), 169 (80 + 75 +
    // 14), 258, 334, 410, 486, 575 and 664, and the last button ends at 739 of 849.
    int x = margin;
    int group = 0;
    // The count must agree with the rows of the table above, with the images list and with
    // m_botoes, since one index serves all three.
    for (int i = 0; i < 9; ++i) {
        const Button& design = buttons[i];
        // The first button has no neighbour, so it gets the margin alone. After that a change of
        // group number widens the gap; the number has no other use.
        if (i > 0)
            x += design.group != group ? groupGap : gap;
        group = design.group;
        auto* button = new QToolButton(m_pBotoes);
        button->setObjectName(QString::fromLatin1(design.name));
        // Captions and hints contain accented letters and need UTF-8, while the object names are
        // plain ASCII.
        button->setText(QString::fromUtf8(design.caption));
        button->setToolTip(QString::fromUtf8(design.hint));
        button->setIcon(QIcon(QString::fromLatin1(images[i])));
        button->setIconSize(QSize(40, 40));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        // A click must not take the focus out of the field being edited: setIdle remembers the
        // focused widget when an operation starts and gives the focus back to it at the end.
        button->setFocusPolicy(Qt::NoFocus);
        // The vertical offset is (81 - 75) / 2 = 3, which centres the button in the frame.
        button->setGeometry(x, (toolbarHeight - size) / 2, size, size);
        // Only the active and inactive colours are replaced, so a disabled button keeps the
        // style's grey and still looks disabled.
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

// Builds the four drop-down menus from a table. The captions differ from the toolbar's, but the
// slots and icons are shared with it.
void MainWindow::buildMenus()
{
    struct Entry
    {
        const char* name; // nullptr: a separator
        const char* caption;
        // Index into images, the same one the matching toolbar button uses. Separators carry -1,
        // which must never reach the lookup.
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
    // The count must match the rows of menus.
    for (int i = 0; i < 4; ++i) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(menus[i].caption));
        menu->setObjectName(QString::fromLatin1(menus[i].name));
        // The menu and the action that shows it in the bar are separate objects; both carry the
        // name so that either can be found by it.
        menu->menuAction()->setObjectName(QString::fromLatin1(menus[i].name));
        for (const Entry& entry : menus[i].entries) {
            // Tested before anything else in the row is used, because a separator has no caption,
            // no slot and no valid image index.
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
        // setIdle goes through m_menus to disable each drop-down while an operation runs.
        m_menus[i] = menu;
    }
}

// The parent owns the label, so callers that have no later use for it simply drop the returned
// pointer.
QLabel* MainWindow::fieldLabel(const QString& text, QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setFont(verdana());
    setTextColor(label, labelColor);
    label->setGeometry(geometry);
    return label;
}

// Creates a folder field tied to one setter of the model. Typing and browsing both end in that
// setter, so each folder has a single way into the model.
FolderEdit* MainWindow::folderField(const QString& name, QWidget* parent, const QRect& geometry,
                                    void (FieldModel::*setter)(const QString&))
{
    auto* field = new FolderEdit(parent);
    field->setObjectName(name);
    // The inner edit gets a derived name, for example vPastaFiscal_Edit, to tell it from the
    // compound widget around it.
    field->lineEdit()->setObjectName(name + QStringLiteral("_Edit"));
    field->lineEdit()->setFont(verdana());
    setTextColor(field->lineEdit(), fieldColor);
    field->setGeometry(geometry);
    // textEdited fires for the user's typing but not for setText, so text put into the field by
    // code does not come back here as an edit.
    connect(field->lineEdit(), &QLineEdit::textEdited, this,
            [this, setter](const QString& text) { (m_model.*setter)(text); });
    // The dialog is offered the text now in the field. A chosen folder is handed to the model
    // only; this handler does not write it into the edit itself.
    connect(field, &FolderEdit::browseRequested, this, [this, field, setter] {
        const auto folder = m_prompter->chooseFolder(this, QStringLiteral("Selecione a Pasta"),
                                                     field->lineEdit()->text());
        // No value means that no folder was chosen, and the model keeps what it has.
        if (folder)
            (m_model.*setter)(*folder);
    });
    return field;
}

// Lays out the field panel from two ends: rows 1 to 7 go down from the top, the progress bars go
// up from the bottom, and the log takes the height left between them. The widgets are children of
// m_pDados, so setIdle locks them all, the log included, by disabling that one frame.
void MainWindow::buildFields(QWidget* parent)
{
    m_pDados = new QFrame(parent);
    m_pDados->setObjectName(QStringLiteral("pDados"));
    // The panel is 617 - 81 - 19 = 517 high. The size is set at once and not by a layout, so the
    // height can be read further down before the window is shown.
    m_pDados->setGeometry(0, toolbarHeight, clientWidth,
                          clientHeight - toolbarHeight - statusBarHeight);
    m_pDados->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QWidget* p = m_pDados;

    // Three columns on the first row, the left one spanning the middle below it.
    constexpr int left = 8, leftWidth = 281, middle = 299, middleWidth = 282;
    // From the left edge of the first column to the right edge of the second: 299 + 282 - 8 = 573,
    // which ends at 581 and leaves 10 pixels before the right column.
    constexpr int wideWidth = middle + middleWidth - left;
    constexpr int right = 591, rightWidth = 250;
    constexpr int pitch = 40, labelHeight = 14, fieldHeight = 21;
    // Rows count from 0 here, one less than in the comments below. Row 1, for instance, has its
    // label at y = 46 and its field at 46 + 14 + 1 = 61.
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
    // A combo box selects its first entry when items are added to an empty list, so the selection
    // has to be cleared after filling it, not before.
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
    // The inner line edit exists only once the box is editable, so this must precede the
    // lineEdit() calls below.
    m_vNomeInstancia->setEditable(true);
    // Enter in the box keeps the typed name as text and does not add it to the list.
    m_vNomeInstancia->setInsertPolicy(QComboBox::NoInsert);
    m_vNomeInstancia->lineEdit()->setFont(verdana());
    setTextColor(m_vNomeInstancia->lineEdit(), fieldColor);

    // Row 4
    fieldLabel(QStringLiteral("Pasta de Processamento ( MDF-e / NF-e / NFC-e / NFS-e )"), p,
               labelAt(3, left, wideWidth));
    m_vPastaFiscal = folderField(QStringLiteral("vPastaFiscal"), p, fieldAt(3, left, wideWidth),
                                 &FieldModel::setFiscalFolder);
    // The logos are rendered here for the screen's pixel ratio and kept in m_logos; the label
    // below is created without a picture.
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < 3; ++i)
        m_logos[i] = renderSvg(QString::fromLatin1(logos[i]), QSize(250, 80), ratio);
    m_iLogoServidor = new QLabel(p);
    m_iLogoServidor->setObjectName(QStringLiteral("iLogoServidor"));
    m_iLogoServidor->setAlignment(Qt::AlignCenter);
    // Only the vertical edges matter, hence the zero x and width. The label is centred on rows 4
    // and 5: (126 + 201) / 2 - 31 = 132, with a height of 62.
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
    // Mirrors the left margin: 849 - 8 - 410 = 431, so the second bar ends 8 pixels from the right
    // edge.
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
    // Lies over the right half of the caption label, from x = 213. Being created later, it is
    // stacked above it, and the right alignment keeps its text away from the caption.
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
    // Long lines stay whole and scroll sideways, so one log entry remains one visible line.
    m_vStatus->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Nobody edits the log: a long batch's insertions would only fill an undo history.
    m_vStatus->setUndoRedoEnabled(false);
    m_vStatus->setFont(verdana());
    setTextColor(m_vStatus, fieldColor);
    // Below the two check boxes (209 + 44 = 253). The log then reaches to 6 pixels above the
    // captions, a height of 470 - 6 - 253 = 211, so anything inserted above or below shrinks it.
    const int logTop = boxesTop + 44;
    m_vStatus->setGeometry(left, logTop, clientWidth - 2 * left, captionTop - 6 - logTop);
}

// Five fixed panels followed by the scheduled run's status. The bar lies outside the frames that
// setIdle disables, so it stays enabled during an operation.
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
    m_scheduledRun = new ScheduledRunStatus(bar);
    // The fixed panels take 480 pixels plus spacing; the stretch of 1 gives this widget the rest.
    bar->addWidget(m_scheduledRun, 1);
    setStatusBar(bar);
}

// Tab order by rows, left to right and then down, ending in the log. It needs the widgets made by
// buildFields, and the toolbar buttons are absent because they take no focus.
void MainWindow::setKeyboardOrder()
{
    const QList<QWidget*> order = {m_vPastaPrincipal, m_vSistemaAtual,  m_vServidor,
                                   m_vPastaSistema,   m_vTipoInstancia, m_vPastaInicio,
                                   m_vNomeInstancia,  m_vPastaFiscal,   m_vPastaSchemas,
                                   m_vProgramas,      m_vDesktop,       m_vStatus};
    // Each call places one widget directly after another, so the pairs must be linked in sequence
    // for the chain to hold.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

/*
 * Asks which NFS-e provider to install, in a small modal dialog that can be shown repeatedly.
 * choose() loads the stored choice into the controls, runs the dialog and turns its result into a
 * return value: nothing when rejected, an empty text for all providers, otherwise the entry's
 * text. The controls themselves hold the state between showings, and a ProviderChoice carries it
 * to and from the ini file. Both buttons close through done(), which saves the choice before the
 * dialog goes away.
 */
#include "app/NFSeProvedores.h"

#include "common/IniFile.h"
#include "common/OperationError.h"
#include "fiscal/NFSeProviders.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

const QColor background(0xEA, 0xF4, 0xFF); // 16774378, as on the main window
const QColor blue(0x00, 0x00, 0xFF);
const QColor teal(0x00, 0x80, 0x80);

// The combo's items are drawn at a fixed height.
class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    // Keeps the width the style works out for the text and replaces only the height.
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

// Sized in pixels, not points, to suit the dialog's fixed pixel geometry.
QFont pixelFont(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// Sets three text roles because radio buttons and combo boxes draw their text with different ones,
// depending on the style.
void colourText(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Disabled text keeps the style's grey.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, colour);
    widget->setPalette(palette);
}

void fillBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // A child widget does not paint its window colour by itself; the footer would otherwise show
    // the dialog's background.
    widget->setAutoFillBackground(true);
}

} // namespace

// m_modality holds the way the dialog is run, by default exec(), which blocks until done() is
// called.
NFSeProvedores::NFSeProvedores(QString iniPath, QWidget* parent)
    : QDialog(parent), m_iniPath(std::move(iniPath)),
      m_modality([](NFSeProvedores& dialog) { dialog.exec(); })
{
    buildControls();
}

void NFSeProvedores::buildControls()
{
    setObjectName(QStringLiteral("NFSeProvedores"));
    setWindowTitle(QStringLiteral("NFS-e - Selecione o Provedor para Instalação"));
    // Fixed single border and a title bar without any buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(532, 167);
    setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    fillBackground(this, background);

    m_todos = new QRadioButton(QStringLiteral("Todos"), this);
    m_todos->setObjectName(QStringLiteral("lTodos"));
    m_todos->setGeometry(50, 25, 113, 17);
    m_todos->setChecked(true);
    colourText(m_todos, blue);

    m_especifico = new QRadioButton(QStringLiteral("Específico"), this);
    m_especifico->setObjectName(QStringLiteral("lEspecifico"));
    m_especifico->setGeometry(50, 45, 113, 17);
    colourText(m_especifico, blue);

    m_provedor = new QComboBox(this);
    m_provedor->setObjectName(QStringLiteral("vProvedor"));
    m_provedor->setGeometry(66, 65, 400, 21);
    m_provedor->setEditable(false);
    m_provedor->setFont(pixelFont(QStringLiteral("Verdana"), 11));
    // The combo is the delegate's parent and so disposes of it.
    m_provedor->setItemDelegate(new FixedHeightDelegate(15, m_provedor));
    colourText(m_provedor, teal);
    m_provedor->addItems(fiscal::nfseProviderEntries());
    // Filling the empty list has selected the first entry; no provider may appear chosen before
    // the user picks one.
    m_provedor->setCurrentIndex(-1);

    auto* rodape = new QWidget(this);
    rodape->setObjectName(QStringLiteral("pRodape"));
    // Uses the fixed size set above, so the footer starts at 167 - 54 = 113.
    rodape->setGeometry(0, height() - 54, width(), 54);
    fillBackground(rodape, Qt::white);

    m_selecionar = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                                   QStringLiteral("Selecionar"), rodape);
    m_selecionar->setObjectName(QStringLiteral("bSelecionar"));
    m_selecionar->setGeometry(139, 16, 110, 25);
    // Enter presses this button while the focus is on a radio button.
    m_selecionar->setDefault(true);

    m_cancelar = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                 QStringLiteral("Cancelar"), rodape);
    m_cancelar->setObjectName(QStringLiteral("bCancelar"));
    m_cancelar->setGeometry(280, 16, 110, 25);

    setTabOrder(m_todos, m_especifico);
    setTabOrder(m_especifico, m_provedor);
    setTabOrder(m_provedor, m_selecionar);
    setTabOrder(m_selecionar, m_cancelar);

    connect(m_todos, &QRadioButton::toggled, this, &NFSeProvedores::lTodosClick);
    connect(m_especifico, &QRadioButton::toggled, this, &NFSeProvedores::lTodosClick);
    connect(m_selecionar, &QPushButton::clicked, this, &NFSeProvedores::bSelecionarClick);
    connect(m_cancelar, &QPushButton::clicked, this, &NFSeProvedores::bCancelarClick);
    // The initial check was set before the signals were connected, so the combo's enabled state
    // has to be brought into line by hand.
    lTodosClick();
}

std::optional<QString> NFSeProvedores::choose()
{
    restoreSettings();
    // The dialog is reused: the focus starts on the checked choice, wherever the last showing
    // left it, so that Enter confirms.
    (m_especifico->isChecked() ? m_especifico : m_todos)->setFocus(Qt::OtherFocusReason);
    centreOnMainWindow();
    // Without this an earlier acceptance could still count if m_modality came back without done()
    // having run.
    setResult(QDialog::Rejected);
    m_modality(*this);
    if (result() != QDialog::Accepted)
        return std::nullopt;
    return m_provedor->currentText(); // empty when "Todos" cleared the selection
}

// Accepting, cancelling and closing the window all arrive here, so even a cancelled dialog stores
// what it shows. A failed save is reported but does not keep the dialog open.
void NFSeProvedores::done(int result)
{
    saveSettings(); // whichever way it closes
    QDialog::done(result);
}

void NFSeProvedores::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return; // no button answers Escape
    // The base class must still get the other keys: it is what turns Enter into a click on the
    // default button.
    QDialog::keyPressEvent(event);
}

// Runs for the toggled signal of both buttons, so twice when the check moves from one to the
// other; it only reads the current state, so the repeat changes nothing.
void NFSeProvedores::lTodosClick()
{
    m_provedor->setEnabled(m_especifico->isChecked());
}

void NFSeProvedores::bSelecionarClick()
{
    if (m_todos->isChecked()) {
        // Cleared before done(), so that both the saved choice and the text returned by choose()
        // show no entry.
        m_provedor->setCurrentIndex(-1);
        done(QDialog::Accepted);
    } else if (m_provedor->currentIndex() < 0) {
        bCancelarClick(); // "Específico" without an entry is no choice
    } else {
        done(QDialog::Accepted);
    }
}

void NFSeProvedores::bCancelarClick()
{
    done(QDialog::Rejected);
}

// Centres the dialog, frame included, over the main window's frame. Without a parent the position
// is left to the window system.
void NFSeProvedores::centreOnMainWindow()
{
    const QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    if (!mainWindow)
        return;
    create(); // the frame is known once the native window exists
    const QRect frame = frameGeometry();
    // move() sets pos(), while the centring is done on the frame; the offset converts between them
    // and is zero where the two corners coincide.
    const QPoint frameOffset = pos() - frame.topLeft();
    QRect centred = frame;
    centred.moveCenter(mainWindow->frameGeometry().center());
    move(centred.topLeft() + frameOffset);
}

void NFSeProvedores::restoreSettings()
{
    // Starts from what the controls show, so a value that restore leaves alone stays as it is.
    providerform::ProviderChoice choice = shownChoice();
    providerform::restore(IniFile(m_iniPath), choice);
    showChoice(choice);
}

void NFSeProvedores::saveSettings()
{
    IniFile ini(m_iniPath);
    QString why;
    if (!providerform::save(ini, shownChoice(), &why))
        QMessageBox::critical(this, QApplication::applicationDisplayName(), why);
}

providerform::ProviderChoice NFSeProvedores::shownChoice() const
{
    return {m_todos->isChecked(), m_especifico->isChecked(), m_provedor->currentIndex()};
}

void NFSeProvedores::showChoice(const providerform::ProviderChoice& choice)
{
    // Both buttons may be stored unchecked; the group would refuse to uncheck the last one.
    for (QRadioButton* button : {m_todos, m_especifico})
        button->setAutoExclusive(false);
    m_todos->setChecked(choice.todos);
    m_especifico->setChecked(choice.especifico);
    for (QRadioButton* button : {m_todos, m_especifico})
        button->setAutoExclusive(true);
    // An index outside the list, such as one stored when the list was longer, leaves no entry
    // selected.
    m_provedor->setCurrentIndex(choice.index);
    // setChecked emits toggled only when the state changes, so restoring an unchanged choice would
    // not update the combo without this call.
    lTodosClick(); // a restored check counts as a click
}

#pragma once

#include "fiscal/NFSeProviderStorage.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QRadioButton;
class QWidget;

// TNFSeProvedores: asks whether the schemas of all NFS-e providers or of one provider entry
// are wanted. Created hidden at start-up beside the main window; every showing reuses it, so
// its controls keep their state within a run, and its section of the settings file is read
// on every show and written on every close.
class NFSeProvedores : public QDialog
{
    Q_OBJECT
public:
    NFSeProvedores(QString iniPath, QWidget* parent);

    // Shows the dialog modally. The chosen entry ("" for "Todos") when confirmed, nothing
    // when cancelled.
    std::optional<QString> choose();

    // How choose() holds the dialog until it closes: exec() in the program. Tests pass a
    // function that drives the shown dialog and returns once it has closed.
    using Modality = std::function<void(NFSeProvedores&)>;
    void setModality(Modality modality) { m_modality = std::move(modality); }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void lTodosClick();
    void bSelecionarClick();
    void bCancelarClick();

    void buildControls();
    void centreOnMainWindow();
    void restoreSettings();
    void saveSettings();
    providerform::ProviderChoice shownChoice() const;
    void showChoice(const providerform::ProviderChoice& choice);

    QString m_iniPath;
    Modality m_modality;
    QRadioButton* m_todos = nullptr;
    QRadioButton* m_especifico = nullptr;
    QComboBox* m_provedor = nullptr;
    QPushButton* m_selecionar = nullptr;
    QPushButton* m_cancelar = nullptr;
};

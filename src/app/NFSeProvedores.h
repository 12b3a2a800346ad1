#pragma once

#include <QDialog>
#include <optional>

// TNFSeProvedores: asks whether the schemas of all NFS-e providers or of one provider entry
// are wanted. Created hidden at start-up beside the main window.
class NFSeProvedores : public QDialog
{
    Q_OBJECT
public:
    NFSeProvedores(QString iniPath, QWidget* parent);

    // Shows the dialog modally. The chosen entry ("" for "Todos") when confirmed, nothing
    // when cancelled.
    std::optional<QString> choose();

private:
    QString m_iniPath;
};

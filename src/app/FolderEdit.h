#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A folder field: a text field where typing is allowed, with a button that asks for a
// folder (the window opens the system's folder dialog and puts the choice in the text).
class FolderEdit : public QWidget
{
    Q_OBJECT
public:
    explicit FolderEdit(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* browseButton() const { return m_button; }

signals:
    void browseRequested();

private:
    QLineEdit* m_edit;
    QToolButton* m_button;
};

#include "app/FolderEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

FolderEdit::FolderEdit(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_button->setIcon(QIcon(QStringLiteral(":/icons/folder.svg")));
    m_button->setFixedWidth(22);
    // The button does not take the focus: leaving the field is a move to another field.
    m_button->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &FolderEdit::browseRequested);
}

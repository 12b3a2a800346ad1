#pragma once

#include <QWidget>

// TFrmPrincipal: the update centre's window.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

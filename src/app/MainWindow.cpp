#include "app/MainWindow.h"

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Central de Atualizações VELOR SYSTEMS - Versão 4.51"));
}

#pragma once

#include <QApplication>

// The application object: takes the application title, and shows an error that escapes an
// event handler in the default error report instead of ending the program.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

#pragma once

#include "common/Outcome.h"

#include <QString>
#include <functional>

class OperationView;
class Session;
struct Fields;

// The operations behind Botao01..Botao08. The window runs the real ones; tests put their
// own in, so a window test never depends on a file server or a database.
struct WindowOperations
{
    using Run = std::function<Outcome(const Fields&, OperationView&, Session&)>;
    using RunForProvider =
        std::function<Outcome(const Fields&, const QString&, OperationView&, Session&)>;

    Run updateOnline;               // Botao01
    Run updateOffline;              // Botao02
    Run updateApplication;          // Botao03
    Run installAsx;                 // Botao04
    Run installAcbrNFe;             // Botao05
    RunForProvider installAcbrNFSe; // Botao06, after the provider dialog
    Run installAcbrMDFe;            // Botao07
    Run updateAuxiliaries;          // Botao08

    // At start-up: whether the last run left an update of the application folder half done
    // (asked off the window's thread), and the operation that takes it up.
    std::function<bool(const Fields&)> interruptedFound;
    Run finishInterrupted;

    static WindowOperations standard();
};

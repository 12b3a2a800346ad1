/*
 * Fills the table of operations with the real functions from run, so that whoever holds the table
 * calls them through its std::function members without naming them.
 */
#include "app/WindowOperations.h"

#include "run/InterruptedUpdate.h"
#include "run/SessionOperations.h"

WindowOperations WindowOperations::standard()
{
    WindowOperations operations;
    operations.updateOnline = run::updateOnline;
    operations.updateOffline = run::updateOffline;
    operations.updateApplication = run::updateApplication;
    operations.installAsx = run::installAsxPackage;
    operations.installAcbrNFe = run::installAcbrNFe;
    operations.installAcbrNFSe = run::installAcbrNFSe;
    operations.installAcbrMDFe = run::installAcbrMDFe;
    operations.updateAuxiliaries = run::updateAuxiliaryPackages;
    operations.interruptedFound = run::interruptedUpdateFound;
    // finishInterruptedUpdate takes no session, so the lambda drops it to fit the common Run
    // signature.
    operations.finishInterrupted = [](const Fields& fields, OperationView& view, Session&) {
        return run::finishInterruptedUpdate(fields, view);
    };
    return operations;
}

#include "app/WindowOperations.h"

#include "dbupdate/OfflineUpdate.h"
#include "dbupdate/OnlineUpdate.h"
#include "fiscal/AcbrPackages.h"
#include "fiscal/AsxPackage.h"
#include "install/ApplicationUpdate.h"
#include "install/AuxiliaryPackages.h"
#include "install/InterruptedUpdate.h"

WindowOperations WindowOperations::standard()
{
    WindowOperations operations;
    operations.updateOnline = dbupdate::updateOnline;
    operations.updateOffline = dbupdate::updateOffline;
    operations.updateApplication = install::updateApplication;
    operations.installAsx = fiscal::installAsxPackage;
    operations.installAcbrNFe = fiscal::installAcbrNFe;
    operations.installAcbrNFSe = fiscal::installAcbrNFSe;
    operations.installAcbrMDFe = fiscal::installAcbrMDFe;
    operations.updateAuxiliaries = install::updateAuxiliaryPackages;
    operations.interruptedFound = install::interruptedUpdateFound;
    operations.finishInterrupted = install::finishInterruptedUpdate;
    return operations;
}

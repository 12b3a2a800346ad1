/*
 * Forwards each operation to the module that implements it, picking from the session the parts
 * that module takes and returning its outcome unchanged. Work that fetches from the file server
 * gets remote(), work on the database gets databaseParts(), and the offline variants get the
 * signed folders in place of remote(). Nothing is caught here, so an exception goes on to the
 * caller.
 */
#include "run/SessionOperations.h"

#include "dbupdate/DryRun.h"
#include "dbupdate/OfflineUpdate.h"
#include "dbupdate/OnlineUpdate.h"
#include "fiscal/AcbrPackages.h"
#include "fiscal/AsxPackage.h"
#include "install/ApplicationUpdate.h"
#include "install/AuxiliaryPackages.h"
#include "run/Session.h"
#include "transfer/OfficeMirror.h"

namespace run {

Outcome updateOnline(const Fields& fields, OperationView& view, Session& session)
{
    // Both groups come from one session, so the database side and the transfer side share its
    // clock and settings path.
    return dbupdate::updateOnline(fields, view, session.databaseParts(), session.remote());
}

Outcome updateOnlineTimed(const Fields& fields, OperationView& view, Session& session,
                          dbupdate::ScriptTimes& times)
{
    // times is the caller's own object, so what the update puts in it is there after the return.
    return dbupdate::updateOnlineTimed(fields, view, session.databaseParts(), session.remote(),
                                       times);
}

Outcome updateOffline(const Fields& fields, OperationView& view, Session& session)
{
    // remote() is not called, so an offline run does not make the session create a file server
    // session or a credential store.
    return dbupdate::updateOffline(fields, view, session.databaseParts(), session.signedFolders());
}

Outcome updateOfflineTimed(const Fields& fields, OperationView& view, Session& session,
                           dbupdate::ScriptTimes& times)
{
    return dbupdate::updateOfflineTimed(fields, view, session.databaseParts(),
                                        session.signedFolders(), times);
}

Outcome simulateOnline(const Fields& fields, OperationView& view, Session& session)
{
    // Takes the same parts as updateOnline, the session's database connection included; what sets
    // a simulation apart lies in dbupdate.
    return dbupdate::simulateOnline(fields, view, session.databaseParts(), session.remote());
}

Outcome simulateOffline(const Fields& fields, OperationView& view, Session& session)
{
    return dbupdate::simulateOffline(fields, view, session.databaseParts(),
                                     session.signedFolders());
}

Outcome updateApplication(const Fields& fields, OperationView& view, Session& session)
{
    return install::updateApplication(fields, view, session.remote());
}

Outcome updateAuxiliaryPackages(const Fields& fields, OperationView& view, Session& session)
{
    return install::updateAuxiliaryPackages(fields, view, session.remote());
}

Outcome installAsxPackage(const Fields& fields, OperationView& view, Session& session)
{
    // The starter is looked up at the call, so one set through setShellStarter beforehand is the
    // one used.
    return fiscal::installAsxPackage(fields, view, session.remote(), session.shellStarter());
}

Outcome installAcbrNFe(const Fields& fields, OperationView& view, Session& session)
{
    return fiscal::installAcbrNFe(fields, view, session.remote());
}

Outcome installAcbrNFSe(const Fields& fields, const QString& provider, OperationView& view,
                        Session& session)
{
    return fiscal::installAcbrNFSe(fields, provider, view, session.remote());
}

Outcome installAcbrMDFe(const Fields& fields, OperationView& view, Session& session)
{
    return fiscal::installAcbrMDFe(fields, view, session.remote());
}

Outcome mirrorForOffice(const Fields& fields, const transfer::MirrorRequest& request,
                        OperationView& view, Session& session)
{
    return transfer::mirror(fields, request, view, session.remote());
}

} // namespace run

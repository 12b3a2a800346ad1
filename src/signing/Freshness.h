#pragma once

#include <QString>
#include <optional>

namespace signing {

// The newest manifest time this user's PC verified for each server and folder, kept in
// Assinaturas.ini in a folder of the user's own (never the customer's main folder), so that
// an older signed manifest served again is seen as a downgrade.
class Freshness
{
public:
    explicit Freshness(QString folder);

    std::optional<qint64> newest(const QString& server, const QString& remoteFolder) const;
    // Keeps the time when it is newer than the one kept; false, with *why, when the file
    // cannot be written.
    bool record(const QString& server, const QString& remoteFolder, qint64 timestamp, QString* why);

    // The user's folder for it: %LOCALAPPDATA%\VELOR SYSTEMS\Central de Atualizações on
    // Windows, $XDG_STATE_HOME/centralvelor or ~/.local/state/centralvelor elsewhere.
    static QString userFolder();

private:
    QString m_folder;
};

} // namespace signing

#pragma once

#include <QString>
#include <optional>

namespace transfer {

// The newest manifest time this user's PC verified for each signing key and folder, kept in
// Assinaturas.ini in a folder of the user's own (never the customer's main folder), so that
// an older signed manifest served again is seen as a downgrade whichever server, or spelling
// of it, serves it. No address is kept.
//
// Files written by earlier versions keyed the times by server and folder: those times still
// count for their folder (under any key), except one dated more than a day past `now`, which
// only a manifest dated in the future could have left; the first record drops their addresses.
class Freshness
{
public:
    explicit Freshness(QString folder);

    // keyId: the key's id as minisign shows it (16 hex digits); remoteFolder: the folder as
    // the operation fetches it ("downloads/ACBrNFe/", empty for the root). now: seconds since
    // 1970 by this PC's clock.
    std::optional<qint64> newest(const QString& keyId, const QString& remoteFolder,
                                 qint64 now) const;
    // Keeps the time when it is newer than the one kept; false, with *why, when the file
    // cannot be written.
    bool record(const QString& keyId, const QString& remoteFolder, qint64 timestamp, qint64 now,
                QString* why);

    // The user's folder for it: %LOCALAPPDATA%\VELOR SYSTEMS\Central de Atualizações on
    // Windows, $XDG_STATE_HOME/centralvelor or ~/.local/state/centralvelor elsewhere.
    static QString userFolder();

    // How far past this PC's clock a manifest may be dated: clocks a little apart, time zones.
    static constexpr qint64 futureMargin = 24 * 60 * 60;

private:
    QString m_folder;
};

} // namespace transfer

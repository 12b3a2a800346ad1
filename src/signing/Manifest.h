#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace signing {

inline const QString manifestName = QStringLiteral("SHA256SUMS");
inline const QString signatureName = QStringLiteral("SHA256SUMS.minisig");

// A folder's SHA256SUMS: one "<64 hex>  <path>" line per file below the folder, in the
// format of sha256sum ("/" between folders, an optional leading "./", UTF-8).
class Manifest
{
public:
    // Nothing, with the line at fault in *why, when a line is not in that format or a path
    // is listed twice with different hashes.
    static std::optional<Manifest> parse(const QByteArray& text, QString* why);

    // The 32-byte hash listed for a path below the folder ("\" read as "/"; case counts).
    std::optional<QByteArray> hashOf(const QString& path) const;
    qsizetype size() const { return m_hashes.size(); }

    // One line of the file for a path and its hash.
    static QByteArray line(const QString& path, const QByteArray& hash);

private:
    QHash<QString, QByteArray> m_hashes;
};

} // namespace signing

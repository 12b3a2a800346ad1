#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// Files the program reads as input (settings, Principal.xml, package lists, scripts). They are
// opened only when they are regular files, so a FIFO or a device cannot block the program,
// and read with a bound that no real file reaches, so an endless file cannot exhaust memory.
namespace inputfile {

inline constexpr qint64 kSettingsLimit = 1 << 20; // the settings file, Principal.xml
inline constexpr qint64 kListLimit = 64 << 20;    // package lists and scripts

// The whole file, or nothing with the reason in Portuguese in *why.
std::optional<QByteArray> read(const QString& path, qint64 limit, QString* why = nullptr);

} // namespace inputfile

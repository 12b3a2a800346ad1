#include "support/FaultyDisk.h"

#include <QFileInfo>

namespace faultydisk {

namespace {
QString shim()
{
#ifdef CV_FAULT_SHIM
    return QStringLiteral(CV_FAULT_SHIM);
#else
    return QString();
#endif
}
} // namespace

bool available()
{
    return !shim().isEmpty() && QFileInfo::exists(shim());
}

QProcessEnvironment with(QProcessEnvironment environment, const QString& pathPart,
                         const QString& faults, int slowRenames)
{
    if (slowRenames > 0)
        environment.insert(QStringLiteral("CV_LENTO"),
                           QStringLiteral("rename:%1").arg(slowRenames));
    environment.insert(QStringLiteral("LD_PRELOAD"), shim());
    environment.insert(QStringLiteral("CV_FALHA_CAMINHO"), pathPart);
    environment.insert(QStringLiteral("CV_FALHA"), faults);
    // The sanitizer runtime of a test build need not come first when a plain library does.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                           QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

} // namespace faultydisk

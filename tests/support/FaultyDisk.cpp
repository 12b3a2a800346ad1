/*
 * Builds the environment that preloads the failing-disk library into a child program and tells it
 * through variables which paths, call and error to use. The environment comes in by value, so the
 * caller's own stays as it was.
 */
#include "support/FaultyDisk.h"

#include <QFileInfo>

#include <cerrno>
#include <map>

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
    // A library path that was built in but has no file behind it also counts as unavailable.
    return !shim().isEmpty() && QFileInfo::exists(shim());
}

QProcessEnvironment with(QProcessEnvironment environment, const QString& pathPart,
                         const QString& fault, int slowRenames)
{
    static const std::map<QString, int> errors{{QStringLiteral("EIO"), EIO},
                                               {QStringLiteral("ENOSPC"), ENOSPC},
#ifdef EDQUOT // not in the Windows C runtime
                                               {QStringLiteral("EDQUOT"), EDQUOT},
#endif
                                               {QStringLiteral("EACCES"), EACCES}};
    environment.insert(QStringLiteral("LD_PRELOAD"), shim());
    environment.insert(QStringLiteral("CV_FALHA_CAMINHO"), pathPart);
    if (!fault.isEmpty()) {
        // "write=ENOSPC" splits into the call "write" and the error "ENOSPC", which is passed on
        // as this platform's number.
        environment.insert(QStringLiteral("CV_FALHA_CHAMADA"),
                           fault.section(QLatin1Char('='), 0, 0));
        // An unknown or absent error name falls back to EIO.
        const auto error = errors.find(fault.section(QLatin1Char('='), 1));
        environment.insert(QStringLiteral("CV_FALHA_ERRO"),
                           QString::number(error != errors.end() ? error->second : EIO));
    }
    if (slowRenames > 0)
        environment.insert(QStringLiteral("CV_LENTO_RENOMEAR"), QString::number(slowRenames));
    // The sanitizer runtime of a test build need not come first when a plain library does.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Adds to options already there: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                           QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

} // namespace faultydisk

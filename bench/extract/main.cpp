// Extracts an archive the way the application installation does (every entry read and
// checked into a staging folder, then put in place), for bench/run to time.
//   bench_extract ARCHIVE FOLDER [OEM-CODE-PAGE]
#include "common/OperationError.h"
#include "common/SilentView.h"
#include "install/ZipExtraction.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    platform::ensureUtf8Locale();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "uso: bench_extract ARQUIVO PASTA [PAGINA-OEM]\n");
        return 64;
    }
    SilentView view(OperationView::DamagedEntryAnswer::Skip); // as the headless front end does
    try {
        install::ZipExtraction extraction(args[1], args[2], args.value(3, "CP850"));
        QElapsedTimer timer;
        timer.start();
        if (extraction.stage(view) == install::ZipExtraction::Staged::Aborted)
            return 2;
        const qint64 staged = timer.restart();
        QString why;
        if (!extraction.commit(&why)) {
            std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
            return 2;
        }
        if (qEnvironmentVariableIsSet("BENCH_FASES"))
            std::fprintf(stderr, "leitura %lld ms, colocação %lld ms\n", staged, timer.elapsed());
        return extraction.leftOut() > 0 ? 1 : 0;
    } catch (const OperationError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}

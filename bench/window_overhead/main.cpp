// Runs "ACBe NF-e" once in the real window, offscreen, from the working directory given
// (it holds CentralVELOR.ini), and prints the seconds from the click to the frame's end and
// the process's CPU seconds over the same span; on stderr, the GUI thread's share of them.
// bench/window_overhead.sh compares it with the same operation through the CLI, and with
// the window without its run journal.
#include "app/MainWindow.h"
#include "app/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {
// Message boxes are answered at once: the benchmark measures the work, not a person.
class SilentPrompter : public Prompter
{
public:
    void message(QWidget*, Kind, const QString& text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    std::optional<QString> chooseFolder(QWidget*, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    OperationView::DamagedEntryAnswer askDamagedEntry(QWidget*, const QString&,
                                                      const QString&) override
    {
        return OperationView::DamagedEntryAnswer::Skip;
    }
};
// CPU seconds of the calling thread.
double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
} // namespace

int main(int argc, char* argv[])
{
    const bool withoutJournal = argc == 3 && QByteArray(argv[2]) == "--sem-diario";
    if (argc != 2 && !withoutJournal) {
        std::fprintf(stderr, "uso: bench_window_overhead PASTA_DE_TRABALHO [--sem-diario]\n");
        return 64;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));

    MainWindow::Setup setup;
    setup.prompter = std::make_unique<SilentPrompter>();
    setup.iniPath = QDir::current().filePath(QStringLiteral("CentralVELOR.ini"));
    setup.journal = !withoutJournal; // the baseline the run journal's cost is measured against
    MainWindow window(std::move(setup));
    window.show();

    QElapsedTimer timer;
    std::clock_t cpuAtClick = 0;
    double guiAtClick = 0;
    QObject::connect(&window, &MainWindow::operationFinished, &app, [&] {
        const double cpu = static_cast<double>(std::clock() - cpuAtClick) / CLOCKS_PER_SEC;
        std::printf("%.3f %.3f\n", timer.elapsed() / 1000.0, cpu);
        std::fprintf(stderr, "thread da janela: %.3f s de cpu\n", threadCpu() - guiAtClick);
        app.quit();
    });
    // Clicked once the window has been painted: its first paint (fonts, pictures) is start-up,
    // not the operation's cost.
    QTimer::singleShot(1000, &window, [&] {
        timer.start();
        cpuAtClick = std::clock();
        guiAtClick = threadCpu();
        window.Botao05Click();
    });
    return app.exec();
}

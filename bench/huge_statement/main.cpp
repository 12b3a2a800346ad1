// Runs the offline database update once in the real window, offscreen, from the working
// directory given (it holds CentralVELOR.ini), with the scripts of the folder given; prints
// the seconds from the click to the operation's end, the seconds from there until the window
// has drawn itself and answers its event loop again (usable), the process's peak memory and
// the longest line of the log. bench/huge_statement.sh feeds it a statement of many MB.
#include "app/MainWindow.h"
#include "app/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {
// The folder dialog answers with the scripts' folder; message boxes are printed and answered.
class FolderPrompter : public Prompter
{
public:
    explicit FolderPrompter(QString folder) : m_folder(std::move(folder)) {}
    void message(QWidget*, Kind, const QString& text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text.left(300)));
    }
    std::optional<QString> chooseFolder(QWidget*, const QString&, const QString&) override
    {
        return m_folder;
    }
    OperationView::DamagedEntryAnswer askDamagedEntry(QWidget*, const QString&,
                                                      const QString&) override
    {
        return OperationView::DamagedEntryAnswer::Skip;
    }

private:
    QString m_folder;
};

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "uso: bench_huge_statement PASTA_DE_TRABALHO PASTA_DOS_SCRIPTS\n");
        return 64;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));

    MainWindow::Setup setup;
    setup.prompter = std::make_unique<FolderPrompter>(QString::fromLocal8Bit(argv[2]));
    setup.iniPath = QDir::current().filePath(QStringLiteral("CentralVELOR.ini"));
    MainWindow window(std::move(setup));
    window.show();

    QElapsedTimer timer;
    double operationSeconds = 0;
    QObject::connect(&window, &MainWindow::operationFinished, &app, [&] {
        operationSeconds = timer.elapsed() / 1000.0;
        timer.restart();
        // Usable: the window drawn whole with its log, and the event loop free again.
        window.grab();
        QTimer::singleShot(0, &app, [&] {
            const double usable = timer.elapsed() / 1000.0;
            qsizetype longest = 0;
            const auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("vStatus"));
            for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
                longest = std::max<qsizetype>(longest, block.length());
            std::printf("%.3f %.3f %.1f %lld\n", operationSeconds, usable, peakMegabytes(),
                        static_cast<long long>(longest));
            app.quit();
        });
    });
    QTimer::singleShot(1000, &window, [&] {
        timer.start();
        window.Botao02Click();
    });
    return app.exec();
}

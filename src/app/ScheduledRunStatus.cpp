/*
 * Looks up the last scheduled run on a worker thread and shows its summary in the label, with one
 * tooltip line per part. The worker only fills a shared result; the label is changed in the
 * finished handler, on its own thread.
 */
#include "app/ScheduledRunStatus.h"

#include "run/LastScheduledRun.h"

#include <QThread>

#include <memory>

ScheduledRunStatus::ScheduledRunStatus(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("StatusAgendamento"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

ScheduledRunStatus::~ScheduledRunStatus()
{
    // Destroying a QThread that still runs aborts the program, so the label waits for the read to
    // end.
    if (m_reader) {
        m_reader->wait();
        delete m_reader;
    }
}

void ScheduledRunStatus::look(const QString& mainFolder)
{
    // While a read is under way a further call is dropped, even for another folder.
    if (m_reader)
        return;
    auto summary = std::make_shared<std::optional<scheduledrun::Summary>>();
    m_reader =
        QThread::create([mainFolder, summary] { *summary = scheduledrun::last(mainFolder); });
    m_reader->setObjectName(QStringLiteral("UltimoAgendamento"));
    connect(m_reader, &QThread::finished, this, [this, summary] {
        // finished is emitted just before the thread ends, so wait() closes that gap before the
        // delete.
        m_reader->wait();
        delete m_reader;
        m_reader = nullptr;
        setProperty("lido", true);
        if (!*summary)
            return;
        setText(scheduledrun::statusText(**summary));
        QStringList parts;
        for (const scheduledrun::Part& part : (*summary)->parts)
            parts << QStringLiteral("%1: %2").arg(part.operation,
                                                  scheduledrun::resultText(part.result));
        setToolTip(parts.join(QLatin1Char('\n')));
    });
    m_reader->start();
}

#pragma once

#include "common/OperationView.h"
#include "common/Outcome.h"
#include "run/JournalFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>

// The run journal of one operation: passes every call on to the view it wraps and keeps, each
// line stamped to the millisecond, a header, what the user saw (StatusLog lines, message
// boxes, answers), the details the screen leaves out, and the end. The record is kept in
// memory (below 64 MB: lines past that are counted, not kept) and appended whole to the
// month's file when the operation ends, so the operation pays no file access per line and
// records of runs side by side never mix. A journal that cannot be written never changes the
// operation: the caller reports problem() once.
class JournalView : public OperationView
{
public:
    // operation: the name the toolbar shows; fields: "Name: value" lines, free of secrets.
    JournalView(OperationView& inner, const QString& mainFolder, const QString& operation,
                const QStringList& fields);

    // Writes the record: under the main folder when it exists, else (or when that fails) in
    // the user's own folder. False when it could not be written whole (problem() says why).
    bool finish(Outcome outcome);

    // The file that holds the record (or its incomplete beginning), once finished.
    const QString& path() const { return m_path; }
    bool partlyWritten() const { return m_written == journalfile::Written::Incomplete; }
    const QString& problem() const { return m_problem; }
    // Failed items and error reports: what the record's end gives as "Falhas".
    int failures() const { return m_failures; }

    void appendLine(const QString& line) override;
    void appendToLastLine(const QString& text) override;
    void clearLog() override;
    void setBarCaption(Bar bar, const QString& caption) override;
    void setBarMax(Bar bar, int max) override;
    void setBarPosition(Bar bar, int position) override;
    void stepBar(Bar bar) override;
    void setStatusAtual(const QString& text, StatusColor color) override;
    void warning(const QString& text) override;
    void information(const QString& text) override;
    void errorReport(const QString& text) override;
    std::optional<QString> chooseFolder(const QString& title) override;
    DamagedEntryAnswer askDamagedEntry(const QString& entry, const QString& error) override;
    bool stopRequested() const override;
    std::optional<std::chrono::seconds> programWait() const override
    {
        return m_inner.programWait();
    }
    void detail(const QString& text) override;
    void failure(const QString& text) override;
    void folderMade(const QString& folder) override { m_inner.folderMade(folder); }

    static QString versionText();

private:
    void record(const char* mark, const QString& text);
    void stamp();
    void writeOut();

    OperationView& m_inner;
    QString m_mainFolder;
    QString m_path;
    QString m_problem;
    journalfile::Written m_written = journalfile::Written::Nothing;
    QByteArray m_buffer;
    qint64 m_dropped = 0;
    bool m_ending = false;
    QElapsedTimer m_elapsed;
    int m_failures = 0;
    // The stamp's text up to the seconds, made again only when the second changes.
    qint64 m_offsetMs = 0;
    qint64 m_second = -1;
    QByteArray m_secondText;
};

/*
 * Runs one update or simulation against a given database, letting the same test body cover the
 * online and the offline form. The constructor builds one of two environments, and the other
 * members pick theirs by the same flag. A test first puts its settings, list and scripts in place,
 * then calls update() or simulate(), which both go through the private run(). tree() gives a
 * sorted listing that can be compared before and after a run.
 */
#pragma once

#include "DatabaseSandbox.h"
#include "dbupdate/DryRun.h"
#include "dbupdate/OfflineUpdate.h"
#include "dbupdate/OnlineUpdate.h"
#include "run/OperationFrame.h"
#include "run/SessionOperations.h"
#include "support/ServedTree.h"

#include <QDirIterator>
#include <optional>

inline const QString scriptPrefix = "Atualizacao_Banco_Path_"; // 23 characters before the key

// One database update against an application database, online (the HTTP test server) or
// offline (a folder), with the list and the scripts put where that form takes them from.
class UpdateRun
{
public:
    UpdateRun(const AppDatabase& database, bool online) : m_online(online)
    {
        if (online) {
            m_tree.emplace();
            database.configure(m_tree->iniPath());
            m_tree->work.write("Sistema/Principal.xml", database.principal);
            // Server 2 is the HTTP one. Only the online form fills m_fields; offline, the
            // sandbox's own fields are used.
            m_fields = m_tree->fields(2);
        } else {
            m_box.emplace(database.driver, database.attributes);
            m_box->dir.write("VELOR/App/Principal.xml", database.principal);
            QDir().mkpath(source());
        }
    }

    QString label() const { return m_online ? "online" : "offline"; }
    void setting(const QString& key, const QString& value)
    {
        IniFile(m_online ? m_tree->iniPath() : m_box->session.iniPath())
            .write("ConexaoODBC", key, value);
    }
    void list(const QStringList& entries)
    {
        // Every entry ends in CRLF, the last one too: a and b become "a\r\nb\r\n", and an empty
        // list still writes one bare CRLF.
        const QByteArray bytes = (entries.join("\r\n") + "\r\n").toUtf8();
        if (m_online)
            m_tree->put("ListaPaths2020.txt", bytes);
        else
            m_box->dir.write("src/ListaPaths2020.txt", bytes);
    }
    void script(const QString& name, const QByteArray& bytes)
    {
        if (m_online)
            m_tree->put("Atualizacoes/Paths/" + name, bytes);
        else
            m_box->dir.write("src/" + name, bytes);
    }

    Outcome update(RecordingView& view)
    {
        // Before :: the compiler looks up only namespaces, types and templates, so
        // run::updateOnline finds the namespace although this class has a member called run.
        return run(view, m_online ? run::updateOnline : run::updateOffline);
    }
    Outcome simulate(RecordingView& view)
    {
        return run(view, m_online ? run::simulateOnline : run::simulateOffline);
    }

    const Fields& fields() const { return m_online ? m_fields : m_box->fields; }
    // For the offline form only: online, m_box is empty and must not be dereferenced.
    QString source() const { return m_box->dir.file("src"); }
    // Every file and folder below the main folder (and the offline source), with its size.
    QStringList tree() const
    {
        QStringList found;
        QStringList roots{fields().mainFolder};
        if (!m_online)
            roots << source();
        for (const QString& root : roots) {
            // Hidden entries are included, so leftovers with a dot name show up too.
            QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                found << info.filePath() + " " + QString::number(info.size());
            }
        }
        // QDirIterator promises no order, so two listings are comparable only once sorted.
        found.sort();
        return found;
    }

private:
    Outcome run(RecordingView& view, Outcome (*operation)(const Fields&, OperationView&, Session&))
    {
        if (m_online)
            return frame::run(view, [&] { return operation(m_fields, view, m_tree->session); });
        // The offline operation gets its source folder as an answer from the view, so one is
        // queued before each run.
        view.folderAnswers.push_back(source());
        return frame::run(view, [&] { return operation(m_box->fields, view, m_box->session); });
    }

    bool m_online;
    // Exactly one of these two holds a value, chosen by m_online in the constructor.
    std::optional<ServedTree> m_tree;
    std::optional<DatabaseSandbox> m_box;
    Fields m_fields;
};

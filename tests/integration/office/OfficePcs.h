#pragma once

#include "common/IniFile.h"
#include "signing/SecretKey.h"
#include "support/CliRun.h"
#include "support/SigningKit.h"
#include "support/TempDir.h"
#include "support/ZipMaker.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

// The maker's signed tree and an office's PCs, each a main folder of its own with its
// CentralVELOR.ini and its own user state (the newest signatures it has seen), running the
// real centralvelor-cli.
struct OfficePcs
{
    TempDir root; // served: root/downloads/...
    TempDir pcs;  // pcs/pcN: main folder and working folder of PC N
    TempDir states;
    const signing::SecretKey key = signing::SecretKey::generate();

    // Motoris (catalogue row 0) published with one file, the ACBr NF-e package with two, the
    // tree signed again.
    void publish(const QByteArray& program) const
    {
        const QString zip =
            root.file(QStringLiteral("downloads/Atualizacoes/Sistemas/Motoris.zip"));
        QDir().mkpath(QFileInfo(zip).path());
        ASSERT_TRUE(makeZip(zip, {{QStringLiteral("Motoris.exe"), program}}));
        root.write(QStringLiteral("downloads/ListaPaths2020.txt"), "");
        root.write(QStringLiteral("downloads/ListaACBrNFe.txt"),
                   "nfe_v4.00.xsd\r\nLeia-me.txt\r\n");
        root.write(QStringLiteral("downloads/ACBrNFe/nfe_v4.00.xsd"), "<schema/>\n" + program);
        root.write(QStringLiteral("downloads/ACBrNFe/Leia-me.txt"), "leia\n");
        signingkit::signTree(root.path(), key);
    }

    QString folder(int pc) const { return pcs.file(QStringLiteral("pc%1").arg(pc)); }
    QString iniPath(int pc) const
    {
        QDir().mkpath(folder(pc));
        return joined(folder(pc), QStringLiteral("CentralVELOR.ini"));
    }
    // Settings of every PC: the signatures required, and what the test adds.
    void trust(int pc) const { signingkit::trust(iniPath(pc), {key.publicKey()}, true); }
    // The PC takes its files from urlBase: the HTTP site or a folder.
    void pointAt(int pc, const QString& urlBase) const
    {
        trust(pc);
        IniFile(iniPath(pc))
            .write(QStringLiteral("ServidorDownload"), QStringLiteral("URLBase"), urlBase);
    }
    // What the PC's run printed, its own folder written "PC".
    QString transcript(int pc, const CliResult& run) const
    {
        return QString(run.out).replace(QDir::fromNativeSeparators(folder(pc)),
                                        QStringLiteral("PC"));
    }
    // The journal a run that did not end well named on its standard error.
    static QString journalOf(const CliResult& run)
    {
        const qsizetype at = run.err.indexOf(QStringLiteral("Diário: "));
        if (at < 0)
            return {};
        const QString path = run.err.mid(at + 8).section(QLatin1Char('\n'), 0, 0).trimmed();
        return QString::fromUtf8(readAll(path.section(QStringLiteral(" ("), 0, 0)));
    }

    CliResult run(int pc, const QStringList& operation) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString state = states.file(QStringLiteral("pc%1").arg(pc));
        env.insert(QStringLiteral("XDG_STATE_HOME"), state);
        env.insert(QStringLiteral("LOCALAPPDATA"), state);
        QStringList arguments{
            QStringLiteral("--pasta-principal"), folder(pc),
            QStringLiteral("--servidor"),        QStringLiteral("2"),
            QStringLiteral("--sistema"),         QStringLiteral("0"),
            QStringLiteral("--pasta-schemas"),   joined(folder(pc), QStringLiteral("Schemas"))};
        return runCliProgram(arguments + operation, folder(pc), {}, env);
    }
    CliResult update(int pc) const
    {
        return run(pc, {QStringLiteral("--sem-atalho-programas"),
                        QStringLiteral("--sem-atalho-desktop"), QStringLiteral("atualizar")});
    }
    QByteArray installed(int pc) const
    {
        return readAll(joined(folder(pc), QStringLiteral("Motoris/Motoris.exe")));
    }
};

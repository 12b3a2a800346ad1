#pragma once

#include <QString>

// The window's fields as an operation reads them: a snapshot taken when the button is
// clicked (the fields are disabled while the operation runs).
struct Fields
{
    QString mainFolder;    // vPastaPrincipal
    int systemIndex = -1;  // vSistemaAtual item index (catalogue row)
    int serverIndex = -1;  // vServidor item index: 0 "FTP Cloud", 1 "UOL Host", 2 "Download"
    QString systemFolder;  // vPastaSistema
    int installType = 0;   // vTipoInstancia: 0 "Padrão", 1 "Nomeada"
    QString startupFolder; // vPastaInicio
    QString installName;   // vNomeInstancia
    QString fiscalFolder;  // vPastaFiscal
    QString schemasFolder; // vPastaSchemas
    bool startMenuShortcut = false; // vProgramas
    bool desktopShortcut = false;   // vDesktop

    bool usesFtp() const { return serverIndex < 2; }
    bool operator==(const Fields&) const = default;
};

#!/usr/bin/env python3
"""Builds the sample workspace of `make run`: a file-server tree (served by the sample FTP and
HTTP servers), a main folder with one start-up folder per application, each with a
Principal.xml that points at its own SQLite database holding a `Rede` table.

Usage: build_sample.py DEMO_DIR
"""
import os
import sqlite3
import stat
import sys
import zipfile

APPLICATIONS = [  # folder name, description
    ("Motoris", "Motoris - Gestão de Oficinas"),
    ("Balcona", "Balcona - Gestão de Comércio"),
    ("Caudal", "Caudal - Controle de Tesouraria"),
    ("Diarix", "Diarix - Livro Diário"),
    ("Cuprino", "Cuprino - Emissão de Cupons Eletrônicos"),
    ("Notavo", "Notavo - Emissão de NF-e e Faturamento"),
    ("NotavoSimples", "Notavo Simples - Emissão de Notas"),
    ("NotavoPlus", "Notavo Plus - Emissão de Notas e Cupons"),
    ("Servix", "Servix - Gestão de Serviços"),
    ("Cargueiro", "Cargueiro - Gestão de Cargas"),
]

# Script names: 23 characters, then the key year_mm_dd (characters 24 to 33).
SCRIPTS = {
    "Atualizacao_Demo_Banco_2024_01_15.sql": [
        "CREATE TABLE Clientes (Codigo INTEGER PRIMARY KEY, Nome TEXT, Cidade TEXT)",
        "GO",
        "INSERT INTO Clientes (Codigo, Nome, Cidade) VALUES (1, 'Oficina Central', 'Campinas')",
        "go",
        "INSERT INTO Clientes (Codigo, Nome, Cidade) VALUES (2, 'Auto Peças Sul', 'Curitiba')",
        "Go",
        "UPDATE",
        "   Clientes SET Cidade = 'Curitiba - PR' WHERE Codigo = 2",
        "gO",
    ],
    "Atualizacao_Demo_Banco_2024_02_10.sql": [
        "-- Regra: aplica somente se a coluna Email ainda não existe",
        "SELECT 1 FROM pragma_table_info('Clientes') WHERE name = 'Email'",
        "GO",
        "ALTER TABLE Clientes ADD COLUMN Email TEXT",
        "GO",
        "UPDATE Clientes SET Email = 'contato@exemplo.com.br'",
        "   WHERE Email IS NULL",
        "GO",
        "INSERT INTO TabelaQueNaoExiste (Codigo) VALUES (1)",
        "GO",
        "CREATE INDEX IxClientesNome ON Clientes (Nome)",
    ],
    "Atualizacao_Demo_Banco_2024_03_05.sql": [
        "-- Regra: a tabela Clientes já existe, então este script é ignorado",
        "SELECT name FROM sqlite_master WHERE name = 'Clientes'",
        "GO",
        "DROP TABLE Clientes",
        "GO",
    ],
    "Atualizacao_Demo_Banco_2024_04_20.sql": [
        "CREATE TABLE Parametros (Chave TEXT PRIMARY KEY, Valor TEXT)",
        "GO",
        "INSERT INTO Parametros VALUES ('VersaoBanco', '2024.04')",
        "GO",
    ],
}

ASX_BASE = ["Asx.dll", "NFe.dll", "x509cert.dll", "LeiaMe.txt"]
ASX_NFE = ["Logo.jpg", "LogoCCe.jpg", "Config.xtr"]
ASX_SCHEMAS = ["nfe_v4.00.xsd", "leiauteNFe_v4.00.xsd", "tiposBasico_v4.00.xsd"]
ACBR_NFE = ["nfe_v4.00.xsd", "leiauteNFe_v4.00.xsd", "envEvento_v1.00.xsd", "Leiame.txt"]
ACBR_MDFE = ["mdfe_v3.00.xsd", "mdfeModalRodoviario_v3.00.xsd", "eventoMDFe_v3.00.xsd"]
# A few providers of the real provider tree, as list entries (folders, then their schemas).
ACBR_NFSE = [
    "Abaco", "Abaco\\1.00", "Abaco\\1.00\\servico_enviar_lote_rps_envio.xsd",
    "Abaco\\1.00\\tipos_complexos.xsd",
    "ABase", "ABase\\2.01", "ABase\\2.01\\nfse_v2.01.xsd",
    "Actcon", "Actcon\\2.02", "Actcon\\2.02\\nfse_v2.02.xsd",
    "Actcon\\2.02\\1504422", "Actcon\\2.02\\1504422\\Producao",
    "Actcon\\2.02\\1504422\\Producao\\nfse.xsd",
    "CTA", "CTA\\2.00", "CTA\\2.00\\schema_nfse.xsd",
    "CTAConsult", "CTAConsult\\2.01", "CTAConsult\\2.01\\nfse.xsd",
]
# Plain names: these lists reach the server with their entries unchanged.
AUXILIARY = ["Vendas.rpt", "Estoque.rpt", "Logo.bmp", "Ajuda.chm"]
AUXILIARY_REMOVED = ["Antigo.rpt", "Descontinuado.rpt"]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def write_list(path, entries):
    # The maker's lists are Windows-1252 text with CR LF line ends.
    write(path, "".join(e + "\r\n" for e in entries).encode("cp1252"))


def script_bytes(name):
    return "".join(line + "\r\n" for line in SCRIPTS[name]).encode("cp1252")


def remote_local(entry):
    return entry.replace("\\", "/")


def application_archive(path, folder, description):
    program = (
        "#!/bin/sh\n"
        f"# {description}: programa de demonstração\n"
        f"echo '{description} - versão de demonstração'\n"
    )
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo(f"{folder}.exe", date_time=(2024, 5, 1, 12, 0, 0))
        info.external_attr = (stat.S_IFREG | 0o755) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, program)
        z.writestr("Relatorios/", "")
        z.writestr("Relatorios/Faturamento.rpt", f"Relatório de faturamento - {description}\n")
        z.writestr("Imagens/Logo.txt", "Logotipo da empresa\n")
        z.writestr("Leiame.txt", f"{description}\r\nVersão de demonstração.\r\n")


def server_tree(root):
    d = os.path.join(root, "downloads")
    for folder, description in APPLICATIONS:
        path = os.path.join(d, "Atualizacoes", "Sistemas", f"{folder}.zip")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        application_archive(path, folder, description)

    write_list(os.path.join(d, "ListaPaths2020.txt"), list(SCRIPTS))
    for name in SCRIPTS:
        write(os.path.join(d, "Atualizacoes", "Paths", name), script_bytes(name))

    def package(list_name, prefix, entries, folders=()):
        write_list(os.path.join(d, list_name), entries)
        for e in entries:
            if e in folders:
                continue
            write(os.path.join(d, prefix, remote_local(e)), f"Arquivo de demonstração: {e}\n")

    package("ListaAsx.txt", "AsxNFe", ASX_BASE)
    package("ListaAsxNFe.txt", "AsxNFe/NFe", ASX_NFE)
    package("ListaAsxSchemas.txt", "AsxNFe/Schemas", ASX_SCHEMAS)
    package("ListaACBrNFe.txt", "ACBrNFe", ACBR_NFE)
    package("ListaACBrMDFe.txt", "ACBrMDFe", ACBR_MDFE)
    nfse_files = [e for e in ACBR_NFSE if e.endswith((".xsd", ".txt"))]
    package("ListaACBrNFSe.txt", "ACBrNFSe", ACBR_NFSE,
            folders=[e for e in ACBR_NFSE if e not in nfse_files])
    package("ListaAtual.txt", "Arquivos", AUXILIARY)
    write_list(os.path.join(d, "ListaExcluir.txt"), AUXILIARY_REMOVED)


PRINCIPAL_XML = """<?xml version="1.0" encoding="UTF-8"?>
<Configuracao>
  <Dados>
    <Servidores>
      <Autenticacao>
        <Tipo>0</Tipo>
        <TipoConexao>0</TipoConexao>
        <Usuario></Usuario>
        <Senha></Senha>
      </Autenticacao>
      <Principal>
        <Servidor>demonstracao</Servidor>
        <ComandoTempo>30</ComandoTempo>
        <ConexaoTempo>5</ConexaoTempo>
        <ConexaoTentativas>1</ConexaoTentativas>
      </Principal>
      <Alternativo>
        <Servidor></Servidor>
      </Alternativo>
    </Servidores>
    <BancoDeDados>{database}</BancoDeDados>
  </Dados>
  <Locais>
    <Identificacao/>
  </Locais>
</Configuracao>
"""


def main_folder(root):
    for folder, _ in APPLICATIONS:
        app = os.path.join(root, folder)
        os.makedirs(app, exist_ok=True)
        database = os.path.join(app, f"{folder}.db")
        with sqlite3.connect(database) as db:
            db.execute("CREATE TABLE IF NOT EXISTS Rede (BuscaC TEXT, Tipo TEXT, Descricao TEXT)")
            db.execute("DELETE FROM Rede WHERE BuscaC = 'Estacao'")
            db.execute("INSERT INTO Rede VALUES ('Estacao', 'CAIXA01', 'Estação de trabalho')")
        write(os.path.join(app, "Principal.xml"),
              PRINCIPAL_XML.format(database=os.path.abspath(database)))
        # Files the auxiliary package replaces or sets aside.
        write(os.path.join(app, "Vendas.rpt"), "Relatório antigo\n")
        write(os.path.join(app, "Antigo.rpt"), "Relatório que não é mais usado\n")


def offline_folder(root):
    """What a technician brings on a pen drive for the offline update."""
    write_list(os.path.join(root, "ListaPaths2020.txt"), list(SCRIPTS))
    for name in SCRIPTS:
        write(os.path.join(root, name), script_bytes(name))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    demo = os.path.abspath(sys.argv[1])
    server_tree(os.path.join(demo, "servidor"))
    offline_folder(os.path.join(demo, "atualizacao-offline"))
    main_folder(os.path.join(demo, "VELORSYSTEMS"))


if __name__ == "__main__":
    main()

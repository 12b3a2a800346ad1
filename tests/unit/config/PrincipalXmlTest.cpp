#include "config/PrincipalXml.h"
#include "common/PasswordScrambler.h"
#include "config/ConnectionString.h"
#include "config/Odbc.h"
#include "config/ParamConn.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

#include <QSet>
#include <gtest/gtest.h>

using config::tParamConn;

namespace {

const char* const full = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuracao>
  <Dados>
    <Servidores>
      <Autenticacao><Tipo>1</Tipo><TipoConexao>2</TipoConexao><Usuario>sa</Usuario><Senha><![CDATA[a<b&c]]></Senha></Autenticacao>
      <Principal><Servidor>SRV\SQL2019</Servidor><ComandoTempo>30</ComandoTempo><ConexaoTempo>15</ConexaoTempo><ConexaoTentativas>3</ConexaoTentativas></Principal>
      <Alternativo><Servidor>SRV2</Servidor><ComandoTempo>-4</ComandoTempo><ConexaoTempo>+7</ConexaoTempo><ConexaoTentativas>0</ConexaoTentativas></Alternativo>
    </Servidores>
    <BancoDeDados>VELOR Dados</BancoDeDados>
    <BancoDeDados>segundo, ignorado</BancoDeDados>
  </Dados>
  <Locais><Identificacao>x</Identificacao></Locais>
</Configuracao>)";

tParamConn fullValues()
{
    tParamConn d;
    d.BancoDeDados = "VELOR Dados";
    d.Autenticacao = 1;
    d.Usuario = "sa";
    d.Senha = "a<b&c";
    d.SrvPriNome = "SRV\\SQL2019";
    d.SrvPriTmpComando = 30;
    d.SrvPriTmpConecao = 15;
    d.SrvPriRepConecao = 3;
    d.SrvSecNome = "SRV2";
    d.SrvSecTmpComando = -4;
    d.SrvSecTmpConecao = 7;
    d.SrvSecRepConecao = 1;
    d.TipoConexao = 2;
    return d;
}

// What every field holds before each case: a previous read.
tParamConn previous()
{
    tParamConn d;
    d.BancoDeDados = "antigo";
    d.Autenticacao = 7;
    d.Usuario = "u0";
    d.Senha = "s0";
    d.SrvPriNome = "p0";
    d.SrvPriTmpComando = 70;
    d.SrvPriTmpConecao = 71;
    d.SrvPriRepConecao = 72;
    d.SrvSecNome = "s0";
    d.SrvSecTmpComando = 73;
    d.SrvSecTmpConecao = 74;
    d.SrvSecRepConecao = 75;
    d.TipoConexao = 76;
    return d;
}

} // namespace

TEST(DadosPrincipais, TableOfFiles)
{
    struct Case
    {
        const char* name;
        QByteArray xml; // empty: no file at all
        std::function<tParamConn()> expected;
        bool warns;
    } cases[] = {
        {"valid", full, fullValues, false},
        {"only BancoDeDados", "<r><Dados><BancoDeDados>B</BancoDeDados></Dados><Locais/></r>",
         [] {
             tParamConn d;
             d.BancoDeDados = "B";
             d.SrvPriRepConecao = 1;
             d.SrvSecRepConecao = 1;
             return d;
         },
         false},
        {"tentativas -1 and empty",
         "<r><Dados><Servidores><Principal><ConexaoTentativas>-1</ConexaoTentativas></Principal>"
         "<Alternativo><ConexaoTentativas></ConexaoTentativas></Alternativo></Servidores></Dados>"
         "<Locais/></r>",
         [] {
             tParamConn d;
             d.SrvPriRepConecao = 1;
             d.SrvSecRepConecao = 1;
             return d;
         },
         false},
        {"letters in ComandoTempo keep the fields before it",
         "<r><Dados><Servidores><Autenticacao><Tipo>0</Tipo><TipoConexao>1</TipoConexao>"
         "<Usuario>joao</Usuario><Senha>xyz</Senha></Autenticacao><Principal><Servidor>NOVO"
         "</Servidor><ComandoTempo>trinta</ComandoTempo></Principal></Servidores>"
         "<BancoDeDados>novo</BancoDeDados></Dados><Locais/></r>",
         [] {
             tParamConn d = previous();
             d.Autenticacao = 0;
             d.TipoConexao = 1;
             d.Usuario = "joao";
             d.Senha = "xyz";
             d.SrvPriNome = "NOVO";
             return d;
         },
         true},
        {"no Locais changes nothing", "<r><Dados><BancoDeDados>B</BancoDeDados></Dados></r>",
         previous, true},
        {"no Dados changes nothing", "<r><Locais/></r>", previous, true},
        {"malformed", "<r><Dados><BancoDeDados>B</Dados><Locais/></r>", previous, true},
        {"missing file", "", previous, true},
        {"other root name",
         "<Qualquer><Locais/><Dados><BancoDeDados>B</BancoDeDados></Dados></Qualquer>",
         [] {
             tParamConn d;
             d.BancoDeDados = "B";
             d.SrvPriRepConecao = 1;
             d.SrvSecRepConecao = 1;
             return d;
         },
         false},
        {"leaf holding an element",
         "<r><Dados><Servidores><Autenticacao><Tipo>1</Tipo><TipoConexao><x/></TipoConexao>"
         "</Autenticacao></Servidores></Dados><Locais/></r>",
         [] {
             tParamConn d = previous();
             d.Autenticacao = 1;
             return d;
         },
         true},
        {"text mixed with a comment",
         "<r><Dados><Servidores><Autenticacao><Tipo>1<!-- c -->2</Tipo></Autenticacao>"
         "</Servidores></Dados><Locais/></r>",
         previous, true},
        {"number too big for 32 bits",
         "<r><Dados><Servidores><Autenticacao><Tipo>4294967296</Tipo></Autenticacao>"
         "</Servidores></Dados><Locais/></r>",
         previous, true},
        {"external entity is not resolved: the leaf reads empty",
         "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]>"
         "<r><Dados><BancoDeDados>&ext;</BancoDeDados></Dados><Locais/></r>",
         [] {
             tParamConn d;
             d.SrvPriRepConecao = 1;
             d.SrvSecRepConecao = 1;
             return d;
         },
         false},
        {"entity expansion stays bounded",
         "<!DOCTYPE r [<!ENTITY a "
         "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<r><Dados><BancoDeDados>&d;&d;&d;&d;&d;&d;&d;&d;</BancoDeDados></Dados><Locais/></r>",
         previous, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.xml.isEmpty())
            dir.write("Principal.xml", c.xml);
        tParamConn d = previous();
        RecordingView view;
        const bool read = config::DadosPrincipais(dir.path(), d, view);
        EXPECT_EQ(read, !c.warns) << c.name;
        const tParamConn expected = c.expected();
        EXPECT_EQ(d, expected) << c.name << ": " << d.BancoDeDados.toStdString();
        EXPECT_EQ(view.messages, c.warns ? QStringList{"Aviso: Não foi possível Processar o "
                                                       "Arquivo:\r\rPrincipal.xml"}
                                         : QStringList{})
            << c.name;
        EXPECT_TRUE(view.log.isEmpty()) << c.name;
    }
}

TEST(PasswordScrambler, AlphabetsArePermutationsOfTheSame81Characters)
{
    const QString search = scrambler::searchAlphabet.toString();
    const QString output = scrambler::outputAlphabet.toString();
    ASSERT_EQ(search.size(), 81);
    ASSERT_EQ(output.size(), 81);
    QSet<QChar> a(search.begin(), search.end());
    QSet<QChar> b(output.begin(), output.end());
    EXPECT_EQ(a.size(), 81);
    EXPECT_EQ(a, b);
    EXPECT_NE(search, output);
    for (QChar c : search)
        EXPECT_TRUE(c.isLetterOrNumber() || c.isPunct() || c.isSymbol()) << int(c.unicode());
    int digits = 0, letters = 0;
    for (QChar c : search) {
        digits += c.isDigit();
        letters += c.isLetter();
    }
    EXPECT_EQ(digits, 10);
    EXPECT_EQ(letters, 52);
}

TEST(PasswordScrambler, SubstitutesCharacterByCharacter)
{
    const QString search = scrambler::searchAlphabet.toString();
    const QString output = scrambler::outputAlphabet.toString();
    EXPECT_EQ(scrambler::passwordScrambler(""), "");
    EXPECT_EQ(scrambler::passwordScrambler(search), output);
    // No state from one character to the next; unknown characters kept as they are.
    const QString stored = QString(search[5]) + search[5] + " é" + search[80];
    EXPECT_EQ(scrambler::passwordScrambler(stored),
              QString(output[5]) + output[5] + " é" + output[80]);
}

TEST(ConnectionString, DriverServerDatabaseAndLogin)
{
    tParamConn d;
    d.SrvPriNome = "SRV\\SQL";
    d.BancoDeDados = "Dados;x=1";
    config::OdbcSettings settings{"ODBC Driver 18 for SQL Server", "Encrypt=no;"};
    d.Autenticacao = 0;
    EXPECT_EQ(config::connectionString(d, settings),
              "Driver={ODBC Driver 18 for SQL Server};Server=SRV\\SQL;Database={Dados;x=1};"
              "Trusted_Connection=Yes;Encrypt=no;");
    d.Autenticacao = 1;
    const QString text = config::connectionString(d, settings);
    EXPECT_EQ(text, "Driver={ODBC Driver 18 for SQL Server};Server=SRV\\SQL;"
                    "Database={Dados;x=1};Encrypt=no;");
    EXPECT_EQ(config::withLogin(text, "sa", "p}w;d").reveal(), text + "UID=sa;PWD={p}}w;d};");
    EXPECT_EQ(config::withLogin("Driver={X};Server=S", "a}b", "").reveal(),
              "Driver={X};Server=S;UID={a}}b};PWD={};");
    EXPECT_EQ(odbc::quoted("{x}"), "{{x}}}");
    EXPECT_EQ(odbc::quoted("plain value"), "plain value");
}

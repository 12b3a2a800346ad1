#include "config/PrincipalXml.h"
#include "common/IniFile.h"
#include "common/PasswordScrambler.h"
#include "config/ConnectionString.h"
#include "config/Odbc.h"
#include "config/ParamConn.h"
#include "config/XmlBounds.h"
#include "support/NonRegularFiles.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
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
        // An entity the reader does not expand would read as an empty server name.
        {"external entity in a leaf",
         "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]>"
         "<r><Dados><Servidores><Principal><Servidor>&ext;</Servidor></Principal></Servidores>"
         "<BancoDeDados>B</BancoDeDados></Dados><Locais/></r>",
         previous, true},
        {"external entity declared, not used",
         "<!DOCTYPE r [<!ENTITY ext PUBLIC \"-//X//Y\" \"http://127.0.0.1:9/x\">]>"
         "<r><Dados><BancoDeDados>B</BancoDeDados></Dados><Locais/></r>",
         previous, true},
        {"unparsed entity",
         "<!DOCTYPE r [<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u.bin\" NDATA n>]>"
         "<r><Dados><BancoDeDados>B</BancoDeDados></Dados><Locais/></r>",
         previous, true},
        {"undeclared entity beside a declared one",
         "<!DOCTYPE r [<!ENTITY a \"x\">]>"
         "<r><Dados><BancoDeDados>&a;&nada;</BancoDeDados></Dados><Locais/></r>",
         previous, true},
        {"internal entity is expanded",
         "<!DOCTYPE r [<!ENTITY srv \"SRV\\SQL\">]>"
         "<r><Dados><Servidores><Principal><Servidor>&srv;</Servidor></Principal></Servidores>"
         "</Dados><Locais/></r>",
         [] {
             tParamConn d;
             d.SrvPriNome = "SRV\\SQL";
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

namespace {

// A valid Principal.xml with extra text in the document type, in Locais and in BancoDeDados.
QByteArray principalWith(const QByteArray& doctype, const QByteArray& locais,
                         const QByteArray& banco = "B")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype + "<r><Dados><BancoDeDados>" +
           banco + "</BancoDeDados></Dados><Locais>" + locais + "</Locais></r>\n";
}

// Padded with a comment to exactly size bytes.
QByteArray ofSize(qsizetype size)
{
    const qsizetype bare = principalWith("", "<!---->").size();
    return principalWith("", "<!--" + QByteArray(size - bare, 'c') + "-->");
}

QByteArray nested(int levels)
{
    return QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels);
}

QByteArray attributes(int count)
{
    QByteArray tag = "<a";
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"1\"";
    return tag + "/>";
}

} // namespace

TEST(DadosPrincipais, RefusesWhatNoRealFileHoldsBeforeParsingIt)
{
    const QByteArray entity = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>";
    const QByteArray small = "<!DOCTYPE r [<!ENTITY e \"abc\">]>";
    struct Case
    {
        const char* name;
        QByteArray xml;
        QString banco; // what BancoDeDados reads; empty when the file is refused
    } cases[] = {
        {"1 MB exactly", ofSize(1 << 20), "B"},
        {"1 MB and one byte", ofSize((1 << 20) + 1), ""},
        // r and Locais are two levels.
        {"64 levels", principalWith("", nested(62)), "B"},
        {"65 levels", principalWith("", nested(63)), ""},
        {"65 levels beside 50,000 in a row", principalWith("", nested(50000)), ""},
        {"256 attributes on an element", principalWith("", attributes(256)), "B"},
        {"30,000 attributes on an element", principalWith("", attributes(30000)), ""},
        {"an entity used a few times", principalWith(small, "", "&e;&e;"), "abcabc"},
        {"an entity used 100,000 times",
         principalWith(entity, "", QByteArray("&e;").repeated(100000)), ""},
        {"an entity used in attributes 100,000 times",
         principalWith(entity, QByteArray("<a v=\"&e;\"/>").repeated(100000)), ""},
        {"a database name of 65,536 characters", principalWith("", "", QByteArray(65536, 'n')),
         QString(65536, 'n')},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("Principal.xml", c.xml);
        tParamConn d = previous();
        RecordingView view;
        EXPECT_EQ(config::DadosPrincipais(dir.path(), d, view), !c.banco.isEmpty()) << c.name;
        EXPECT_EQ(d.BancoDeDados, c.banco.isEmpty() ? "antigo" : c.banco) << c.name;
        EXPECT_EQ(view.messages, c.banco.isEmpty() ? QStringList{"Aviso: Não foi possível "
                                                                 "Processar o Arquivo:\r\r"
                                                                 "Principal.xml"}
                                                   : QStringList{})
            << c.name;
    }
}

TEST(DadosPrincipais, ReadsOnlyARegularFile)
{
    // A FIFO would block the reader until a writer came; a folder is no file either.
    TempDir dir;
    QDir().mkpath(dir.file("fila"));
    QDir().mkpath(dir.file("pasta/Principal.xml"));
    QStringList folders{"pasta"};
    if (makeFifo(dir.file("fila/Principal.xml"))) // none on Windows
        folders << "fila";
    for (const QString& folder : folders) {
        tParamConn d = previous();
        RecordingView view;
        EXPECT_FALSE(config::DadosPrincipais(dir.file(folder), d, view)) << folder.toStdString();
        EXPECT_EQ(d, previous()) << folder.toStdString();
        EXPECT_EQ(view.messages,
                  QStringList{"Aviso: Não foi possível Processar o Arquivo:\r\rPrincipal.xml"});
    }
}

TEST(DadosPrincipais, ConnectionAttemptsStayBetweenOneAndTheCap)
{
    struct Case
    {
        const char* value;
        qint32 attempts;
    } cases[] = {{"", 1},      {"0", 1},     {"-5", 1},          {"3", 3},
                 {"100", 100}, {"101", 100}, {"2147483647", 100}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("Principal.xml", "<r><Dados><Servidores><Principal><ConexaoTentativas>" +
                                       QByteArray(c.value) +
                                       "</ConexaoTentativas></Principal><Alternativo>"
                                       "<ConexaoTentativas>" +
                                       QByteArray(c.value) +
                                       "</ConexaoTentativas></Alternativo></Servidores></Dados>"
                                       "<Locais/></r>");
        tParamConn d;
        RecordingView view;
        EXPECT_TRUE(config::DadosPrincipais(dir.path(), d, view)) << c.value;
        EXPECT_EQ(d.SrvPriRepConecao, c.attempts) << c.value;
        EXPECT_EQ(d.SrvSecRepConecao, c.attempts) << c.value;
    }
}

namespace {

// e0 refers to e1, which refers to e2 ... up to the last, which holds text.
QByteArray chain(int length)
{
    QByteArray doctype = "<!DOCTYPE r [";
    for (int i = 0; i < length; ++i)
        doctype += "<!ENTITY e" + QByteArray::number(i) + " \"" +
                   (i + 1 < length ? "&e" + QByteArray::number(i + 1) + ";" : "fim") + "\">";
    return doctype + "]><r>&e0;</r>";
}

} // namespace

TEST(XmlBounds, MarkupIsMeasuredAsTheParserReadsIt)
{
    const QByteArray deep = nested(65);
    struct Case
    {
        const char* name;
        QByteArray xml;
        bool within;
    } cases[] = {
        {"nesting counted", "<r>" + nested(63) + "</r>", true},
        {"one level too many", "<r>" + nested(64) + "</r>", false},
        {"empty elements do not nest", "<r>" + QByteArray("<a/>").repeated(100) + "</r>", true},
        {"tags in a comment", "<r><!--" + deep + "--></r>", true},
        {"tags in CDATA", "<r><![CDATA[" + deep + "]]></r>", true},
        {"tags in a processing instruction", "<?pi " + deep + "?><r/>", true},
        {"'=' and '>' inside quoted values",
         "<r><a v=\"" + QByteArray("=>").repeated(300) + "\" w='\"'/></r>", true},
        {"a document type with quoted markup and a comment",
         "<!DOCTYPE r [<!ENTITY x \"" + deep + "\"><!-- ] > ' --><!ELEMENT r ANY>]><r/>", true},
        {"an entity loop counts as endless",
         "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>", false},
        {"nested entities multiply",
         "<!DOCTYPE r [<!ENTITY a \"" + QByteArray(1000, 'a') + "\"><!ENTITY b \"" +
             QByteArray("&a;").repeated(100) + "\">]><r>" + QByteArray("&b;").repeated(11) + "</r>",
         false},
        {"nested entities within the bound",
         "<!DOCTYPE r [<!ENTITY a \"" + QByteArray(1000, 'a') + "\"><!ENTITY b \"" +
             QByteArray("&a;").repeated(100) + "\">]><r>" + QByteArray("&b;").repeated(9) + "</r>",
         true},
        {"'&' without ';'", "<r>" + QByteArray("&amp").repeated(100000) + "</r>", true},
        {"many '&' before one ';'",
         "<!DOCTYPE r [<!ENTITY e \"x\">]><r><!--" + QByteArray(500000, '&') + ";--></r>", true},
        {"a chain of entities deeper than any real document", chain(100), false},
        {"a short chain", chain(10), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmlbounds::within(c.xml), c.within) << c.name;

    // UTF-16 is measured in its characters.
    const QString utf16 = QChar(0xFEFF) + QString::fromLatin1("<r>" + nested(64) + "</r>");
    EXPECT_FALSE(xmlbounds::within(
        QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2)));
}

TEST(OdbcSettings, CommandTimeOutFromTheSettingsFile)
{
    struct Case
    {
        const char* written; // nothing: no key
        int seconds;
    } cases[] = {
        {nullptr, 30},    {"", 30},      {"0", 0},   {"1", 1},    {" 120 ", 120},
        {"86400", 86400}, {"86401", 30}, {"-1", 30}, {"dez", 30}, {"1.5", 30},
    };
    for (const Case& c : cases) {
        TempDir dir;
        IniFile ini(dir.file("CentralVELOR.ini"));
        ini.write("ConexaoODBC", "Driver", "SQLite3");
        if (c.written)
            ini.write("ConexaoODBC", "TempoComando", c.written);
        EXPECT_EQ(config::OdbcSettings::from(ini).commandTimeout, c.seconds)
            << (c.written ? c.written : "(none)");
    }
}

/*
 * Turns a compact text tree of providers into the flat list of paths that the rest of the program
 * uses. expandTree() first joins continuation lines, then gives each provider line to a TreeReader
 * of its own, which walks it once from left to right. A parent comes right before its sub-entries,
 * and the finished list is built once and shared by all callers.
 */
#include "fiscal/NFSeProviders.h"

namespace fiscal {

namespace {

// One provider per line: its name, a colon and its sub-entries separated by commas; a
// sub-entry followed by parentheses has sub-entries of its own. An indented line continues
// the one above.
const char16_t* const providerTree = uR"(
Abaco: 1.00, 1.01, 2.04
ABase: 2.01
Actcon: 1.00, 2.00 (JuizdeFora_Hom, JuizdeFora_Pro), 2.01 (3138401 (Homologacao, Producao)),
    2.02 (1504422 (Homologacao, Producao), 2105302 (Homologacao, Producao), 3101508
    (Homologacao, Producao), 3103405 (Homologacao, Producao), 3131307 (Homologacao, Producao),
    3167202 (Homologacao, Producao), 3170057 (Homologacao, Producao))
Adm: 2.01
ADPM: 2.03
AEG: 2.02
Agape: 2.03
Agili: 1.00, 1.01
Aspec: 1.00
AssessorPublico: 1.00
Asten: 2.02
Betha: 1.00, 2.02
BHISS: 1.00
BWSistemas: 2.00
Centi: 2.02
CIGA: 1.00
Citta: 2.03
Conam: 1.00
Contass: 1.00
Coplan: 2.01
CTA: 1.00, 2.03
CTAConsult: 1.00
DataSmart: 2.02
DBSeller: 1.00, 2.04
DeISS: 2.03
Desenvolve: 2.03
Digifred: 2.00
DSF: 1.00, 2.00, 2.03
eGoverneISS: 1.00
eISS: 1.00
EL: 1.00, 2.04
Elmar: 2.02
EloTech: 2.03
Equiplano: 1.00
eReceita: 2.02
Etherium: 2.03, 2.04
Facundo: 1.00
FGMaiss: 1.00
fintelISS: 2.00 (3136702), 2.02 (3303609, 3523404), 2.04
Fiorilli: 2.00
Fisco: 2.03
FISSLex: 1.00
Futurize: 2.02
GeisWeb: 1.00, 1.01
geNFe: 1.00
GestaoISS: 2.02
Giap: 1.00, 1.01
Ginfes: 1.00
Giss: 2.04
GovBR: 1.00
GovDigital: 2.00, 2.01
Governa: 1.00
HM2: 2.03
Horus: 1.00
iiBrasil: 2.04
Infisc: 1.00, 1.01, 2.01, 2.03
Intertec: 1.00
IPM: 1.00, 1.01, 2.04
Isaneto: 2.03
ISSBarueri: 1.00
ISSCamacari: 2.01
ISSCambe: 1.00
ISSCampinas: 1.00, 2.03
ISSCuritiba: 1.00
ISSDigital: 2.00
ISSDSF: 1.00, 1.01, 2.03
ISSe: 2.00, 2.01
ISSFortaleza: 1.00
ISSGoiania: 2.00
ISSIntel: 1.00
ISSJoinville: 2.04 (Homologacao, Producao)
ISSLegal: 2.03
ISSLencois: 1.00
ISSMap: 1.00
ISSNatal: 1.00
ISSNet: 1.00, 2.04
ISSPortoVelho: 2.00
ISSRecife: 1.00
ISSRio: 1.00
ISSSalvador: 1.00
ISSSaoPaulo: 1.00, 2.00
ISSSJP: 1.00
ISSVitoria: 2.00
Kalana: 1.00
Lexsom: 1.00
Libre: 2.04
Link3: 2.00
MegaSoft: 2.00
MetropolisWeb: 1.00
Mitra: 2.00
ModernizacaoPublica: 2.02
NEAInformatica: 2.00
NFEletronica: 1.00
NFSeBrasil: 1.00
NotaInteligente: 2.00
PadraoNacional: 1.00, 1.01
Prescon: 1.00
PriMax: 1.00
Prodata: 2.01
PRODAUB: 2.04
Pronim: 1.00, 2.02, 2.03
Publica: 1.00
PublicSoft: 2.03
RLZ: 2.03
Saatri: 2.01, 2.03
SafeWeb: 2.00
Sam: 1.00
SH3: 2.00
Siam: 2.00
SiapNet: 2.00
SiapSistemas: 2.03
Siat: 1.00
SigCorp: 2.03, 2.04
Sigep: 2.00
SigISS: 1.00, 1.03
SigISSWeb: 1.00
SilTecnologia: 1.00, 2.03
Simple: 1.00
SimplISS: 1.00, 2.03
Sintese: 2.04
SisPMJP: 2.02
Sistemas4R: 2.00
SmarAPD: 1.00, 2.03, 2.04
Smart4: 1.00
SoftPlan: 1.00
SpeedGov: 1.00
SSInformatica: 2.03
Sudoeste: 2.02
SysISS: 2.02
SystemPro: 2.01
TaxTecnologia: 2.04 (1506500 (Homologacao, Producao), 2104057 (Homologacao, Producao))
TcheInfo: 2.04
Tecnos: 2.01
Thema: 1.00
Tinus: 1.00, 1.01, 1.02, 2.03
Tiplan: 1.00, 2.03
Tributus: 2.04
VersaTecnologia: 2.00, 2.04 (3118403, 3129301, 3130556, 3130903, 3144359, 3148756, 3150158,
    3154150, 3156502, 3169901, 3171154, 3171600)
Virtual: 2.02
WebFisco: 1.00
WebISS: 1.00, 2.02
XTRTecnologia: 1.00
)";

// A recursive-descent reader over one provider line. Its methods share m_pos, which only moves
// forward, so they must be called in the order of the grammar: name, colon, list.
class TreeReader
{
public:
    explicit TreeReader(QString text) : m_text(std::move(text)) {}

    // Reads "a, b (c, d), e" up to a closing parenthesis or the end, each sub-entry below
    // parent, in depth-first order.
    void readList(const QString& parent, QStringList& entries)
    {
        for (;;) {
            // The full path is built on the way down: "2.04" below "ISSJoinville" becomes
            // "ISSJoinville\2.04", and that in turn is the parent of "Homologacao".
            const QString entry = parent + QLatin1Char('\\') + readName();
            entries << entry;
            if (peek() == QLatin1Char('(')) {
                ++m_pos;
                // The inner call returns with its closing parenthesis unread, so the caller takes
                // it.
                readList(entry, entries);
                expect(QLatin1Char(')'));
            }
            // A closing parenthesis or the end of the text finishes this level; neither is
            // consumed here.
            if (peek() != QLatin1Char(','))
                return;
            ++m_pos;
        }
    }

    QString readName()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        // These four characters are the grammar's separators, so a name in the tree cannot contain
        // them. Blanks do not end a name; the trim below drops those before a parenthesis, as in
        // "2.00 (".
        while (m_pos < m_text.size() && !QStringLiteral(",():").contains(m_text[m_pos]))
            ++m_pos;
        return m_text.mid(start, m_pos - start).trimmed();
    }

    QChar peek()
    {
        skipBlanks();
        // The null character returned at the end matches no separator, which is what ends the
        // outermost list.
        return m_pos < m_text.size() ? m_text[m_pos] : QChar();
    }

    void expect(QChar c)
    {
        // Q_ASSERT compiles to nothing in a release build, where next would otherwise be reported
        // as unused. There the position moves on by one without a check, so a change to the tree
        // is best tried in a debug build.
        [[maybe_unused]] const QChar next = peek();
        Q_ASSERT(next == c);
        ++m_pos;
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    QString m_text;
    qsizetype m_pos = 0;
};

QStringList expandTree(const QString& tree)
{
    // Continuation lines join the line above, so that every line is one provider.
    QStringList providers;
    // Skipping empty parts drops the one before the raw string's first line break and the one
    // after its last.
    for (const QString& line : tree.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only a space marks a continuation, so a provider's own line must start in the first
        // column. The indent is kept when joining and later skipped as blanks.
        if (line.startsWith(QLatin1Char(' ')) && !providers.isEmpty())
            providers.last() += line;
        else
            providers << line;
    }
    QStringList entries;
    for (const QString& line : providers) {
        TreeReader reader(line);
        const QString provider = reader.readName();
        // The provider is an entry too: "Abaco: 1.00, 1.01, 2.04" yields "Abaco", "Abaco\1.00",
        // "Abaco\1.01" and "Abaco\2.04".
        entries << provider;
        reader.expect(QLatin1Char(':'));
        reader.readList(provider, entries);
    }
    return entries;
}

} // namespace

// The order and number of entries matter outside this function: restore() of the provider dialog
// accepts a saved index only if it is below this list's size.
const QStringList& nfseProviderEntries()
{
    // Parsed on the first call only; the returned reference stays valid until the program ends.
    static const QStringList entries = expandTree(QString::fromUtf16(providerTree));
    return entries;
}

} // namespace fiscal

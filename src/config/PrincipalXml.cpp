#include "config/PrincipalXml.h"

#include "common/InputFile.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "config/ParamConn.h"
#include "config/XmlBounds.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

namespace config {

namespace {

struct Unreadable
{
};

// An entity the reader leaves unexpanded (external, unparsed, or never declared) would read
// as nothing: a server name that silently becomes empty. Such a document is not processed.
bool holdsUnexpandedEntity(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    reader.setEntityExpansionLimit(4096);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations())
                if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty() ||
                    !entity.notationName().isEmpty())
                    return true;
            break;
        case QXmlStreamReader::EntityReference:
            return true;
        default:
            break;
        }
    }
    return false;
}

QDomDocument load(const QString& path)
{
    // A regular file of at most 1 MB, whose shape the parser can afford.
    const std::optional<QByteArray> bytes = inputfile::read(path, inputfile::kSettingsLimit);
    if (!bytes || !xmlbounds::within(*bytes) || holdsUnexpandedEntity(*bytes))
        throw Unreadable{};
    // The stream reader resolves no external entity and bounds each entity's expansion.
    QXmlStreamReader reader(*bytes);
    reader.setEntityExpansionLimit(4096);
    QDomDocument document;
    if (!document.setContent(&reader, false))
        throw Unreadable{};
    return document;
}

// A child that must be there.
QDomElement required(const QDomElement& parent, const QString& name)
{
    const QDomElement element = parent.firstChildElement(name);
    if (element.isNull())
        throw Unreadable{};
    return element;
}

// A child that reads as empty when it is absent.
QDomElement optional(const QDomElement& parent, const QString& name)
{
    return parent.isNull() ? QDomElement() : parent.firstChildElement(name);
}

// A leaf's text: nothing, or exactly one text or CDATA section.
QString text(const QDomElement& leaf)
{
    if (leaf.isNull() || !leaf.hasChildNodes())
        return {};
    const QDomNodeList children = leaf.childNodes();
    if (children.size() == 1 && (children.at(0).isText() || children.at(0).isCDATASection()))
        return children.at(0).nodeValue();
    throw Unreadable{};
}

qint32 integer(const QDomElement& leaf)
{
    const QString value = text(leaf);
    if (value.isEmpty())
        return 0;
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qint32 number = wholeNumber.match(value).hasMatch() ? value.toInt(&ok, 10) : 0;
    if (!ok)
        throw Unreadable{};
    return number;
}

qint32 attempts(const QDomElement& leaf)
{
    return std::clamp(integer(leaf), 1, maxConnectionAttempts);
}

void read(const QString& path, tParamConn& d)
{
    const QDomDocument document = load(path);
    const QDomElement root = document.documentElement();

    // Every element is found before any field is stored.
    const QDomElement dados = required(root, QStringLiteral("Dados"));
    const QDomElement servidores = optional(dados, QStringLiteral("Servidores"));
    const QDomElement autenticacao = optional(servidores, QStringLiteral("Autenticacao"));
    const QDomElement principal = optional(servidores, QStringLiteral("Principal"));
    const QDomElement alternativo = optional(servidores, QStringLiteral("Alternativo"));
    required(root, QStringLiteral("Locais"));

    const auto leaf = [](const QDomElement& parent, const char* name) {
        return optional(parent, QLatin1String(name));
    };
    d.Autenticacao = integer(leaf(autenticacao, "Tipo"));
    d.TipoConexao = integer(leaf(autenticacao, "TipoConexao"));
    d.Usuario = text(leaf(autenticacao, "Usuario"));
    d.Senha = text(leaf(autenticacao, "Senha"));
    d.SrvPriNome = text(leaf(principal, "Servidor"));
    d.SrvPriTmpComando = integer(leaf(principal, "ComandoTempo"));
    d.SrvPriTmpConecao = integer(leaf(principal, "ConexaoTempo"));
    d.SrvPriRepConecao = attempts(leaf(principal, "ConexaoTentativas"));
    d.SrvSecNome = text(leaf(alternativo, "Servidor"));
    d.SrvSecTmpComando = integer(leaf(alternativo, "ComandoTempo"));
    d.SrvSecTmpConecao = integer(leaf(alternativo, "ConexaoTempo"));
    d.SrvSecRepConecao = attempts(leaf(alternativo, "ConexaoTentativas"));
    d.BancoDeDados = text(leaf(dados, "BancoDeDados"));
}

} // namespace

bool DadosPrincipais(const QString& startupFolder, tParamConn& dadosConn, OperationView& view)
{
    try {
        read(paths::in(startupFolder, QStringLiteral("Principal.xml")), dadosConn);
        return true;
    } catch (const Unreadable&) {
        view.warning(principalXmlUnreadable);
        return false;
    }
}

} // namespace config

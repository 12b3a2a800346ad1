#include "config/XmlBounds.h"

#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

namespace xmlbounds {

namespace {

// The markup characters are ASCII, so any ASCII-compatible encoding reads as Latin-1 here;
// UTF-16 and UTF-32 are told by their byte-order mark.
QString markupText(const QByteArray& xml)
{
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(xml, u'<');
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*encoding);
        return decoder(xml);
    }
    return QString::fromLatin1(xml);
}

struct Shape
{
    int depth = 0;
    int attributes = 0;
};

class MarkupWalker
{
public:
    explicit MarkupWalker(QStringView text) : m_text(text) {}

    // Walks the markup as a parser does, counting nesting and attributes only.
    Shape walk()
    {
        Shape shape;
        int depth = 0;
        while (true) {
            const qsizetype open = m_text.indexOf(u'<', m_at);
            if (open < 0)
                break;
            m_at = open + 1;
            const QStringView rest = m_text.mid(m_at);
            if (rest.startsWith(u"!--")) {
                skipPast(u"-->");
            } else if (rest.startsWith(u"![CDATA[")) {
                skipPast(u"]]>");
            } else if (rest.startsWith(u'?')) {
                skipPast(u"?>");
            } else if (rest.startsWith(u'!')) {
                skipDocumentType();
            } else if (rest.startsWith(u'/')) {
                skipPast(u">");
                --depth;
            } else {
                bool empty = false;
                shape.attributes = std::max(shape.attributes, startTag(empty));
                if (!empty)
                    shape.depth = std::max(shape.depth, ++depth);
            }
        }
        return shape;
    }

private:
    void skipPast(QStringView end)
    {
        const qsizetype at = m_text.indexOf(end, m_at);
        m_at = at < 0 ? m_text.size() : at + end.size();
    }

    // A start tag's attributes: its '=' signs outside quoted values.
    int startTag(bool& empty)
    {
        int attributes = 0;
        QChar quote;
        for (; m_at < m_text.size(); ++m_at) {
            const QChar c = m_text[m_at];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'=') {
                ++attributes;
            } else if (c == u'>') {
                empty = m_at > 0 && m_text[m_at - 1] == u'/';
                ++m_at;
                break;
            }
        }
        return attributes;
    }

    // <!DOCTYPE ...> with its internal subset, whose declarations may hold quoted '>' signs.
    void skipDocumentType()
    {
        QChar quote;
        bool inSubset = false;
        for (; m_at < m_text.size(); ++m_at) {
            const QChar c = m_text[m_at];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (inSubset && m_text.mid(m_at).startsWith(u"<!--")) {
                skipPast(u"-->");
                --m_at;
            } else if (c == u'[') {
                inSubset = true;
            } else if (c == u']') {
                inSubset = false;
            } else if (c == u'>' && !inSubset) {
                ++m_at;
                return;
            }
        }
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

// The declared internal entities and their replacement texts, as the parser reads them from
// the document type before the first element.
QHash<QString, QString> declaredEntities(const QByteArray& xml)
{
    QHash<QString, QString> entities;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            break;
        if (token == QXmlStreamReader::DTD)
            for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations())
                if (entity.systemId().isEmpty() && entity.publicId().isEmpty())
                    entities.insert(entity.name().toString(), entity.value().toString());
    }
    return entities;
}

// How many characters the references in text expand to, the references inside each
// replacement text included; saturates at cap (a reference loop counts as endless).
class Expansion
{
public:
    Expansion(const QHash<QString, QString>& entities, qint64 cap)
        : m_entities(entities), m_cap(cap)
    {
        for (auto it = entities.begin(); it != entities.end(); ++it)
            m_longestName = std::max(m_longestName, it.key().size());
    }

    qint64 ofReferences(QStringView text)
    {
        qint64 total = 0;
        qsizetype end = -1; // the first ';' after the current '&', found once per stretch
        for (qsizetype at = text.indexOf(u'&'); at >= 0 && total < m_cap;
             at = text.indexOf(u'&', at + 1)) {
            if (end < at)
                end = text.indexOf(u';', at + 1);
            if (end < 0)
                break;
            if (end - at - 1 > m_longestName)
                continue; // no declared name is that long
            const auto found = m_entities.constFind(text.mid(at + 1, end - at - 1).toString());
            if (found != m_entities.constEnd())
                total = std::min(m_cap, total + ofEntity(found.key()));
        }
        return total;
    }

private:
    qint64 ofEntity(const QString& name)
    {
        if (const auto known = m_lengths.constFind(name); known != m_lengths.constEnd())
            return *known;
        // A chain of entities deeper than any real document needs counts as endless too,
        // so that measuring it cannot exhaust the stack.
        if (m_nesting >= kDeepestNesting)
            return m_cap;
        m_lengths.insert(name, m_cap); // while it is being measured: a loop counts as endless
        const QString value = m_entities.value(name);
        ++m_nesting;
        const qint64 length = std::min(m_cap, qint64(value.size()) + ofReferences(value));
        --m_nesting;
        m_lengths.insert(name, length);
        return length;
    }

    static constexpr int kDeepestNesting = 64;

    const QHash<QString, QString>& m_entities;
    QHash<QString, qint64> m_lengths;
    qint64 m_cap;
    qsizetype m_longestName = 0;
    int m_nesting = 0;
};

} // namespace

bool within(const QByteArray& xml, const Limits& limits)
{
    const QString text = markupText(xml);
    const Shape shape = MarkupWalker(text).walk();
    if (shape.depth > limits.depth || shape.attributes > limits.attributes)
        return false;
    // Every reference counts, also those in comments: more than the parser expands, never less.
    const QHash<QString, QString> entities = declaredEntities(xml);
    return entities.isEmpty() ||
           Expansion(entities, limits.expansion + 1).ofReferences(text) <= limits.expansion;
}

} // namespace xmlbounds

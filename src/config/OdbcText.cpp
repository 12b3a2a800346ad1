// A connection string's secret kept in a buffer of its own and wiped when it goes, and
// ODBC's braces around a value.

#include "config/OdbcText.h"

#include <algorithm>

namespace odbc {

SecretText::SecretText(QStringView text)
{
    append(text);
}

SecretText::~SecretText()
{
    wipe();
}

SecretText::SecretText(SecretText&& other) noexcept : m_chars(std::move(other.m_chars))
{
}

SecretText& SecretText::operator=(SecretText&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_chars = std::move(other.m_chars);
    }
    return *this;
}

void SecretText::reserve(qsizetype size)
{
    if (size_t(size) <= m_chars.capacity())
        return;
    // Move by hand so that the old buffer is wiped before it is freed.
    std::vector<char16_t> bigger;
    bigger.reserve(size_t(size));
    bigger.assign(m_chars.begin(), m_chars.end());
    wipe();
    m_chars = std::move(bigger);
}

void SecretText::append(QStringView text)
{
    const qsizetype needed = size() + text.size();
    if (size_t(needed) > m_chars.capacity())
        reserve(std::max<qsizetype>(needed, qsizetype(m_chars.capacity()) * 2));
    m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
}

QString SecretText::reveal() const
{
    return QString::fromUtf16(m_chars.data(), size());
}

void SecretText::wipe()
{
    volatile char16_t* chars = m_chars.data();
    for (size_t i = 0; i < m_chars.size(); ++i)
        chars[i] = 0;
    m_chars.clear();
}

void wipe(QString& text)
{
    if (text.isEmpty())
        return;
    // data() detaches first when the buffer is shared.
    volatile char16_t* chars = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        chars[i] = 0;
    text.clear();
}

QString quoted(const QString& value)
{
    static const QString special = QStringLiteral(";{}=");
    const bool needsBraces =
        std::any_of(value.begin(), value.end(), [](QChar c) { return special.contains(c); });
    return needsBraces ? braced(value) : value;
}

QString braced(QStringView value)
{
    QString result = QStringLiteral("{");
    result.reserve(value.size() * 2 + 2);
    for (QChar c : value) {
        result += c;
        if (c == QLatin1Char('}'))
            result += c;
    }
    result += QLatin1Char('}');
    return result;
}

} // namespace odbc

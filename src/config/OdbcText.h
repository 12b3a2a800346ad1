#pragma once

// The text of a connection string: a secret kept out of shared buffers and wiped, and the
// quoting of ODBC values.

#include <QString>
#include <QStringView>
#include <vector>

namespace odbc {

// Text that may hold a secret (a connection string with a password): kept out of QString's
// shared buffers and overwritten when it goes away.
class SecretText
{
public:
    SecretText() = default;
    explicit SecretText(QStringView text);
    ~SecretText();
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    void reserve(qsizetype size);
    void append(QStringView text);
    const char16_t* data() const { return m_chars.data(); }
    qsizetype size() const { return qsizetype(m_chars.size()); }
    // For tests and the substitute connectors; never for logs or messages.
    QString reveal() const;

private:
    void wipe();
    std::vector<char16_t> m_chars;
};

// Overwrites a QString's characters in place (its buffer must not be shared).
void wipe(QString& text);

// An ODBC value in a connection string: braced, '}' doubled, when it holds ; { } or =.
QString quoted(const QString& value);
// Always braced, as the login name and password are.
QString braced(QStringView value);

} // namespace odbc

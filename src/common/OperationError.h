#pragma once

#include <QString>
#include <exception>

// An error that ends an operation; the runner shows its text in the default error report.
class OperationError : public std::exception
{
public:
    explicit OperationError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

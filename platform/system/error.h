#pragma once

#include <QString>
#include <exception>

namespace platform {

// The one error that crosses our layers: it carries the exact text the user is shown.
class Error : public std::exception
{
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The system's own text for the last failed call (errno), used as the "%s" reason in messages.
QString systemErrorText(int errorNumber);

} // namespace platform

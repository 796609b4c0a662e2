#include "profile.h"

namespace platform {

struct ProfileDocument::Line
{
    QByteArray raw;
};

ProfileDocument::ProfileDocument() = default;
ProfileDocument::~ProfileDocument() = default;
ProfileDocument::ProfileDocument(const ProfileDocument &) = default;
ProfileDocument::ProfileDocument(ProfileDocument &&) noexcept = default;
ProfileDocument &ProfileDocument::operator=(const ProfileDocument &) = default;
ProfileDocument &ProfileDocument::operator=(ProfileDocument &&) noexcept = default;

ProfileDocument ProfileDocument::fromBytes(const QByteArray &)
{
    return {};
}

ProfileDocument::Encoding ProfileDocument::encoding() const
{
    return m_encoding;
}

std::optional<QString> ProfileDocument::value(QStringView, QStringView) const
{
    return std::nullopt;
}

void ProfileDocument::setValue(QStringView, QStringView, QStringView) {}

std::optional<QByteArray> ProfileDocument::toBytes() const
{
    return QByteArray();
}

QString readProfileString(const QString &, QStringView, QStringView, const QString &defaultValue)
{
    return defaultValue;
}

ProfileDocument readProfileDocument(const QString &)
{
    return {};
}

std::optional<QString> writeProfileStrings(const QString &, QStringView,
                                           const std::vector<std::pair<QString, QString>> &)
{
    return QString();
}

} // namespace platform

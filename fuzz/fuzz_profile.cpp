// Any bytes as an INI file: the reader must give values or nothing, never crash or hang, and
// the writer must keep every byte it was not asked to change.
#include "platform/system/profile.h"
#include "platform/system/text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    // The first two bytes choose the lengths of a section and a key name taken from the input,
    // so that lookups meet the names the file holds.
    QString section = QStringLiteral("Info");
    QString key = QStringLiteral("Name");
    std::size_t offset = 0;
    if (size >= 2) {
        const std::size_t sectionLength = data[0] % 16;
        const std::size_t keyLength = data[1] % 16;
        offset = 2;
        if (offset + sectionLength + keyLength <= size) {
            section = platform::decodeAnsi(QByteArrayView(bytes + offset, sectionLength));
            key = platform::decodeAnsi(QByteArrayView(bytes + offset + sectionLength, keyLength));
            offset += sectionLength + keyLength;
        }
    }
    const QByteArray file(bytes + offset, static_cast<qsizetype>(size - offset));

    platform::ProfileDocument document = platform::ProfileDocument::fromBytes(file);
    const platform::Result<QByteArray> unchanged = document.toBytes();
    if (!unchanged || unchanged.value() != file)
        std::abort(); // an unchanged document must give back the very bytes it was read from
    const std::optional<QString> found = document.value(section, key);
    if (found && found->size() > file.size())
        std::abort();
    // The reader that holds no lines must agree with the document.
    if (platform::profileValue(file, section, key) != found)
        std::abort();
    document.value(QStringLiteral("Info"), QStringLiteral("Type"));

    // A written value must read back, whatever surrounds it.
    document.setValue(QStringLiteral("Info"), QStringLiteral("Type"), QStringLiteral("fuzz"));
    const platform::Result<QByteArray> written = document.toBytes();
    if (!written)
        std::abort();
    const platform::ProfileDocument reread = platform::ProfileDocument::fromBytes(written.value());
    if (reread.value(QStringLiteral("Info"), QStringLiteral("Type")) != QStringLiteral("fuzz"))
        std::abort();
    return 0;
}

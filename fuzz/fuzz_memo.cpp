// Any bytes as a memo.tolm: the text must come back with CR LF as its only line end.
#include "formats/description.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = formats::memoTextFromBytes(bytes);
    const qsizetype nul = bytes.indexOf('\0');
    const qsizetype kept = nul >= 0 ? nul : bytes.size();
    if (text.size() < kept || text.size() > 2 * kept)
        std::abort();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QChar(u'\0'))
            std::abort();
        if (c == QLatin1Char('\r') && (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n')))
            std::abort();
        if (c == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
            std::abort();
    }
    return 0;
}

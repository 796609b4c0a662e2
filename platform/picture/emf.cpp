#include "kind.h"

#include <QtEndian>

#include <cstdlib>

extern "C" {
#include <emf2svg.h>
}

namespace platform {

QByteArray enhancedMetafileToSvg(const QByteArray &bytes)
{
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    // The system's own metafile player draws the plain records and skips the EMF+ comments.
    options.emfplus = false;
    options.svgDelimiter = true;
    options.imgWidth = 0;
    options.imgHeight = 0;
    // The converter takes a writable buffer; it gets its own copy. The header's description is
    // never drawn, and the converter reads it without regard to its length, so it is left out.
    QByteArray input = bytes;
    if (input.size() >= 68) {
        qToLittleEndian<quint32>(0, input.data() + 60);
        qToLittleEndian<quint32>(0, input.data() + 64);
    }
    char *out = nullptr;
    size_t length = 0;
    const int ok =
        emf2svg(input.data(), static_cast<size_t>(input.size()), &out, &length, &options);
    QByteArray svg;
    if (ok != 0 && out != nullptr)
        svg = QByteArray(out, static_cast<qsizetype>(length));
    std::free(out);
    return svg;
}

} // namespace platform

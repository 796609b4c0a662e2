// Any bytes as a ".WMF" or ".EMF" file: the content decides which metafile it is.
#include "fuzz_picture.h"

static bool known(const QString &message)
{
    return message == QLatin1String("Metafile is not valid") ||
           message == QLatin1String("Stream read error");
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    return fuzzpicture::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzpicture::run(platform::makeMetafilePicture, data, size, known);
}

// Any bytes as a ".WMF" or ".EMF" file: the content decides which metafile it is.
#include "fuzz_picture.h"

static bool known(const QString &message)
{
    return message == QLatin1String("Metafile is not valid") ||
           message == QLatin1String("Stream read error");
}

// Metafiles draw text: fontconfig keeps pattern caches that it never frees, which the leak check
// would take for a leak of the input that first reached them.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    return fuzzpicture::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzpicture::run(platform::makeMetafilePicture, data, size, known);
}

// Any bytes as an ".ICO" file; its image is read at the first draw.
#include "fuzz_picture.h"

static bool known(const QString &message)
{
    return message == QLatin1String("Icon image is not valid") ||
           message == QLatin1String("Stream read error");
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    return fuzzpicture::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzpicture::run(platform::makeIconPicture, data, size, known);
}

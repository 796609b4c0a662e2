// Any bytes as a ".JPG" file; its image data is decoded at the first draw.
#include "fuzz_picture.h"

static bool known(const QString &message)
{
    return message.startsWith(QLatin1String("JPEG error #"));
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    return fuzzpicture::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzpicture::run(platform::makeJpegPicture, data, size, known);
}

// Any bytes as a ".BMP" file.
#include "fuzz_picture.h"

// These are the only messages a refused bitmap may give; any other message aborts the run.
static bool known(const QString &message)
{
    return message == QLatin1String("Bitmap image is not valid") ||
           message == QLatin1String("Stream read error");
}

// Starts the offscreen application once, before any input is tried.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    return fuzzpicture::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzpicture::run(platform::makeBitmapPicture, data, size, known);
}

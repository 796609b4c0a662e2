// Any bytes as a ".GIF" file.
#include "fuzz_picture.h"

// Each fixed message must match whole. The fourth message is compared by its start only, since
// more text follows that start. A short read gives the same stream message as the other kinds.
static bool known(const QString &message)
{
    return message == QStringLiteral("Неизвестная версия изображения GIF") ||
           message == QStringLiteral("Неверные данные в формате GIF") ||
           message == QStringLiteral("Размер кода GIF не принадлежит диапазону от 2 до 9") ||
           message.startsWith(QStringLiteral("Неопределенное расширение GIF: ")) ||
           message == QLatin1String("Stream read error");
}

// Starts the offscreen application once, before any input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    return fuzzpicture::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzpicture::run(platform::makeGifPicture, data, size, known);
}

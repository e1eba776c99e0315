/*
 * Picks how frames are converted: the environment variable is asked first, and the OpenGL
 * renderer's name decides only when that gives no choice.
 */
#include "pictureconversion.h"

#include <QtGlobal>

std::optional<PictureConversion> chosenPictureConversion()
{
    const QByteArray chosen = qgetenv("TAVRIN_PICTURE_CONVERSION");
    if (chosen == "software")
        return PictureConversion::software;
    if (chosen == "opengl")
        return PictureConversion::openGL;
    // Unset, empty or spelled otherwise, even "OpenGL", counts as no choice: the compares are
    // case-sensitive.
    return std::nullopt;
}

PictureConversion pictureConversionFor(const QByteArray &renderer)
{
    if (const std::optional<PictureConversion> chosen = chosenPictureConversion())
        return *chosen;
    const QByteArray name = renderer.toLower();
    const bool isSoftware =
        name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer");
    return isSoftware ? PictureConversion::software : PictureConversion::openGL;
}

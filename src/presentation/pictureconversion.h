#pragma once

#include <QByteArray>

#include <optional>

// How mpv turns a frame into pixels. Through OpenGL, mpv's own shaders convert and scale the picture;
// on a software rasteriser those passes cost about 150 ms of CPU per 1080p frame. There mpv converts
// and scales on the CPU instead (zimg, several threads) into memory, and the window only copies the
// result: 1080p30 full screen then takes under a core in all, and the same placement options apply.
enum class PictureConversion { openGL, software };

// The conversion TAVRIN_PICTURE_CONVERSION=opengl|software chooses; nothing when it chooses none.
// Any thread.
std::optional<PictureConversion> chosenPictureConversion();

// The conversion for an OpenGL whose GL_RENDERER string is `renderer`: software on a software
// rasteriser (llvmpipe, softpipe, the software rasterizer), else OpenGL; TAVRIN_PICTURE_CONVERSION
// overrides the choice. Any thread.
PictureConversion pictureConversionFor(const QByteArray &renderer);

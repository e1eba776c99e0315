#pragma once

#include <string_view>

// dlib's frontal face detector in dlib's plain serialised form, generated at build time
// (frontalfacemodelgenerator.cpp): reading it takes milliseconds, where dlib's own compressed copy
// takes about a second to unpack.
std::string_view frontalFaceModel();

#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// One configured scan of dlib's frontal face detector over a grey picture.
//
// The scanning code is built twice: into the player for any x86-64 processor, and as a plugin
// (libtavrin-face-scan-x86-64-v3.so) for processors with AVX2 and FMA, where dlib's HOG features and
// filters run about twice as fast. DlibFaceDetector picks one at run time. Only plain types cross
// between the two: the model travels as dlib's serialised detector, the faces as pixel boxes.
struct FaceScanBox {
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
    // How sure the detector is: above 0 it takes the box for a face.
    double confidence = 0;
};

class FaceScan {
public:
    virtual ~FaceScan() = default;

    // The faces in a `width` × `height` grey picture whose rows are `stride` bytes apart, in the
    // detector's order.
    virtual std::vector<FaceScanBox> scan(const unsigned char *pixels, long width, long height,
                                          long stride) = 0;
};

// A scan with the serialised detector `model` over at most `pyramidLevels` levels of the picture's
// pyramid (each level 5/6 of the one before; 0: as many as the model scans by itself). Null when the
// model cannot be read.
std::unique_ptr<FaceScan> createFaceScan(std::string_view model, unsigned long pyramidLevels);

// What the plugin exports: createFaceScan under a plain name. The caller owns the result.
extern "C" {
using TavrinCreateFaceScanFunction = FaceScan *(*)(const char *model, std::size_t size,
                                                   unsigned long pyramidLevels);
inline constexpr const char *tavrinCreateFaceScanSymbol = "tavrinCreateFaceScan";
}

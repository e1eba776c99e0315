/*
 * Runs dlib's face detector over grey pictures and returns its findings as plain boxes.
 * createFaceScan() reads the serialised detector, limits its pyramid if asked, and hands it to a
 * DlibFaceScan, whose scan() copies each picture into dlib's own array before detecting. In the
 * plugin build the same factory is also exported under a C name.
 */
#include "dlibfacescan.h"

#include <cstring>
#include <dlib/image_processing/frontal_face_detector.h>
#include <sstream>

namespace {

class DlibFaceScan final : public FaceScan {
public:
    explicit DlibFaceScan(const dlib::frontal_face_detector &detector)
        : detector_(detector)
    {
    }

    // Overwrites pixels_ on each call, so one object must not scan on two threads at once.
    std::vector<FaceScanBox> scan(const unsigned char *pixels, long width, long height, long stride) override
    {
        pixels_.set_size(height, width);
        // Row by row, because `stride` may exceed `width`; the padding bytes are left behind.
        for (long row = 0; row < height; ++row)
            std::memcpy(&pixels_[row][0], pixels + row * stride, size_t(width));
        std::vector<dlib::rect_detection> found;
        detector_(pixels_, found);
        std::vector<FaceScanBox> boxes;
        boxes.reserve(found.size());
        for (const dlib::rect_detection &detection : found) {
            const dlib::rectangle &box = detection.rect;
            // dlib's right and bottom edges are inclusive: left 10 and right 89 give a width of
            // 80.
            boxes.push_back({box.left(), box.top(), long(box.width()), long(box.height()),
                             detection.detection_confidence});
        }
        return boxes;
    }

private:
    dlib::frontal_face_detector detector_;
    dlib::array2d<unsigned char> pixels_; // kept between scans: the same size comes again and again
};

} // namespace

std::unique_ptr<FaceScan> createFaceScan(std::string_view model, unsigned long pyramidLevels)
{
    dlib::frontal_face_detector detector;
    try {
        std::istringstream stream{std::string(model)};
        dlib::deserialize(detector, stream);
    } catch (const dlib::serialization_error &) {
        return nullptr;
    }
    if (pyramidLevels == 0)
        return std::make_unique<DlibFaceScan>(std::move(detector));

    // The same model with a scanner that stops after `pyramidLevels` levels.
    dlib::scan_fhog_pyramid<dlib::pyramid_down<6>> scanner;
    // Copied before the limit is set, since the copy brings the model's own level limit with it.
    scanner.copy_configuration(detector.get_scanner());
    scanner.set_max_pyramid_levels(pyramidLevels);
    std::vector<dlib::frontal_face_detector::feature_vector_type> weights;
    for (unsigned long index = 0; index < detector.num_detectors(); ++index)
        weights.push_back(detector.get_w(index));
    return std::make_unique<DlibFaceScan>(
        dlib::frontal_face_detector(scanner, detector.get_overlap_tester(), weights));
}

#ifdef TAVRIN_FACE_SCAN_PLUGIN
extern "C" __attribute__((visibility("default"))) FaceScan *
tavrinCreateFaceScan(const char *model, std::size_t size, unsigned long pyramidLevels)
{
    try {
        // Ownership leaves as a bare pointer. The scan's destructor is code of this library, which
        // must stay loaded until the scan is deleted.
        return createFaceScan(std::string_view(model, size), pyramidLevels).release();
    } catch (...) {
        return nullptr; // nothing may unwind into the loader's plain call
    }
}
#endif

#include "dlibfacedetector.h"

#include "dlibfacescan.h"
#include "frontalfacemodel.h"
#include "trackingfacesearch.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <dlfcn.h>

using namespace Qt::StringLiterals;

// The scan around a known face looks at five levels of the region's pyramid (faces of 80 to about 199
// pixels), the pieces of the whole picture's search at one level each or at all the levels from theirs
// up. The same model in all three.
constexpr unsigned long narrowPyramidLevels = 5;

namespace {

struct PluginCloser {
    void operator()(void *handle) const { dlclose(handle); }
};

} // namespace

struct DlibFaceDetector::Detector {
    // Declared first so that it is closed last, after the scans whose code it holds.
    std::unique_ptr<void, PluginCloser> plugin;
    std::unique_ptr<FaceScan> wide;
    std::unique_ptr<FaceScan> narrow;
    std::unique_ptr<FaceScan> single;
    std::unique_ptr<TrackingFaceSearch> search;
};

DlibFaceDetector::DlibFaceDetector(ScanCode code, FirstPicture firstPicture)
    : code_(code)
    , firstPicture_(firstPicture)
{
}

DlibFaceDetector::~DlibFaceDetector() = default;

bool DlibFaceDetector::processorRunsThePlugin()
{
#if defined(__x86_64__) && !defined(__clang__)
    return __builtin_cpu_supports("x86-64-v3");
#elif defined(__x86_64__)
    // Clang 14 does not know the level's name; these are what the plugin's code needs of it.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

QString DlibFaceDetector::pluginPath()
{
#ifdef TAVRIN_FACE_SCAN_PLUGIN_PATH
    const QString executable = QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
    if (executable.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(executable).absolutePath() + u'/' +
                           QStringLiteral(TAVRIN_FACE_SCAN_PLUGIN_PATH));
#else
    return {};
#endif
}

QList<QRectF> DlibFaceDetector::detectFaces(const QImage &picture)
{
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2)
        return {};
    if (!detector_) {
        const std::string_view model = frontalFaceModel();
        auto detector = std::make_unique<Detector>();
        const QString path = pluginPath();
        if (code_ == ScanCode::fastest && !path.isEmpty() && processorRunsThePlugin()) {
            detector->plugin.reset(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL));
            // A build or package without the plugin simply runs the built-in code; one that has it
            // but cannot load it says why.
            if (!detector->plugin && QFileInfo::exists(path))
                qWarning("The faster face-scanning code could not be loaded: %s", dlerror());
            const auto create = detector->plugin ? reinterpret_cast<TavrinCreateFaceScanFunction>(dlsym(
                                                       detector->plugin.get(), tavrinCreateFaceScanSymbol))
                                                 : nullptr;
            if (create) {
                detector->wide.reset(create(model.data(), model.size(), 0));
                detector->narrow.reset(create(model.data(), model.size(), narrowPyramidLevels));
                detector->single.reset(create(model.data(), model.size(), 1));
            }
            if (detector->wide && detector->narrow && detector->single) {
                scanCodeName_ = "x86-64-v3";
            } else {
                detector->wide.reset();
                detector->narrow.reset();
                detector->single.reset();
                detector->plugin.reset();
            }
        }
        if (!detector->wide) {
            detector->wide = createFaceScan(model, 0);
            detector->narrow = createFaceScan(model, narrowPyramidLevels);
            detector->single = createFaceScan(model, 1);
            scanCodeName_ = "built-in";
        }
        detector_ = std::move(detector);
    }
    if (!detector_->wide || !detector_->narrow || !detector_->single)
        return {};
    if (!detector_->search) {
        detector_->search = std::make_unique<TrackingFaceSearch>(
            *detector_->wide, *detector_->narrow, *detector_->single, fineAnalysisHeight,
            maximumAnalysisWidth,
            detector_->plugin ? TrackingFaceSearch::fasterCodeBudgetCells
                              : TrackingFaceSearch::builtInCodeBudgetCells,
            firstPicture_ == FirstPicture::wholeAtOnce);
    }
    return detector_->search->detectFaces(picture);
}

/*
 * Fetches the current picture of one item from mpv as a QImage that owns its pixels. Callers ask
 * hasNewFrame first, then copyFrame, which runs a screenshot command, checks the returned node map
 * and copies the rows. The time of the last successful copy links the two.
 */
#include "playerframeoutput.h"

#include <cstring>
#include <mpv/client.h>
#include <string_view>

PlayerFrameOutput::PlayerFrameOutput(mpv_handle *handle, std::uint64_t itemId)
    : handle_(handle)
    , itemId_(itemId)
{
}

bool PlayerFrameOutput::hasNewFrame(double itemTimeSeconds) const
{
    // Any difference counts, so a seek backwards also gives a new frame.
    return isAttached() && (!hasCopied_ || itemTimeSeconds != lastCopyTimeSeconds_);
}

namespace {

const mpv_node *mapValue(const mpv_node &map, std::string_view key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int index = 0; index < map.u.list->num; ++index) {
        if (key == map.u.list->keys[index])
            return &map.u.list->values[index];
    }
    return nullptr;
}

// A missing key or another type reads as 0, which the size checks in copyFrame then reject.
std::int64_t intValue(const mpv_node &map, std::string_view key)
{
    const mpv_node *value = mapValue(map, key);
    return value && value->format == MPV_FORMAT_INT64 ? value->u.int64 : 0;
}

} // namespace

QImage PlayerFrameOutput::copyFrame(double itemTimeSeconds)
{
    if (!isAttached())
        return {};
    const char *arguments[] = {"screenshot-raw", "video", nullptr};
    mpv_node argumentNode{};
    mpv_node_list argumentList{};
    mpv_node argumentValues[2]{};
    for (int index = 0; index < 2; ++index) {
        argumentValues[index].format = MPV_FORMAT_STRING;
        argumentValues[index].u.string = const_cast<char *>(arguments[index]);
    }
    argumentList.num = 2;
    argumentList.values = argumentValues;
    argumentNode.format = MPV_FORMAT_NODE_ARRAY;
    argumentNode.u.list = &argumentList;

    mpv_node result{};
    if (mpv_command_node(handle_, &argumentNode, &result) < 0)
        return {};

    QImage image;
    const std::int64_t width = intValue(result, "w");
    const std::int64_t height = intValue(result, "h");
    const std::int64_t stride = intValue(result, "stride");
    const mpv_node *format = mapValue(result, "format");
    const mpv_node *data = mapValue(result, "data");
    const bool isBgr0 =
        format && format->format == MPV_FORMAT_STRING && std::string_view(format->u.string) == "bgr0";
    // Rows may be padded, so the stride sets the bytes needed: 1280×720 with a stride of 5120
    // needs 3,686,400.
    if (isBgr0 && data && data->format == MPV_FORMAT_BYTE_ARRAY && width > 0 && height > 0 &&
        stride >= width * 4 && data->u.ba->size >= static_cast<size_t>(stride * height)) {
        image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
        if (!image.isNull()) {
            const auto *source = static_cast<const uchar *>(data->u.ba->data);
            // Row by row, because mpv's stride can differ from the image's own line length.
            for (int row = 0; row < image.height(); ++row)
                std::memcpy(image.scanLine(row), source + row * stride, static_cast<size_t>(width) * 4);
        }
    }
    // Frees mpv's pixels, so it must come after the copy.
    mpv_free_node_contents(&result);
    // A failed copy leaves the time alone, so the same moment can be tried again.
    if (!image.isNull()) {
        lastCopyTimeSeconds_ = itemTimeSeconds;
        hasCopied_ = true;
    }
    return image;
}

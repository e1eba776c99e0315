/*
 * Turns a display mode into its text and back; rawValue is the one table for both directions, so
 * changing a label also changes which text is accepted.
 */
#include "portraitdisplaymode.h"

using namespace Qt::StringLiterals;

QString rawValue(PortraitDisplayMode mode)
{
    switch (mode) {
    case PortraitDisplayMode::normal:
        return u"Normal"_s;
    case PortraitDisplayMode::fill:
        return u"Portrait Fill"_s;
    case PortraitDisplayMode::rotate:
        return u"Portrait Rotate 90°"_s;
    case PortraitDisplayMode::manual:
        return u"Manual Reframe"_s;
    case PortraitDisplayMode::smart:
        return u"Smart Reframe"_s;
    }
    // The switch has no default, so a compiler can warn about a mode without a text.
    Q_UNREACHABLE();
    return {};
}

std::optional<PortraitDisplayMode> portraitDisplayModeFromRawValue(QStringView text)
{
    for (PortraitDisplayMode mode : allPortraitDisplayModes) {
        if (text == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

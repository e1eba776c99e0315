#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace PresentationTypes {
Q_NAMESPACE
QML_NAMED_ELEMENT(PresentationTypes)

// How the picture is laid out in the player area. Every mode but `normal` shows the picture in a
// centred portrait column of aspect 9:16.
enum class PortraitDisplayMode {
    normal, // the picture fills the whole view at aspect fill
    fill,   // the picture fills the column at aspect fill, zoomed by 13 %
    rotate, // the picture is turned a quarter turn clockwise to fill the column
    manual, // the picture keeps its aspect at the column's height, zoomed by 13 %, panned by dragging
    smart,  // as manual, panned by following the largest face
};
Q_ENUM_NS(PortraitDisplayMode)

} // namespace PresentationTypes

using PresentationTypes::PortraitDisplayMode;

// Every mode, in menu order.
inline constexpr std::array allPortraitDisplayModes{PortraitDisplayMode::normal, PortraitDisplayMode::fill,
                                                    PortraitDisplayMode::rotate, PortraitDisplayMode::manual,
                                                    PortraitDisplayMode::smart};

// The mode's text value, which is also its label in the display-mode menu.
QString rawValue(PortraitDisplayMode mode);

// The mode whose text value is exactly `text`; none for any other text.
std::optional<PortraitDisplayMode> portraitDisplayModeFromRawValue(QStringView text);

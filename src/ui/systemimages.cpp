#include "systemimages.h"

#include <QDir>
#include <QIcon>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace {

const QString fallbackTheme = QStringLiteral("Adwaita");

// Symbol name → freedesktop name. Symbolic icons follow the text colour that the controls tint them with.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 28> iconTable{{
    {u"backward.fill", u"media-seek-backward-symbolic"},
    {u"forward.fill", u"media-seek-forward-symbolic"},
    {u"play.fill", u"media-playback-start-symbolic"},
    {u"pause.fill", u"media-playback-pause-symbolic"},
    {u"stop.fill", u"media-playback-stop-symbolic"},
    {u"list.bullet", u"view-list-bullet-symbolic"},
    {u"speaker.wave.2.fill", u"audio-volume-high-symbolic"},
    {u"speaker.slash.fill", u"audio-volume-muted-symbolic"},
    {u"record.circle", u"media-record-symbolic"},
    {u"record.circle.fill", u"media-record-symbolic"},
    {u"arrow.up.left.and.arrow.down.right", u"view-fullscreen-symbolic"},
    {u"checkmark.circle.fill", u"object-select-symbolic"},
    {u"rectangle", u"video-display-symbolic"},
    {u"rectangle.portrait", u"orientation-portrait-right-symbolic"},
    {u"rectangle.portrait.fill", u"zoom-fit-best-symbolic"},
    {u"rotate.right", u"object-rotate-right-symbolic"},
    {u"hand.draw", u"input-touchpad-symbolic"},
    {u"viewfinder", u"find-location-symbolic"},
    {u"play.rectangle", u"video-x-generic-symbolic"},
    {u"tv.fill", u"video-display-symbolic"},
    {u"globe", u"network-workgroup-symbolic"},
    {u"exclamationmark.triangle", u"dialog-warning-symbolic"},
    {u"tv", u"video-display-symbolic"},
    {u"chevron.right", u"pan-end-symbolic"},
    {u"chevron.down", u"pan-down-symbolic"},
    {u"xmark.circle.fill", u"edit-clear-symbolic"},
    {u"square.grid.2x2", u"view-grid-symbolic"},
    {u"checkmark", u"object-select-symbolic"},
}};

} // namespace

QString freedesktopIconName(QStringView systemImageName)
{
    for (const auto &[symbol, freedesktop] : iconTable) {
        if (QStringView(symbol.data(), qsizetype(symbol.size())) == systemImageName)
            return QString::fromUtf16(freedesktop.data(), qsizetype(freedesktop.size()));
    }
    return {};
}

void installIconThemeFallback()
{
    // Platforms without a desktop theme (offscreen, minimal) search only the resources.
    QStringList searchPaths = QIcon::themeSearchPaths();
    for (const QString &folder : QStandardPaths::locateAll(
             QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
        if (!searchPaths.contains(folder) && !searchPaths.contains(QDir::cleanPath(folder)))
            searchPaths.append(QDir::cleanPath(folder));
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setFallbackThemeName(fallbackTheme);
    // Without a desktop session Qt names a theme ("hicolor") that holds none of these icons.
    const QString current = QIcon::themeName();
    const bool currentExists =
        !current.isEmpty() && current != u"hicolor" &&
        !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                QStringLiteral("icons/") + current + QStringLiteral("/index.theme"))
             .isEmpty();
    if (!currentExists)
        QIcon::setThemeName(fallbackTheme);
}

QString SystemImages::iconName(const QString &systemImageName) const
{
    return freedesktopIconName(systemImageName);
}

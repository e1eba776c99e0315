#include "systemimages.h"

#include <QDir>
#include <QIcon>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace {

const QString fallbackTheme = QStringLiteral("Adwaita");

// Symbol name → freedesktop name, chosen for what a desktop user reads in them: the original size
// for the normal display mode, a face in a frame for the face-following one, a flag for countries
// (the themes have no globe), a video camera for the HD recording. Symbolic icons follow the text
// colour that the controls tint them with; "xmark.circle.fill" is the cross alone, which the clear
// button draws on its own filled circle.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 30> iconTable{{
    {u"backward.fill", u"media-seek-backward-symbolic"},
    {u"forward.fill", u"media-seek-forward-symbolic"},
    {u"play.fill", u"media-playback-start-symbolic"},
    {u"pause.fill", u"media-playback-pause-symbolic"},
    {u"stop.fill", u"media-playback-stop-symbolic"},
    {u"list.bullet", u"view-list-bullet-symbolic"},
    {u"speaker.wave.2.fill", u"audio-volume-high-symbolic"},
    {u"speaker.slash.fill", u"audio-volume-muted-symbolic"},
    {u"record.circle", u"media-record-symbolic"},
    {u"record.circle.fill", u"camera-video-symbolic"},
    {u"arrow.up.left.and.arrow.down.right", u"view-fullscreen-symbolic"},
    {u"checkmark.circle.fill", u"selection-mode-symbolic"},
    {u"rectangle", u"zoom-original-symbolic"},
    {u"rectangle.portrait", u"zoom-original-symbolic"},
    {u"rectangle.portrait.fill", u"zoom-fit-best-symbolic"},
    {u"rotate.right", u"object-rotate-right-symbolic"},
    {u"hand.draw", u"input-touchpad-symbolic"},
    {u"viewfinder", u"auth-face-symbolic"},
    {u"play.rectangle", u"video-x-generic-symbolic"},
    {u"tv.fill", u"tv-symbolic"},
    {u"globe", u"preferences-desktop-locale-symbolic"},
    {u"exclamationmark.triangle", u"dialog-warning-symbolic"},
    {u"tv", u"tv-symbolic"},
    {u"chevron.right", u"pan-end-symbolic"},
    {u"chevron.down", u"pan-down-symbolic"},
    {u"xmark.circle.fill", u"window-close-symbolic"},
    {u"square.grid.2x2", u"view-grid-symbolic"},
    {u"checkmark", u"object-select-symbolic"},
    {u"star.fill", u"starred-symbolic"},
    {u"star", u"non-starred-symbolic"},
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

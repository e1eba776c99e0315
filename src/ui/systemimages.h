#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

// The images of the interface are named by their symbol names ("play.fill", "record.circle", ...);
// on the desktop each is drawn from the freedesktop icon theme. This is the one table between the
// two. The Adwaita theme is installed with the player and set as the fallback theme, so every name
// of the table resolves on a machine without any other theme.

// The freedesktop icon name for a symbol name; empty for a name the table does not hold.
QString freedesktopIconName(QStringView systemImageName);

// Sets Adwaita as the theme to fall back on, and as the theme itself when the desktop names none
// that exists. Call once after the application object is created.
void installIconThemeFallback();

// The table for QML: SystemImages.iconName("stop.fill").
class SystemImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString iconName(const QString &systemImageName) const;
};

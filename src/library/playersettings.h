#pragma once

#include "libraryrecords.h"
#include "statefile.h"

#include <QObject>
#include <QRect>
#include <QtQml/qqmlregistration.h>

// The player's settings (settings.json in the settings folder): volume and mute, whether the
// sidebar is shown, the window's geometry and the folder the file chooser showed last. Each change
// is written within about a second (StateFile). Main thread only.
class PlayerSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player's library makes the settings")
    Q_PROPERTY(bool isSidebarShown READ isSidebarShown WRITE setSidebarShown NOTIFY changed)

public:
    static constexpr int version = 1;

    explicit PlayerSettings(QObject *parent = nullptr);

    const SettingsRecord &record() const { return store_.data(); }
    double volume() const { return record().volume; }
    bool isMuted() const { return record().isMuted; }
    bool isSidebarShown() const { return record().isSidebarShown; }
    std::optional<QRect> windowGeometry() const { return record().windowGeometry; }
    QString fileChooserFolder() const { return record().fileChooserFolder; }

    void setVolume(double volume, bool isMuted);
    void setSidebarShown(bool shown);
    void setWindowGeometry(const QRect &geometry);
    void setFileChooserFolder(const QString &folder);

    StateFile &file() { return store_.file(); }

signals:
    void changed();

private:
    template <typename Value> void change(Value SettingsRecord::*field, Value value);

    JsonStore<SettingsRecord> store_;
};

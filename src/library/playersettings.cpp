/*
 * Passes each setter through change(), which hands the new value to the store and emits changed(),
 * the signal the store's own callback also emits.
 */
#include "playersettings.h"

using namespace Qt::StringLiterals;

PlayerSettings::PlayerSettings(QObject *parent)
    : QObject(parent)
    , store_(StateFolders::Kind::settings, u"settings.json"_s, version, [this] { emit changed(); })
{
}

template <typename Value> void PlayerSettings::change(Value SettingsRecord::*field, Value value)
{
    // An equal value stops here, so setting the same thing again causes neither a write nor a
    // signal.
    if (store_.data().*field == value)
        return;
    store_.change([field, value](SettingsRecord &record) { record.*field = value; });
    emit changed();
}

void PlayerSettings::setVolume(double volume, bool isMuted)
{
    // A volume of 1.4 is stored as 1.0.
    change(&SettingsRecord::volume, std::clamp(volume, 0.0, 1.0));
    change(&SettingsRecord::isMuted, isMuted);
}

void PlayerSettings::setSidebarShown(bool shown)
{
    change(&SettingsRecord::isSidebarShown, shown);
}

void PlayerSettings::setWindowGeometry(const QRect &geometry)
{
    // An empty rectangle is ignored and the last usable geometry stays.
    if (geometry.width() > 0 && geometry.height() > 0)
        change(&SettingsRecord::windowGeometry, std::optional<QRect>(geometry));
}

void PlayerSettings::setFileChooserFolder(const QString &folder)
{
    change(&SettingsRecord::fileChooserFolder, folder);
}

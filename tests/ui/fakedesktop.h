#pragma once

#include "desktopservices.h"

#include <QList>
#include <QUrl>

// The desktop's places as a test sees them: what was opened and revealed.
class FakeDesktop final : public DesktopServices {
public:
    int settingsOpened = 0;
    QList<QUrl> revealed;
    void openScreenRecordingSettings() override { ++settingsOpened; }
    void revealFile(const QUrl &file) override { revealed.append(file); }
};

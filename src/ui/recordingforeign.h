#pragma once

#include "playerrecordingcontroller.h"

#include <QtQml/qqmlregistration.h>

// The recorder as a type the window's QML declares (the application shell makes the one of the run).
struct PlayerRecordingControllerForeign {
    Q_GADGET
    QML_FOREIGN(PlayerRecordingController)
    QML_NAMED_ELEMENT(PlayerRecordingController)
    QML_UNCREATABLE("The application shell makes the recorder of the run")
};

#pragma once

#include "guidepanelmodel.h"
#include "programmeguide.h"

#include <QtQml/qqmlregistration.h>

// The programme guide's objects as the views know them: made in C++ only, handed to the views by
// the network panel.
struct ProgrammeGuideForeign {
    Q_GADGET
    QML_FOREIGN(ProgrammeGuide)
    QML_NAMED_ELEMENT(ProgrammeGuide)
    QML_UNCREATABLE("The programme guide belongs to the network panel")
};

struct GuidePanelModelForeign {
    Q_GADGET
    QML_FOREIGN(GuidePanelModel)
    QML_NAMED_ELEMENT(GuidePanelModel)
    QML_UNCREATABLE("The guide panel belongs to the programme guide")
};

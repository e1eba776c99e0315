#pragma once

#include "contentviewmodel.h"
#include "menulistmodel.h"
#include "playerrecordingtypes.h"
#include "portraitdisplaymode.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PlayerModel;
class PlayerRecordingController;
class QWindow;

// One entry of the display-mode menu.
struct DisplayModeMenuItem {
    Q_GADGET
    QML_VALUE_TYPE(displayModeMenuItem)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(bool checked MEMBER checked CONSTANT)

public:
    QString title;
    // A freedesktop icon name: the mode's own image, or a check mark for the current mode.
    QString icon;
    bool checked = false;
    friend bool operator==(const DisplayModeMenuItem &, const DisplayModeMenuItem &) = default;
};

// The control bar's state and actions: the transport and mute images and tooltips, the two time
// labels, the seek slider's drag, the recording control, the display-mode menu and the sidebar and
// full-screen buttons. Images are freedesktop icon names (see systemimages.h).
//
// The sidebar flag and the display mode belong to the main window (`content`); the bar reads and
// writes them there. Main thread only; nothing here is owned.
class PlayerControlBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContentViewModel *content READ content WRITE setContent NOTIFY contentChanged)

    Q_PROPERTY(QString playPauseIcon READ playPauseIcon NOTIFY playbackChanged)
    Q_PROPERTY(QString playPauseHelp READ playPauseHelp NOTIFY playbackChanged)
    Q_PROPERTY(QString muteIcon READ muteIcon NOTIFY playbackChanged)
    Q_PROPERTY(double volume READ volume NOTIFY playbackChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY timesChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY timesChanged)
    Q_PROPERTY(bool seeking READ seeking NOTIFY seekChanged)
    Q_PROPERTY(double seekValue READ seekValue NOTIFY seekChanged)
    Q_PROPERTY(double seekSliderValue READ seekSliderValue NOTIFY seekChanged)
    Q_PROPERTY(double seekSliderMaximum READ seekSliderMaximum NOTIFY timesChanged)
    Q_PROPERTY(bool isSidebarShown READ isSidebarShown NOTIFY sidebarChanged)
    // "Enter full screen", or "Exit full screen" while the window is in full screen.
    Q_PROPERTY(QString fullScreenHelp READ fullScreenHelp NOTIFY fullScreenChanged)

    Q_PROPERTY(RecordingControl recordingControl READ recordingControl NOTIFY recordingChanged)
    // The same choice for the layout, one flag per control.
    Q_PROPERTY(bool showsRecordingMenu READ showsRecordingMenu NOTIFY recordingChanged)
    Q_PROPERTY(bool showsRecordingSpinner READ showsRecordingSpinner NOTIFY recordingChanged)
    Q_PROPERTY(bool showsRecordingStopButton READ showsRecordingStopButton NOTIFY recordingChanged)
    Q_PROPERTY(bool isRecordingControlEnabled READ isRecordingControlEnabled NOTIFY recordingChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY recordingChanged)

    // One entry per display mode, in menu order.
    Q_PROPERTY(QList<DisplayModeMenuItem> displayModeItems READ displayModeItems NOTIFY displayModeChanged)
    // The lines of the two menus of the bar; choosing one acts as the matching command below.
    Q_PROPERTY(MenuListModel *displayModeMenu READ displayModeMenu CONSTANT)
    Q_PROPERTY(MenuListModel *recordingMenu READ recordingMenu CONSTANT)
    Q_PROPERTY(QString displayModeIcon READ displayModeIcon NOTIFY displayModeChanged)
    Q_PROPERTY(bool isDisplayModeNormal READ isDisplayModeNormal NOTIFY displayModeChanged)

public:
    // What stands in the recording slot.
    enum class RecordingControl {
        qualityMenu, // idle: the menu of the two qualities
        spinner,     // preparing
        stopButton,  // recording or stopping
    };
    Q_ENUM(RecordingControl)

    static constexpr double sidebarToggleSeconds = 0.18;
    static constexpr double hideSidebarForModeSeconds = 0.16;
    // One notch of a mouse wheel over the seek slider skips this far (a touchpad's smaller steps
    // add up to notches). Beside the open sidebar in a narrow window the slider is only a few
    // dozen pixels wide, too short to aim a drag at; the wheel seeks at any width.
    static constexpr double wheelNotchSeconds = 5;
    static constexpr int wheelNotchAngle = 120;

    explicit PlayerControlBarModel(QObject *parent = nullptr);
    ~PlayerControlBarModel() override;

    ContentViewModel *content() const { return content_; }
    void setContent(ContentViewModel *content);

    QString playPauseIcon() const;
    QString playPauseHelp() const;
    QString muteIcon() const;
    double volume() const;
    QString elapsedText() const;
    QString remainingText() const;
    bool seeking() const { return seeking_; }
    double seekValue() const { return seekValue_; }
    // While dragging, the dragged position; otherwise the player's time.
    double seekSliderValue() const;
    // max(duration, 1), so the slider stays usable while the duration is unknown.
    double seekSliderMaximum() const;
    bool isSidebarShown() const;
    QString fullScreenHelp() const;

    RecordingControl recordingControl() const;
    bool showsRecordingMenu() const { return recordingControl() == RecordingControl::qualityMenu; }
    bool showsRecordingSpinner() const { return recordingControl() == RecordingControl::spinner; }
    bool showsRecordingStopButton() const { return recordingControl() == RecordingControl::stopButton; }
    bool isRecordingControlEnabled() const;
    bool isRecording() const;

    QList<DisplayModeMenuItem> displayModeItems() const;
    MenuListModel *displayModeMenu() { return &displayModeMenu_; }
    MenuListModel *recordingMenu() { return &recordingMenu_; }
    QString displayModeIcon() const;
    bool isDisplayModeNormal() const;

    // "MM:SS" of whole seconds (minutes unbounded); "00:00" for a value that is not finite.
    static QString time(double seconds);

    // --- Actions ---
    Q_INVOKABLE void skipBackward();
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void skipForward();
    Q_INVOKABLE void toggleSidebar();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void setVolume(double volume);
    // The seek slider: a moved value is kept in seekValue; the end of a drag seeks exactly there.
    Q_INVOKABLE void setSeekValue(double seconds);
    Q_INVOKABLE void setSeeking(bool seeking);
    // Forward (negative: back) from where the player is; the seek slider's arrow keys.
    Q_INVOKABLE void skip(double seconds);
    // The wheel turned over the seek slider by `angleDelta` (eighths of a degree, positive away from
    // the user): forward or back wheelNotchSeconds per whole notch.
    Q_INVOKABLE void seekByWheel(int angleDelta);
    // An item of the recording menu: stops a running recording, else starts one from idle. Either
    // happens once the event loop runs again, whatever became of this bar meanwhile.
    Q_INVOKABLE void chooseRecordingQuality(RecordingTypes::PlayerRecordingQuality quality);
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void selectDisplayMode(PresentationTypes::PortraitDisplayMode mode);
    // The display-mode menu's item at `index` (menu order).
    Q_INVOKABLE void selectDisplayModeAt(int index);
    Q_INVOKABLE void chooseNormalRecording();
    Q_INVOKABLE void chooseHDRecording();
    // Toggles full screen of `window` (the bar's window); nothing without one.
    Q_INVOKABLE void toggleFullScreen(QWindow *window);

signals:
    void contentChanged();
    void playbackChanged();
    void timesChanged();
    void seekChanged();
    void sidebarChanged();
    void fullScreenChanged();
    void recordingChanged();
    void displayModeChanged();

private:
    void followModel();
    void followRecorder();
    void fillDisplayModeMenu();
    PlayerModel *model() const;
    PlayerRecordingController *recorder() const;

    QPointer<ContentViewModel> content_;
    QList<QMetaObject::Connection> contentConnections_;
    QMetaObject::Connection recorderConnection_;
    QList<QMetaObject::Connection> modelConnections_;
    bool seeking_ = false;
    double seekValue_ = 0;
    int wheelAngle_ = 0; // turned but not yet a whole notch
    MenuListModel displayModeMenu_;
    MenuListModel recordingMenu_;
};

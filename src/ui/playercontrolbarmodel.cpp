/*
 * Turns the state of the content view, its player model and its recorder into the texts, icon
 * names and flags the control bar binds to, and sends the bar's commands back to them. setContent
 * connects to the view, then followRecorder and followModel connect to the objects the view hands
 * out at that time and run again when it reports others. The getters work out their values on
 * reading, with defaults while an object is absent, so the signals merely say what to read again.
 * The bar's own state is the seek drag, the wheel's remainder and the lines of its two menus.
 */
#include "playercontrolbarmodel.h"

#include "contentviewmodel.h"
#include "playermodel.h"
#include "playerrecordingcontroller.h"
#include "systemimages.h"

#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

QString icon(QStringView systemImageName)
{
    return freedesktopIconName(systemImageName);
}

// Plain character pointers keep the table a compile-time constant; the strings are made where they
// are used.
struct DisplayModeItem {
    PortraitDisplayMode mode;
    const char16_t *title;
    const char16_t *image;      // the item's own image
    const char16_t *labelImage; // the menu's label while this mode is current
};

// The order is a contract: the menu is filled in this order and selectDisplayModeAt uses the
// chosen row as an index here. A mode without an entry would have no check mark and an empty label
// icon.
constexpr DisplayModeItem displayModeTable[] = {
    {PortraitDisplayMode::normal, u"Normal", u"rectangle", u"rectangle.portrait"},
    {PortraitDisplayMode::fill, u"Portrait Fill", u"rectangle.portrait.fill", u"rectangle.portrait.fill"},
    {PortraitDisplayMode::rotate, u"Portrait Rotate 90°", u"rotate.right", u"rotate.right"},
    {PortraitDisplayMode::manual, u"Manual Reframe", u"hand.draw", u"hand.draw"},
    {PortraitDisplayMode::smart, u"Smart Reframe", u"viewfinder", u"viewfinder"},
};

} // namespace

PlayerControlBarModel::PlayerControlBarModel(QObject *parent)
    : QObject(parent)
{
    // The handler below tells the qualities apart by row alone, row 0 being normal, so the order
    // of these lines and that test must change together.
    recordingMenu_.setItems({
        {QStringLiteral("Normal Recording"), QStringLiteral("record.circle")},
        {QStringLiteral("HD Recording (1080p)"), QStringLiteral("record.circle.fill")},
    });
    connect(&recordingMenu_, &MenuListModel::triggered, this, [this](int row) {
        chooseRecordingQuality(row == 0 ? PlayerRecordingQuality::normal : PlayerRecordingQuality::hd);
    });
    // Fills the menu before a content is set; the normal mode is checked then.
    fillDisplayModeMenu();
    // The bar listens to its own signal, so a new mode and a new content both refill the menu by
    // the same path.
    connect(this, &PlayerControlBarModel::displayModeChanged, this,
            &PlayerControlBarModel::fillDisplayModeMenu);
    connect(&displayModeMenu_, &MenuListModel::triggered, this, &PlayerControlBarModel::selectDisplayModeAt);
}

// Rebuilds all the lines, since moving the check mark changes two of them. The symbols are stored
// under their table names here, while displayModeItems converts them to freedesktop names.
void PlayerControlBarModel::fillDisplayModeMenu()
{
    const PortraitDisplayMode current = content_ ? content_->portraitMode() : PortraitDisplayMode::normal;
    std::vector<MenuListItem> items;
    for (const DisplayModeItem &item : displayModeTable) {
        const bool checked = item.mode == current;
        items.push_back({QString::fromUtf16(item.title),
                         checked ? QStringLiteral("checkmark.circle.fill") : QString::fromUtf16(item.image),
                         false, checked});
    }
    displayModeMenu_.setItems(std::move(items));
}

PlayerControlBarModel::~PlayerControlBarModel() = default;

void PlayerControlBarModel::setContent(ContentViewModel *content)
{
    if (content == content_)
        return;
    // The connections are kept one by one so that exactly these are cut; an earlier content would
    // otherwise go on triggering the bar's signals.
    for (const auto &connection : contentConnections_)
        disconnect(connection);
    contentConnections_.clear();
    content_ = content;
    if (content) {
        contentConnections_ = {
            connect(content, &ContentViewModel::showSidebarChanged, this,
                    &PlayerControlBarModel::sidebarChanged),
            connect(content, &ContentViewModel::portraitModeChanged, this,
                    &PlayerControlBarModel::displayModeChanged),
            connect(content, &ContentViewModel::isFullScreenChanged, this,
                    &PlayerControlBarModel::fullScreenChanged),
            connect(content, &ContentViewModel::recorderChanged, this,
                    &PlayerControlBarModel::followRecorder),
            connect(content, &ContentViewModel::modelChanged, this, &PlayerControlBarModel::followModel),
        };
    }
    // Both run without a content too: they then only drop their old connections and announce the
    // defaults.
    followRecorder();
    followModel();
    emit contentChanged();
    emit sidebarChanged();
    emit fullScreenChanged();
    emit recordingChanged();
    emit displayModeChanged();
}

void PlayerControlBarModel::followRecorder()
{
    // The window's QML may hand the view its recorder after the bar its view.
    disconnect(recorderConnection_);
    if (PlayerRecordingController *controller = recorder())
        recorderConnection_ = connect(controller, &PlayerRecordingController::stateChanged, this,
                                      &PlayerControlBarModel::recordingChanged);
    emit recordingChanged();
}

void PlayerControlBarModel::followModel()
{
    // The view may have switched to another player model, whose predecessor must no longer drive
    // the bar.
    for (const auto &connection : modelConnections_)
        disconnect(connection);
    modelConnections_.clear();
    if (PlayerModel *player = model()) {
        modelConnections_ = {
            connect(player, &PlayerModel::isPlayingChanged, this, &PlayerControlBarModel::playbackChanged),
            connect(player, &PlayerModel::isMutedChanged, this, &PlayerControlBarModel::playbackChanged),
            connect(player, &PlayerModel::volumeChanged, this, &PlayerControlBarModel::playbackChanged),
            connect(player, &PlayerModel::currentTimeChanged, this,
                    [this] {
                        emit timesChanged();
                        // During a drag the slider shows the dragged position, so the player's
                        // ticks change nothing for it; the time labels keep running.
                        if (!seeking_)
                            emit seekChanged();
                    }),
            connect(player, &PlayerModel::durationChanged, this, &PlayerControlBarModel::timesChanged),
        };
    }
    emit playbackChanged();
    emit timesChanged();
    emit seekChanged();
}

PlayerModel *PlayerControlBarModel::model() const
{
    // The guarded pointer is null once the view is destroyed, so callers test the result each
    // time.
    return content_ ? content_->model() : nullptr;
}

PlayerRecordingController *PlayerControlBarModel::recorder() const
{
    return content_ ? content_->recorder() : nullptr;
}

QString PlayerControlBarModel::playPauseIcon() const
{
    return icon(model() && model()->isPlaying() ? u"pause.fill" : u"play.fill");
}

QString PlayerControlBarModel::playPauseHelp() const
{
    return model() && model()->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
}

QString PlayerControlBarModel::muteIcon() const
{
    return icon(model() && model()->isMuted() ? u"speaker.slash.fill" : u"speaker.wave.2.fill");
}

double PlayerControlBarModel::volume() const
{
    return model() ? model()->volume() : 1.0;
}

QString PlayerControlBarModel::elapsedText() const
{
    return time(model() ? model()->currentTime() : 0);
}

QString PlayerControlBarModel::remainingText() const
{
    // Clamped at zero for a position past the duration or a duration still at 0: at 12 s of 0 the
    // label shows zero, not a negative time. With 65 s left it reads 01:05 behind the minus sign.
    const double remaining = model() ? std::max(model()->duration() - model()->currentTime(), 0.0) : 0;
    return QStringLiteral("\u2212") + time(remaining);
}

double PlayerControlBarModel::seekSliderValue() const
{
    // The kept value wins until setSeeking(false), so the knob does not jump back to the player's
    // time under the pointer.
    if (seeking_)
        return seekValue_;
    return model() ? model()->currentTime() : 0;
}

double PlayerControlBarModel::seekSliderMaximum() const
{
    return std::max(model() ? model()->duration() : 0, 1.0);
}

bool PlayerControlBarModel::isSidebarShown() const
{
    return content_ && content_->showSidebar();
}

QString PlayerControlBarModel::fullScreenHelp() const
{
    return content_ && content_->isFullScreen() ? QStringLiteral("Exit full screen")
                                                : QStringLiteral("Enter full screen");
}

PlayerControlBarModel::RecordingControl PlayerControlBarModel::recordingControl() const
{
    const PlayerRecordingController *controller = recorder();
    // Tested first, so a recorder that reports recording gets the stop button whatever its state
    // says.
    if (controller && controller->isRecording())
        return RecordingControl::stopButton;
    if (controller && controller->state() == PlayerRecordingState::preparing)
        return RecordingControl::spinner;
    return RecordingControl::qualityMenu;
}

bool PlayerControlBarModel::isRecordingControlEnabled() const
{
    // A missing recorder counts as idle: the control looks enabled, and choosing a quality then
    // does nothing.
    const PlayerRecordingState state = recorder() ? recorder()->state() : PlayerRecordingState::idle;
    return state != PlayerRecordingState::preparing && state != PlayerRecordingState::stopping;
}

bool PlayerControlBarModel::isRecording() const
{
    return recorder() && recorder()->isRecording();
}

// The same entries as fillDisplayModeMenu makes, as values with converted icon names; both must
// mark the current mode alike.
QList<DisplayModeMenuItem> PlayerControlBarModel::displayModeItems() const
{
    const PortraitDisplayMode current = content_ ? content_->portraitMode() : PortraitDisplayMode::normal;
    QList<DisplayModeMenuItem> items;
    for (const DisplayModeItem &item : displayModeTable) {
        const bool checked = item.mode == current;
        items.append(DisplayModeMenuItem{
            QString::fromUtf16(item.title),
            icon(checked ? u"checkmark.circle.fill" : QStringView(item.image)),
            checked,
        });
    }
    return items;
}

QString PlayerControlBarModel::displayModeIcon() const
{
    const PortraitDisplayMode current = content_ ? content_->portraitMode() : PortraitDisplayMode::normal;
    for (const DisplayModeItem &item : displayModeTable) {
        // Uses the label's image, which differs from the item's own for the normal mode.
        if (item.mode == current)
            return icon(item.labelImage);
    }
    return {};
}

bool PlayerControlBarModel::isDisplayModeNormal() const
{
    return !content_ || content_->portraitMode() == PortraitDisplayMode::normal;
}

QString PlayerControlBarModel::time(double seconds)
{
    // Infinity and NaN have no whole number of seconds, so they must be caught before the cast.
    if (!std::isfinite(seconds))
        return QStringLiteral("00:00");
    // Rounds down, so 59.9 s still reads 00:59. For 3725 s there are 62 minutes and 5 seconds left
    // over, giving 62:05, as hours are not split off.
    const auto whole = static_cast<long long>(std::floor(seconds));
    const long long minutes = whole / 60;
    const long long rest = whole - 60 * minutes;
    return QString::asprintf("%02lld:%02lld", minutes, rest);
}

// --- Actions ---

void PlayerControlBarModel::skipBackward()
{
    if (model())
        model()->skip(-10);
}

void PlayerControlBarModel::togglePlayback()
{
    if (model())
        model()->togglePlayback();
}

void PlayerControlBarModel::stop()
{
    if (model())
        model()->stop();
}

void PlayerControlBarModel::skipForward()
{
    if (model())
        model()->skip(10);
}

void PlayerControlBarModel::toggleSidebar()
{
    // The new value comes from the view's present flag, so a sidebar shown or hidden elsewhere is
    // toggled correctly.
    if (content_)
        content_->setShowSidebarAnimated(!content_->showSidebar(), sidebarToggleSeconds);
}

void PlayerControlBarModel::toggleMute()
{
    if (model())
        model()->toggleMute();
}

void PlayerControlBarModel::setVolume(double volume)
{
    // A slider that reports back the volume it has just read causes no write to the player model.
    if (model() && volume != model()->volume())
        model()->setVolume(volume);
}

// Moves only the bar's value; the player stays where it is until setSeeking(false).
void PlayerControlBarModel::setSeekValue(double seconds)
{
    if (seconds == seekValue_)
        return;
    seekValue_ = seconds;
    emit seekChanged();
}

void PlayerControlBarModel::setSeeking(bool seeking)
{
    if (seeking != seeking_) {
        seeking_ = seeking;
        emit seekChanged();
    }
    // The end of a drag: an exact seek of the player itself; the model's time follows its tick.
    if (!seeking && model())
        model()->player()->seek(MediaTime::fromSeconds(seekValue_));
}

void PlayerControlBarModel::skip(double seconds)
{
    if (model())
        model()->skip(seconds);
}

void PlayerControlBarModel::seekByWheel(int angleDelta)
{
    // Small turns add up: three of 50 make 150, which is one notch with 30 left for the next.
    // Division rounds towards zero, so -150 gives one notch back and keeps -30.
    wheelAngle_ += angleDelta;
    const int notches = wheelAngle_ / wheelNotchAngle;
    wheelAngle_ -= notches * wheelNotchAngle;
    // A whole notch skips 5 s. Without a player model it is used up all the same and not saved for
    // later.
    if (notches != 0 && model())
        model()->skip(notches * wheelNotchSeconds);
}

// The start runs from the event loop, in the recorder's hands: it opens the modal save dialog, and
// this bar (the floating one of full screen) and the menu the choice came from may be gone by the
// time the dialog closes.
void PlayerControlBarModel::chooseRecordingQuality(PlayerRecordingQuality quality)
{
    PlayerRecordingController *controller = recorder();
    if (!controller)
        return;
    // The recorder is the context object, so Qt drops the queued call if the recorder is destroyed
    // first. The function captures the recorder and the quality but not this bar.
    QMetaObject::invokeMethod(
        controller,
        [controller, quality] {
            // The state is read when the call runs, not when the item was chosen. While the
            // recorder is preparing or stopping, neither branch applies and the choice has no
            // effect.
            if (controller->isRecording())
                controller->stopRecording();
            else if (controller->state() == PlayerRecordingState::idle)
                controller->startRecording(quality);
        },
        Qt::QueuedConnection);
}

void PlayerControlBarModel::chooseNormalRecording()
{
    chooseRecordingQuality(PlayerRecordingQuality::normal);
}

void PlayerControlBarModel::chooseHDRecording()
{
    chooseRecordingQuality(PlayerRecordingQuality::hd);
}

void PlayerControlBarModel::stopRecording()
{
    // Called directly, unlike the menu's choice, and without a check of the recorder's state.
    if (recorder())
        recorder()->stopRecording();
}

void PlayerControlBarModel::selectDisplayMode(PortraitDisplayMode mode)
{
    if (!content_)
        return;
    content_->setPortraitMode(mode);
    // The other modes hide the sidebar; going back to normal leaves it as it is and does not bring
    // it back.
    if (mode != PortraitDisplayMode::normal)
        content_->setShowSidebarAnimated(false, hideSidebarForModeSeconds);
}

void PlayerControlBarModel::selectDisplayModeAt(int index)
{
    // The row comes from outside, so it is checked against the table before it is used as an
    // index.
    if (index >= 0 && index < int(std::size(displayModeTable)))
        selectDisplayMode(displayModeTable[index].mode);
}

void PlayerControlBarModel::toggleFullScreen(QWindow *window)
{
    if (!window)
        return;
    // The states are flags that can be combined, so a window both maximised and in full screen is
    // recognised as well. showNormal then clears both states.
    if (window->windowStates() & Qt::WindowFullScreen)
        window->showNormal();
    else
        window->showFullScreen();
}

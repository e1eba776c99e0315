import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrin.Playback
import Tavrin.Presentation
import Tavrin.Ui

// The player area: black, the picture (the native display view, or the web player for video-service
// content), the empty state that opens media, and the buffering indicator of live streams. The display
// view paints its own black; nothing is drawn behind it, so that mpv can draw the picture straight into
// the window.
Item {
    id: surface

    required property PlayerModel model
    // Where the picture's clicks are announced.
    property PlayerNotifications notifications
    property bool isFullScreen: false
    property int portraitMode

    PlayerSurfaceModel {
        id: surfaceModel
        model: surface.model
    }

    PlayerLayerView {
        id: layerView
        anchors.fill: parent
        visible: !surfaceModel.showsWebPlayer
        player: surfaceModel.videoSource
        notifications: surface.notifications
        fillScreen: surface.isFullScreen
        portraitMode: surface.portraitMode
    }

    Rectangle {
        anchors.fill: parent
        visible: surfaceModel.showsWebPlayer
        color: "black"
    }

    // The web player exists only while the model holds video-service content; leaving that content
    // dismantles it, which ends the page and its playback.
    Loader {
        id: webPlayerLoader
        anchors.fill: parent
        active: surfaceModel.showsWebPlayer
        sourceComponent: YouTubePlayerView {
            objectName: "webPlayer"
            videoID: surface.model.youtubeVideoID
            playlistID: surface.model.youtubePlaylistID
            notifications: surface.notifications
        }
    }

    // The empty state: the whole rectangle, its 28-point margin included, opens the file chooser.
    AbstractButton {
        id: emptyState
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: surfaceModel.showsEmptyState
        padding: 28
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        onClicked: surfaceModel.openMedia()

        contentItem: ColumnLayout {
            spacing: 12
            IconImage {
                Layout.alignment: Qt.AlignHCenter
                name: SystemImages.iconName("play.rectangle")
                color: Qt.rgba(1, 1, 1, 0.38)
                Layout.preferredWidth: 52
                Layout.preferredHeight: 52
                sourceSize: Qt.size(104, 104)
            }
            StaticText {
                Layout.alignment: Qt.AlignHCenter
                text: "Click to open media"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.72)
            }
            StaticText {
                Layout.alignment: Qt.AlignHCenter
                text: "or drop a video or audio file here"
                font.pixelSize: 10
                color: Qt.rgba(1, 1, 1, 0.45)
            }
        }
        background: Item {}

        ToolTip.visible: hovered
        ToolTip.delay: 700
        ToolTip.text: "Open Media"

        Accessible.role: Accessible.Button
        Accessible.name: "Open Media"
        Accessible.onPressAction: clicked()
    }

    // Live streams that stall show this over the picture; clicks go through to the picture.
    Item {
        anchors.fill: parent
        visible: surfaceModel.showsBufferingIndicator
        enabled: false

        ColumnLayout {
            id: bufferingStack
            anchors.centerIn: parent
            spacing: 10
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: parent.visible
                palette.dark: "white"
                implicitWidth: 32
                implicitHeight: 32
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: surfaceModel.bufferingText
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.85)
                // The software scene graph draws no shader effects: the text's own shadow instead.
                style: GraphicsInfo.api === GraphicsInfo.Software ? Text.Raised : Text.Normal
                styleColor: Qt.rgba(0, 0, 0, 0.9)
            }
        }
        // Loaded with the first stall: the effects module takes a while to load, and nothing of it
        // shows before the first picture.
        Loader {
            anchors.fill: bufferingStack
            active: parent.visible && GraphicsInfo.api !== GraphicsInfo.Software
            source: "BufferingShadow.qml"
            onLoaded: item.source = bufferingStack
        }

        Accessible.role: Accessible.Indicator
        Accessible.name: surfaceModel.bufferingText
    }

    // The channel number being typed ("Channel 12"), until it plays or Escape ends it.
    Rectangle {
        id: channelNumberBadge
        readonly property string text: surface.model ? surface.model.zapper.numberEntryText : ""
        visible: text.length > 0
        enabled: false
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: channelNumberLabel.implicitWidth + 24
        height: channelNumberLabel.implicitHeight + 12
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.65)
        Text {
            id: channelNumberLabel
            anchors.centerIn: parent
            text: channelNumberBadge.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: "white"
        }
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

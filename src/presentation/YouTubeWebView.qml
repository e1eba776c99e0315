import QtQuick
import QtWebEngine

// The web view of the embedded web player (made by YouTubeHostingView, which gives it its profile):
// black until the page draws; media may start without a user gesture; loading a page does not take
// the keyboard focus; no plugins, no windows opened by script, no local files.
WebEngineView {
    backgroundColor: "black"
    settings.playbackRequiresUserGesture: false
    settings.focusOnNavigationEnabled: false
    settings.showScrollBars: false
    settings.pluginsEnabled: false
    settings.javascriptCanOpenWindows: false
    settings.localContentCanAccessFileUrls: false
}

/*
 * Builds the HTML page of the embedded player as one string. youtubePlayerPage joins a head that
 * stops in the middle of a script assignment, the two identifiers as script literals, and a fixed
 * tail that finishes the script. The identifiers pass through javascriptString, which escapes them
 * or turns them into null. In the browser, the IFrame API calls onYouTubeIframeAPIReady once it
 * has loaded, and that function creates the player.
 */
#include "youtubeplayerpage.h"

#include "playerpagesettings.h"

using namespace Qt::StringLiterals;

namespace {

// Everything up to the video identifier. The origin is a build setting (checked when the project is
// configured to be a plain scheme, host and port), written as a single-quoted script string.
QString pageHead(const PlayerPageSettings &settings)
{
    // The text ends after "var videoID = ", so whatever is appended next must be a complete script
    // expression. The script address sits in an HTML attribute and is therefore HTML-escaped.
    return uR"(<!DOCTYPE html>
<html>
<head>
<meta name="referrer" content="strict-origin-when-cross-origin">
<meta name="viewport" content="width=device-width,initial-scale=1">
<style>
html,body,#player{margin:0;width:100%;height:100%;overflow:hidden;background:#000}
iframe{width:100%;height:100%;border:0}
</style>
</head>
<body>
<div id="player"></div>
<script src=")"_s +
           settings.iframeAPIScriptURL.toHtmlEscaped() + uR"("></script>
<script>
var player;
function onYouTubeIframeAPIReady() {
    var vars = {autoplay: 1, controls: 1, playsinline: 1, rel: 0, enablejsapi: 1, origin: ')"_s +
           settings.playerPageOrigin + uR"('};
    var videoID = )"_s;
}

// Starts with the semicolon that ends the playlistID assignment. A null or empty identifier is
// false in the script, so its option is left out. In the functions, tavrinSkip stops at 0 when
// going back past the start, and tavrinSetVolume unmutes and maps 0.5 to 50, keeping the result
// within 0 to 100.
const QString pageTail = uR"(;
    if (playlistID) {
        vars.listType = 'playlist';
        vars.list = playlistID;
    }
    var options = {
        width: '100%',
        height: '100%',
        playerVars: vars,
        events: {onReady: function (e) { e.target.playVideo(); }}
    };
    if (videoID) {
        options.videoId = videoID;
    }
    player = new YT.Player('player', options);
}
function tavrinToggle() {
    if (!player || !player.getPlayerState) {
        return;
    }
    if (player.getPlayerState() === YT.PlayerState.PLAYING) {
        player.pauseVideo();
    } else {
        player.playVideo();
    }
}
function tavrinSkip(seconds) {
    if (!player || !player.getCurrentTime) {
        return;
    }
    player.seekTo(Math.max(0, player.getCurrentTime() + seconds), true);
}
function tavrinSetVolume(value) {
    if (!player) {
        return;
    }
    player.unMute();
    player.setVolume(Math.min(100, Math.max(0, Math.round(value * 100))));
}
function tavrinSetMuted(muted) {
    if (!player) {
        return;
    }
    if (muted === true) {
        player.mute();
    } else {
        player.unMute();
    }
}
</script>
</body>
</html>
)"_s;

QLatin1String hexDigits{"0123456789abcdef"};

void appendUnicodeEscape(QString &out, char16_t unit)
{
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QChar(hexDigits[(unit >> shift) & 0xf]);
}

} // namespace

PlayerPageSettings PlayerPageSettings::configured()
{
    // The leading :: is needed because the members have the same names and would hide the global
    // values.
    return {QString(::playerPageOrigin), QString(::iframeAPIScriptURL)};
}

QString javascriptString(const std::optional<QString> &value)
{
    if (!value)
        return QStringLiteral("null");
    QString out;
    // Room for the text and its two quotes; escapes can make the string grow beyond that.
    out.reserve(value->size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < value->size(); ++i) {
        const char16_t unit = value->at(i).unicode();
        if (QChar::isHighSurrogate(unit)) {
            // A high surrogate counts only with a low one right after it. At the end of the text,
            // or before anything else, the whole value becomes null.
            if (i + 1 == value->size() || !QChar::isLowSurrogate(value->at(i + 1).unicode()))
                return QStringLiteral("null");
            out += QChar(unit);
            // The increment consumes the low half, so the next round starts after the pair and
            // never meets that half alone.
            out += value->at(++i);
            continue;
        }
        // Low halves of valid pairs were consumed above, so one that arrives here has no partner.
        if (QChar::isLowSurrogate(unit))
            return QStringLiteral("null");
        switch (unit) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'/':
            out += QLatin1String("\\/");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        // Written as escapes so that neither the HTML parser nor a script engine that treats
        // U+2028 and U+2029 as line ends sees them in the literal.
        case u'<':
        case u'>':
        case u'&':
        case u'\u2028':
        case u'\u2029':
            appendUnicodeEscape(out, unit);
            break;
        default:
            // Control characters without a short form, such as U+0001, may not stand raw in a JSON
            // string.
            if (unit < 0x20)
                appendUnicodeEscape(out, unit);
            else
                out += QChar(unit);
        }
    }
    out += u'"';
    return out;
}

QString youtubePlayerPage(const YouTubeContent &content, const PlayerPageSettings &settings)
{
    return pageHead(settings) + javascriptString(content.videoID) +
           QLatin1String(";\n    var playlistID = ") + javascriptString(content.playlistID) + pageTail;
}

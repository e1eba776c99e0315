#include "programinfo.h"

#include <dlib/revision.h>
#include <mpv/client.h>
#include <pulse/version.h>
#include <unicode/uversion.h>

extern "C" {
#include <libavutil/avutil.h>
}

#include <clocale>
#include <dlfcn.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Qt WebEngine's version and its Chromium's ("6.4.2 (Chromium 102.0.5005.177)"), read from its library,
// which the program loads only with its first web page (and here, when the page has not come yet).
QString webEngineVersion()
{
    static const QString version = [] {
        void *library = dlopen("libQt6WebEngineCore.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return u"(unavailable)"_s;
        using VersionFunction = const char *(*)();
        // qWebEngineVersion() and qWebEngineChromiumVersion(), by their C++ names.
        const auto engine = reinterpret_cast<VersionFunction>(dlsym(library, "_Z17qWebEngineVersionv"));
        const auto chromium =
            reinterpret_cast<VersionFunction>(dlsym(library, "_Z25qWebEngineChromiumVersionv"));
        if (!engine || !chromium)
            return u"(unavailable)"_s;
        return u"%1 (Chromium %2)"_s.arg(QString::fromLatin1(engine()), QString::fromLatin1(chromium()));
    }();
    return version;
}

// What the media engine says it is ("mpv 0.35.1"), less the name; asked of an engine that plays
// nothing and outputs nothing.
QString mpvVersion()
{
    static const QString version = [] {
        // The engine refuses to start unless numbers are read the C way.
        std::setlocale(LC_NUMERIC, "C");
        mpv_handle *handle = mpv_create();
        if (!handle)
            return u"(unavailable)"_s;
        constexpr std::pair<const char *, const char *> quiet[] = {
            {"config", "no"}, {"terminal", "no"}, {"vo", "null"}, {"ao", "null"}, {"video", "no"}};
        for (const auto &[option, value] : quiet)
            mpv_set_option_string(handle, option, value);
        QString text;
        if (mpv_initialize(handle) >= 0) {
            if (char *reported = mpv_get_property_string(handle, "mpv-version")) {
                text = QString::fromUtf8(reported);
                mpv_free(reported);
            }
        }
        mpv_terminate_destroy(handle);
        if (text.startsWith(u"mpv "_s))
            text = text.mid(4);
        if (text.isEmpty()) {
            const unsigned long api = mpv_client_api_version();
            text = u"(client API %1.%2)"_s.arg(api >> 16).arg(api & 0xffff);
        }
        return text;
    }();
    return version;
}

QString icuVersion()
{
    UVersionInfo info;
    u_getVersion(info);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(info, text);
    return QString::fromLatin1(text);
}

} // namespace

ProgramInfo::ProgramInfo(QObject *parent)
    : QObject(parent)
{
}

QString ProgramInfo::name()
{
    return u"TavrinMediaPlayer"_s;
}

QString ProgramInfo::version()
{
    return QStringLiteral(TAVRIN_VERSION);
}

QString ProgramInfo::summary()
{
    return u"A desktop media player for files, network streams and IPTV channel lists, with portrait "
           u"display modes and recording of what it shows."_s;
}

QList<LibraryVersion> ProgramInfo::libraries()
{
    return {
        {u"Qt"_s, QString::fromLatin1(qVersion())},
        {u"Qt WebEngine"_s, webEngineVersion()},
        {u"mpv (libmpv)"_s, mpvVersion()},
        {u"FFmpeg"_s, QString::fromLatin1(av_version_info())},
        {u"PulseAudio client library"_s, QString::fromLatin1(pa_get_library_version())},
        {u"ICU"_s, icuVersion()},
        {u"dlib"_s, u"%1.%2.%3"_s.arg(DLIB_MAJOR_VERSION).arg(DLIB_MINOR_VERSION).arg(DLIB_PATCH_VERSION)},
    };
}

QString ProgramInfo::licence()
{
    return u"Licence: proprietary; all rights reserved by the TavrinMediaPlayer maintainers.\n"
           u"Each library above is used under its own licence, which the copyright file of its\n"
           u"Debian package gives (/usr/share/doc/PACKAGE/copyright)."_s;
}

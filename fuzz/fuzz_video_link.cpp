// Arbitrary text as an address through video-service link recognition.

#include "youtubecontent.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A broken promise is a finding: say which one, then stop like a crash.
void check(bool condition, int line = __builtin_LINE())
{
    if (!condition) {
        std::fprintf(stderr, "broken invariant at %s:%d\n", __FILE__, line);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const QUrl &url : {QUrl(text), QUrl(QStringLiteral("https://www.youtube.com/") + text)}) {
        const std::optional<YouTubeContent> content = YouTubeContent::fromURL(url);
        if (!content)
            continue;
        check(content->videoID || content->playlistID);
        check(!content->videoID || !content->videoID->trimmed().isEmpty());
        check(!content->playlistID || !content->playlistID->trimmed().isEmpty());
        check(content->id() ==
              content->videoID.value_or(QString()) + u'|' + content->playlistID.value_or(QString()));
    }
    return 0;
}

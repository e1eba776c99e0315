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
        // Different contents never share an id: the one "|" separates the sides, and identifiers
        // holding neither "%" nor "|" are written as they are.
        const QString id = content->id();
        check(id.count(u'|') == 1);
        const auto plain = [](const std::optional<QString> &part) {
            return part && !part->isEmpty() && !part->contains(u'%') && !part->contains(u'|');
        };
        if (plain(content->videoID))
            check(id.section(u'|', 0, 0) == *content->videoID);
        if (plain(content->playlistID))
            check(id.section(u'|', 1, 1) == *content->playlistID);
    }
    return 0;
}

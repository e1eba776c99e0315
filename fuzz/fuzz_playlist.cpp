// Arbitrary bytes through the decoding rule and the parser, checking what every entry promises.
// The byte-level shortcuts for addresses are also checked against QUrl on the raw input.

#include "addresstext.h"
#include "nametext.h"
#include "playlistparser.h"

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

const QUrl &base(size_t choice)
{
    static const QUrl web(QStringLiteral("http://example.com/lists/tv.m3u?token=1"));
    static const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/user/lists/tv.m3u"));
    return choice % 2 == 0 ? web : file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QUrl &relativeTo = base(size);

    const auto result = PlaylistParser::parseData(bytes, relativeTo);
    if (const auto *entries = std::get_if<ParsedPlaylist>(&result)) {
        check(!entries->entries.isEmpty());
        for (const PlaylistEntry &entry : entries->entries) {
            check(!entry.name.isEmpty() && cleanedListText(entry.name) == entry.name);
            check(!entry.groupTitle || cleanedListText(*entry.groupTitle) == *entry.groupTitle);
            check(!entry.url.isEmpty() && QUrl(entry.url).isValid());
            check(!entry.logoURL || !entry.logoURL->isEmpty());
            check(!entry.groupTitle || !entry.groupTitle->isEmpty());
            check(!entry.countryCode || !entry.countryCode->isEmpty());
            // Options never leak into the address, and a header value can never end its line.
            check(!entry.url.contains(u'|'));
            for (const PlaylistRequestHeader &header : entry.requestHeaders) {
                static const QList<QByteArray> names = {"User-Agent", "Referer", "Origin", "Cookie"};
                check(names.contains(header.name) && !header.value.isEmpty());
                check(std::none_of(header.value.begin(), header.value.end(), [](char c) {
                    return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
                }));
            }
        }
        for (const QString &address : entries->header.guideAddresses)
            check(!address.isEmpty() && entries->header.guideAddresses.count(address) == 1);
    } else {
        check(std::get<PlaylistError>(result) == PlaylistError::empty);
    }

    // Text the shortcuts accept must be what QUrl accepts, resolved the same way.
    if (isPlainAbsoluteAddress(bytes)) {
        const QUrl url(QString::fromLatin1(bytes), QUrl::StrictMode);
        check(url.isValid() && !url.isRelative());
        // The file name read off the text is the one QUrl finds in the path.
        if (const auto segment = plainLastPathSegment(bytes)) {
            const QStringList pieces = url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
            check(!pieces.isEmpty() &&
                  pieces.last() == QString::fromLatin1(segment->data(), segment->size()));
        }
    }
    if (isPlainRelativePath(bytes)) {
        const QString prefix =
            relativeTo.resolved(QUrl(QStringLiteral("x"))).toString(QUrl::FullyEncoded).chopped(1);
        const QString text = QString::fromLatin1(bytes);
        check(prefix + text == relativeTo.resolved(QUrl(text)).toString(QUrl::FullyEncoded));
    }
    return 0;
}

// Prints what the player makes of a playlist: one JSON object per entry and line, with the keys
// name, url, logoURL, groupTitle and countryCode (null when absent).
//
//   tavrin-m3u-dump FILE [BASE_ADDRESS]
//
// BASE_ADDRESS is the address relative lines resolve against; it defaults to the file's own.

#include "playlistparser.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Works on the UTF-8 bytes, not on QChars: quotes, backslashes and bytes below 0x20 are escaped,
// and multi-byte characters pass through unchanged because all their bytes are 0x80 or above.
void appendJsonString(QByteArray &out, const QString &text)
{
    out.append('"');
    for (const char c : text.toUtf8()) {
        // Where plain char is signed, a byte such as 0xC3 would be negative and wrongly pass the <
        // 0x20 test below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (byte < 0x20) {
            out.append(QByteArray("\\u00") + QByteArray::number(byte, 16).rightJustified(2, '0'));
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

// The key is written without escaping, so it must be a plain literal. An empty but present value
// prints as "", distinct from null.
void appendJsonField(QByteArray &out, const char *key, const std::optional<QString> &value)
{
    out.append('"').append(key).append("\":");
    if (value)
        appendJsonString(out, *value);
    else
        out.append("null");
}

// Returns the exit status so that main can report and leave in one statement; 1 means a failed
// run, 2 wrong usage.
int fail(const QString &message)
{
    std::fprintf(stderr, "tavrin-m3u-dump: %s\n", qUtf8Printable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: tavrin-m3u-dump FILE [BASE_ADDRESS]\n");
        return 2;
    }

    QFile file(arguments[1]);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.fileName() + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();

    // The path is made absolute because a relative one would give no full directory to resolve
    // playlist lines against.
    const QUrl base = arguments.size() == 3
                          ? QUrl::fromUserInput(arguments[2])
                          : QUrl::fromLocalFile(QFileInfo(file.fileName()).absoluteFilePath());
    if (!base.isValid())
        return fail(QStringLiteral("not an address: ") + arguments[2]);

    const auto result = PlaylistParser::parseData(bytes, base);
    if (const auto *error = std::get_if<PlaylistError>(&result))
        return fail(description(*error));

    QByteArray out;
    for (const PlaylistEntry &entry : std::get<ParsedPlaylist>(result).entries) {
        out.append('{');
        appendJsonField(out, "name", entry.name);
        out.append(',');
        appendJsonField(out, "url", entry.url);
        out.append(',');
        appendJsonField(out, "logoURL", entry.logoURL);
        out.append(',');
        appendJsonField(out, "groupTitle", entry.groupTitle);
        out.append(',');
        appendJsonField(out, "countryCode", entry.countryCode);
        out.append("}\n");
        // Tested only after a whole entry, so the buffer can pass 65536 bytes by up to one object.
        if (out.size() > (1 << 16)) {
            std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
            out.clear();
        }
    }
    // Writes what the last flush left over; a playlist without entries prints nothing and still
    // exits with 0.
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return 0;
}

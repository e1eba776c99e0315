/*
 * Turns a playlist item's request headers into one comma-separated option string for mpv. A header
 * first passes the name and value check, then becomes either an option of its own or an element of
 * a shared header list, which goes in last. List elements are escaped before joining and the
 * joined list is quoted by length, because mpv parses the two levels one after the other.
 */
#include "requestheaderoptions.h"

namespace {

// mpv's length-quoted form of an option value: %BYTES%value.
QByteArray quotedOptionValue(const QByteArray &value)
{
    // The count is in bytes, not characters: a,b becomes %3%a,b.
    return '%' + QByteArray::number(value.size()) + '%' + value;
}

// One element of a string list option: its commas and backslashes escaped, so that it stays one.
QByteArray listElement(const QByteArray &text)
{
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == ',' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

} // namespace

bool isPermittedRequestHeader(const QByteArray &name, const QByteArray &value)
{
    static const QByteArrayList permitted{"user-agent", "referer", "origin", "cookie"};
    if (!permitted.contains(name.toLower())) {
        return false;
    }
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

QByteArray requestHeaderOptions(const ItemRequestHeaders &headers)
{
    QByteArrayList options;
    QByteArrayList fields;
    for (const ItemRequestHeader &header : headers) {
        if (!isPermittedRequestHeader(header.name, header.value)) {
            continue;
        }
        const QByteArray name = header.name.toLower();
        if (name == "user-agent") {
            options.append("user-agent=" + quotedOptionValue(header.value));
        } else if (name == "referer") {
            options.append("referrer=" + quotedOptionValue(header.value));
        } else {
            const QByteArray canonical = name == "origin" ? QByteArray("Origin") : QByteArray("Cookie");
            // The escape keeps a comma inside a cookie from splitting the list: the value a=1,b
            // gives the 14-byte element Cookie: a=1\,b.
            fields.append(listElement(canonical + ": " + header.value));
        }
    }
    if (!fields.isEmpty()) {
        options.append("http-header-fields=" + quotedOptionValue(fields.join(',')));
    }
    return options.join(',');
}

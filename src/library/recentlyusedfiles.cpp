/*
 * Adds a played file to the desktop's shared bookmark list by copying the XML token by token and
 * changing only the parts that concern this file and this program. addFile() works out the address
 * and type on the caller's thread, then reads, transforms and writes the list in one job on
 * `writer_`. withFile() does the transformation in memory and touches no file, so a rejected list
 * leaves the one on disk as it is. A job that fails queues failed() back to the object's own
 * thread.
 */
#include "recentlyusedfiles.h"

#include "statefolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace {

const QString bookmarkNamespace = u"http://www.freedesktop.org/standards/desktop-bookmarks"_s;
const QString mimeNamespace = u"http://www.freedesktop.org/standards/shared-mime-info"_s;

// Converted to UTC first, so the text ends in Z whatever zone `time` carries.
QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Writes the bookmark:application element of this program.
void writeApplication(QXmlStreamWriter &writer, const QDateTime &now, int count)
{
    // The element stays open until the writer's next element, so the attributes below still land
    // on it. Passing the namespace's address rather than a prefix lets the writer use whichever
    // prefix the list declared.
    writer.writeEmptyElement(bookmarkNamespace, u"application"_s);
    writer.writeAttribute(u"name"_s, QLatin1StringView(RecentlyUsedFiles::applicationName));
    writer.writeAttribute(u"exec"_s, QLatin1StringView(RecentlyUsedFiles::applicationExec));
    writer.writeAttribute(u"modified"_s, timeText(now));
    writer.writeAttribute(u"count"_s, QString::number(count));
}

void writeNewBookmark(QXmlStreamWriter &writer, const QString &address, const QString &mimeType,
                      const QDateTime &now)
{
    writer.writeStartElement(u"bookmark"_s);
    writer.writeAttribute(u"href"_s, address);
    writer.writeAttribute(u"added"_s, timeText(now));
    writer.writeAttribute(u"modified"_s, timeText(now));
    writer.writeAttribute(u"visited"_s, timeText(now));
    // The program entries sit at bookmark/info/metadata/applications; the four end calls below
    // close these from the inside out.
    writer.writeStartElement(u"info"_s);
    writer.writeStartElement(u"metadata"_s);
    writer.writeAttribute(u"owner"_s, u"http://freedesktop.org"_s);
    writer.writeEmptyElement(mimeNamespace, u"mime-type"_s);
    writer.writeAttribute(u"type"_s, mimeType);
    writer.writeStartElement(bookmarkNamespace, u"applications"_s);
    writeApplication(writer, now, 1);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
}

// Gives `attributes` with each of `names` set to `now`. The old values are left out before the new
// ones are appended, because an XML element may not have the same attribute twice; a name that was
// absent is simply added.
QXmlStreamAttributes withTimes(const QXmlStreamAttributes &attributes, const QDateTime &now,
                               const QStringList &names)
{
    QXmlStreamAttributes result;
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (!names.contains(attribute.qualifiedName().toString()))
            result.append(attribute);
    }
    for (const QString &name : names)
        result.append(name, timeText(now));
    return result;
}

} // namespace

RecentlyUsedFiles::RecentlyUsedFiles(QObject *parent)
    : QObject(parent)
{
    // One thread keeps the jobs in order. Each one rewrites the whole list from what it read, so
    // two at once would lose one of the bookmarks.
    writer_.setMaxThreadCount(1);
}

RecentlyUsedFiles::~RecentlyUsedFiles()
{
    writer_.waitForDone();
}

QString RecentlyUsedFiles::path()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(u"recently-used.xbel"_s);
}

std::optional<QByteArray> RecentlyUsedFiles::withFile(const QByteArray &document, const QString &fileAddress,
                                                      const QString &mimeType, const QDateTime &now,
                                                      QString *error)
{
    QByteArray result;
    QXmlStreamWriter writer(&result);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    // A missing or blank list starts a new one. The namespaces are declared before the root is
    // opened, which puts them on the xbel element and so covers everything below it.
    if (document.trimmed().isEmpty()) {
        writer.writeStartDocument();
        writer.writeNamespace(bookmarkNamespace, u"bookmark"_s);
        writer.writeNamespace(mimeNamespace, u"mime"_s);
        writer.writeStartElement(u"xbel"_s);
        writer.writeAttribute(u"version"_s, u"1.0"_s);
        writeNewBookmark(writer, fileAddress, mimeType, now);
        writer.writeEndElement();
        writer.writeEndDocument();
        return result;
    }

    QXmlStreamReader reader(document);
    int depth = 0;
    bool sawRoot = false;
    bool isFound = false;
    // Inside the bookmark of this file: its depth, and whether its applications named this program.
    int bookmarkDepth = -1;
    bool hasApplication = false;
    // Start elements are written as read; an element the reader reports as empty still ends with
    // its own EndElement token, so the writer's structure always matches the reader's.
    while (!reader.atEnd()) {
        reader.readNext();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            // The root is at depth 1 and its bookmarks at depth 2. A root of another name is
            // refused before any of it is copied.
            if (depth == 1) {
                if (reader.name() != u"xbel"_s) {
                    if (error)
                        *error = u"it is not a bookmark list"_s;
                    return std::nullopt;
                }
                sawRoot = true;
            }
            const bool isBookmark = depth == 2 && reader.name() == u"bookmark"_s;
            // The address is compared as text, so it must be encoded just as the list has it. Only
            // `modified` and `visited` are renewed; `added` keeps the time of the first add. The
            // break skips the general copy below, which would write the element a second time.
            if (isBookmark && reader.attributes().value(u"href"_s) == fileAddress) {
                isFound = true;
                bookmarkDepth = depth;
                hasApplication = false;
                writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
                writer.writeAttributes(withTimes(reader.attributes(), now, {u"modified"_s, u"visited"_s}));
                break;
            }
            if (bookmarkDepth > 0 && reader.namespaceUri() == bookmarkNamespace &&
                reader.name() == u"application"_s &&
                reader.attributes().value(u"name"_s) == QLatin1StringView(applicationName)) {
                hasApplication = true;
                // A count that is missing or not a number reads as 0 and so becomes 1; a count of
                // 4 becomes 5.
                writeApplication(writer, now, reader.attributes().value(u"count"_s).toInt() + 1);
                // This consumes the element's end token too, so the EndElement case never sees it
                // and the depth has to be lowered here: from 6 at the application back to 5 at its
                // parent.
                reader.skipCurrentElement();
                --depth;
                break;
            }
            writer.writeCurrentToken(reader);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The applications element is about to close without an entry of this program, so one
            // is written while the element is still open. Setting the flag prevents a second entry
            // in the same bookmark.
            if (bookmarkDepth > 0 && !hasApplication && reader.namespaceUri() == bookmarkNamespace &&
                reader.name() == u"applications"_s) {
                writeApplication(writer, now, 1);
                hasApplication = true;
            }
            // `depth` still counts the closing element here, as it is lowered further down.
            // Leaving the bookmark ends the search, so the application entries of later bookmarks
            // are copied unchanged.
            if (depth == bookmarkDepth)
                bookmarkDepth = -1;
            // The root is closing and no bookmark matched: the new one becomes its last child,
            // before the end tag is copied.
            if (depth == 1 && !isFound)
                writeNewBookmark(writer, fileAddress, mimeType, now);
            --depth;
            writer.writeCurrentToken(reader);
            break;
        case QXmlStreamReader::Characters:
            // The writer indents by itself; blank text between elements would double the lines.
            if (!reader.isWhitespace())
                writer.writeCurrentToken(reader);
            break;
        // A parse error gives this token and ends the loop; the check after the loop then rejects
        // the list.
        case QXmlStreamReader::Invalid:
            break;
        default:
            writer.writeCurrentToken(reader);
            break;
        }
    }
    // What was written up to the error is dropped, so half a list is never handed back for
    // writing.
    if (reader.hasError() || !sawRoot) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : u"it is not a bookmark list"_s;
        return std::nullopt;
    }
    return result;
}

void RecentlyUsedFiles::addFile(const QString &localPath)
{
    const QString listPath = path();
    if (listPath.isEmpty() || localPath.isEmpty())
        return;
    const QString address = QUrl::fromLocalFile(localPath).toString(QUrl::FullyEncoded);
    const QString mimeType = QMimeDatabase().mimeTypeForFile(localPath).name();
    writer_.start([this, listPath, address, mimeType] {
        QByteArray document;
        QString error;
        QFile file(listPath);
        // A missing file leaves `document` empty and a new list is made. One that exists but
        // cannot be opened is an error instead, or a new list would replace it.
        if (file.exists() && !file.open(QIODevice::ReadOnly))
            error = file.errorString();
        else if (file.isOpen())
            document = file.readAll();
        if (error.isEmpty()) {
            const std::optional<QByteArray> updated =
                withFile(document, address, mimeType, QDateTime::currentDateTimeUtc(), &error);
            QDir().mkpath(QFileInfo(listPath).path());
            if (updated && StateFolders::writeAtomically(listPath, *updated, &error))
                return;
        }
        // The destructor waits for this thread, so the object is still there to queue to.
        QMetaObject::invokeMethod(
            this, [this, error] { emit failed(error); }, Qt::QueuedConnection);
    });
}

void RecentlyUsedFiles::waitForWrites()
{
    // A failure of a finished add may still be waiting in the event loop when this returns, since
    // failed() is queued.
    writer_.waitForDone();
}

/*
 * Feeds a guide's XML to libxml2's push parser piece by piece and passes finished channels and
 * programmes to the index builder, without building a tree. The parser calls the static handlers,
 * which forward to the reader; there place_ records which element is open, and so what a start
 * tag, an end tag or text means. Elements the index has no use for are skipped by counting their
 * depth. The first fail() settles the result and stops the parser; finish() must be called at the
 * end to learn how the reading went.
 */
#include "xmltvreader.h"

#include <cstring>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <mutex>

namespace {

constexpr qsizetype maximumDisplayNameBytes = 256;

bool is(const char *name, const char *expected)
{
    return std::strcmp(name, expected) == 0;
}

// Appends up to the cap, cutting at a character boundary rather than inside a UTF-8 sequence.
void appendCapped(QByteArray &text, const char *bytes, int size, qsizetype maximumBytes)
{
    qsizetype room = maximumBytes - text.size();
    if (room <= 0) {
        return;
    }
    if (size <= room) {
        text.append(bytes, size);
        return;
    }
    // bytes[room] is the first byte left out; while it continues a character, the cut moves back.
    // With room for 1 byte and a two-byte "é" to add, room falls to 0 and nothing is added.
    while (room > 0 && (static_cast<unsigned char>(bytes[room]) & 0xC0) == 0x80) {
        --room;
    }
    text.append(bytes, room);
}

QString errorText(const xmlError &error)
{
    // libxml2 ends its messages with a line break, which would stand in the middle of the user's
    // text.
    QString message = QString::fromUtf8(error.message ? error.message : "").trimmed();
    if (message.endsWith(u'.')) {
        message.chop(1);
    }
    if (error.line > 0) {
        return QStringLiteral("%1 (line %2)").arg(message).arg(error.line);
    }
    return message;
}

} // namespace

// Owns the parser, so that it is freed however the reader goes away.
struct XmltvReader::Context {
    xmlParserCtxtPtr parser = nullptr;
    ~Context()
    {
        if (parser) {
            // libxml2 makes a document of its own to hold the entities a guide declares, even while
            // it only reports to the handlers; the parser context does not free it.
            if (parser->myDoc) {
                xmlFreeDoc(parser->myDoc);
                parser->myDoc = nullptr;
            }
            xmlFreeParserCtxt(parser);
        }
    }
};

// Plain functions of the shapes libxml2 calls. The context they get is the reader given to
// xmlCreatePushParserCtxt().
struct XmltvReader::Handlers {
    static XmltvReader &reader(void *context) { return *static_cast<XmltvReader *>(context); }

    static void startElement(void *context, const xmlChar *localName, const xmlChar *, const xmlChar *, int,
                             const xmlChar **, int attributeCount, int, const xmlChar **attributes)
    {
        reader(context).startElement(reinterpret_cast<const char *>(localName), attributeCount,
                                     reinterpret_cast<const char **>(attributes));
    }
    static void endElement(void *context, const xmlChar *localName, const xmlChar *, const xmlChar *)
    {
        reader(context).endElement(reinterpret_cast<const char *>(localName));
    }
    static void characters(void *context, const xmlChar *bytes, int size)
    {
        reader(context).text(reinterpret_cast<const char *>(bytes), size);
    }
    static void entityDeclaration(void *context, const xmlChar *, int, const xmlChar *, const xmlChar *,
                                  xmlChar *)
    {
        // Declarations stand before the root element, so no channel of this body has been added
        // when it is refused.
        reader(context).fail(GuideReadStatus::notXmltv, QStringLiteral("The document declares entities."));
    }
    static void error(void *context, xmlErrorPtr error)
    {
        // Warnings and errors the parser can recover from are passed over. A fatal one after <tv>
        // leaves what was read so far as a partial guide; before it, the document does not count
        // as a guide.
        if (error && error->level == XML_ERR_FATAL) {
            XmltvReader &r = reader(context);
            r.fail(r.sawRoot_ ? GuideReadStatus::partial : GuideReadStatus::notXmltv, errorText(*error));
        }
    }
};

XmltvReader::XmltvReader(GuideIndexBuilder &builder)
    : builder_(builder)
    , context_(std::make_unique<Context>())
{
    static std::once_flag initialised;
    // libxml2's global state has to be set up once before parsers run on several threads.
    std::call_once(initialised, [] { xmlInitParser(); });

    // One table serves all readers, since it holds nothing about any of them.
    static xmlSAXHandler handlers = [] {
        xmlSAXHandler h;
        std::memset(&h, 0, sizeof h);
        // Without this mark libxml2 ignores the namespace-aware element handlers and the
        // structured error handler.
        h.initialized = XML_SAX2_MAGIC;
        h.startElementNs = &Handlers::startElement;
        h.endElementNs = &Handlers::endElement;
        h.characters = &Handlers::characters;
        // A title or description written as CDATA is kept like plain text.
        h.cdataBlock = &Handlers::characters;
        h.entityDecl = &Handlers::entityDeclaration;
        h.serror = &Handlers::error;
        // No resolveEntity, externalSubset or getEntity: nothing outside the document is read and no
        // entity beyond the five predefined ones is ever expanded.
        return h;
    }();
    context_->parser = xmlCreatePushParserCtxt(&handlers, this, nullptr, 0, nullptr);
    if (context_->parser) {
        xmlCtxtUseOptions(context_->parser, XML_PARSE_NONET | XML_PARSE_NOCDATA);
    } else {
        // This also sets stopped_, which keeps push() and finish() from using the missing parser.
        fail(GuideReadStatus::notXmltv, QStringLiteral("The reader could not start."));
    }
}

// Defined here because Context must be a complete type where it is deleted.
XmltvReader::~XmltvReader() = default;

void XmltvReader::fail(GuideReadStatus status, const QString &reason)
{
    // The first reason wins; errors that follow from stopping do not replace it.
    if (stopped_) {
        return;
    }
    stopped_ = true;
    result_ = GuideReadResult{status, reason};
    if (context_->parser) {
        xmlStopParser(context_->parser);
    }
}

bool XmltvReader::push(const char *bytes, qsizetype size)
{
    bytesPushed_ += size;
    while (!stopped_ && size > 0) {
        // xmlParseChunk() takes its size as an int, so large input goes in pieces of at most 1
        // MiB: 2.5 MiB makes three calls. A failure shows in stopped_ through the error handler,
        // which the loop checks before the next piece.
        const int piece = static_cast<int>(std::min<qsizetype>(size, 1 << 20));
        xmlParseChunk(context_->parser, bytes, piece, 0);
        bytes += piece;
        size -= piece;
    }
    return !stopped_;
}

GuideReadResult XmltvReader::finish(const QString &brokenOffReason)
{
    // Comes before the parser is told of the end, so that the user reads why the body broke off
    // and not that some tag is unclosed.
    if (!stopped_ && !brokenOffReason.isEmpty()) {
        fail(sawRoot_ ? GuideReadStatus::partial : GuideReadStatus::notXmltv, brokenOffReason);
    }
    if (!stopped_ && bytesPushed_ == 0) {
        fail(GuideReadStatus::notXmltv, QStringLiteral("The document is empty."));
    }
    if (!stopped_) {
        // The closing call makes the parser report elements still open, which ends in fail() with
        // a partial result.
        xmlParseChunk(context_->parser, nullptr, 0, 1);
    }
    if (!stopped_ && !sawRoot_) {
        fail(GuideReadStatus::notXmltv, QStringLiteral("The document is empty."));
    }
    // From here on push() takes nothing more and returns false.
    stopped_ = true;
    return result_;
}

void XmltvReader::startElement(const char *name, int attributeCount, const char **attributes)
{
    // Attributes come as five pointers each: local name, prefix, namespace, value, end of value.
    auto attribute = [&](const char *wanted) {
        for (int i = 0; i < attributeCount; ++i) {
            const char **a = attributes + 5 * i;
            if (is(a[0], wanted)) {
                // The value is not null-terminated and lasts just for this callback, hence the
                // length from two pointers and the copies made below with toByteArray(). A missing
                // attribute gives an empty value.
                return QByteArrayView(a[3], a[4] - a[3]);
            }
        }
        return QByteArrayView();
    };
    switch (place_) {
    case Place::outside:
        if (sawRoot_ || !is(name, "tv")) {
            fail(GuideReadStatus::notXmltv,
                 QStringLiteral("The document is not a guide but <%1>.").arg(QString::fromUtf8(name)));
            return;
        }
        sawRoot_ = true;
        place_ = Place::tv;
        return;
    case Place::tv:
        if (is(name, "channel")) {
            place_ = Place::channel;
            channelID_ = attribute("id").toByteArray();
            displayNames_.clear();
            return;
        }
        if (is(name, "programme")) {
            place_ = Place::programme;
            programmeChannel_ = attribute("channel").toByteArray();
            start_ = attribute("start").toByteArray();
            stop_ = attribute("stop").toByteArray();
            // These members are reused from one programme to the next; without the reset a
            // programme lacking a description would show the previous one's.
            title_.clear();
            description_.clear();
            hasTitle_ = false;
            hasDescription_ = false;
            return;
        }
        break;
    case Place::channel:
        if (is(name, "display-name")) {
            // A channel goes by a handful of names; more are read past.
            if (displayNames_.size() < 16) {
                place_ = Place::displayName;
                displayNames_.emplace_back();
                return;
            }
        }
        break;
    case Place::programme:
        // The first title and description, in whichever language the guide lists first.
        if (is(name, "title") && !hasTitle_) {
            place_ = Place::title;
            hasTitle_ = true;
            return;
        }
        if (is(name, "desc") && !hasDescription_) {
            place_ = Place::description;
            hasDescription_ = true;
            return;
        }
        break;
    case Place::other:
        ++otherDepth_;
        return;
    default:
        break;
    }
    // Reached by unknown elements, surplus names, titles and descriptions, and markup inside a
    // text. One saved place is enough, as deeper elements just raise the depth: <credits><actor>
    // in a programme counts 1, 2, then 1, 0 at the end tags, and the place is the programme again.
    placeBeforeOther_ = place_;
    place_ = Place::other;
    otherDepth_ = 1;
}

// The name is not needed: place_ tells what closes, and the parser itself reports mismatched tags
// as fatal.
void XmltvReader::endElement(const char *)
{
    switch (place_) {
    case Place::other:
        if (--otherDepth_ == 0) {
            // A text goes on after markup inside it, without the marked-up words: "News
            // <b>live</b> now" keeps "News " and " now".
            place_ = placeBeforeOther_;
        }
        return;
    case Place::displayName:
        place_ = Place::channel;
        return;
    case Place::title:
    case Place::description:
        place_ = Place::programme;
        return;
    case Place::channel: {
        std::vector<QByteArrayView> names(displayNames_.begin(), displayNames_.end());
        // Handed over at the end tag, so a channel or programme cut off halfway is never added.
        // The names are views into displayNames_, which the next channel clears.
        builder_.addChannel(channelID_, names);
        ++channelCount_;
        place_ = Place::tv;
        return;
    }
    case Place::programme:
        builder_.addProgramme(programmeChannel_, start_, stop_, title_, description_);
        ++programmeCount_;
        place_ = Place::tv;
        return;
    case Place::tv:
        place_ = Place::outside;
        return;
    case Place::outside:
        return;
    }
}

// The parser may deliver one text in several calls, for instance where a piece of input ends, so
// each call appends. Text elsewhere, such as the line breaks between elements, is dropped.
void XmltvReader::text(const char *bytes, int size)
{
    switch (place_) {
    case Place::displayName:
        appendCapped(displayNames_.back(), bytes, size, maximumDisplayNameBytes);
        return;
    case Place::title:
        appendCapped(title_, bytes, size, maximumTitleBytes);
        return;
    case Place::description:
        appendCapped(description_, bytes, size, maximumDescriptionBytes);
        return;
    default:
        return;
    }
}

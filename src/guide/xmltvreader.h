#pragma once

#include "guideindex.h"

#include <QByteArray>
#include <QString>

#include <memory>

// How reading a guide ended.
enum class GuideReadStatus {
    complete,
    // The document broke off or went wrong after its <tv> began: what came before is kept.
    partial,
    // The body is not an XMLTV document (not XML, another document such as a web page, or it
    // declares entities of its own).
    notXmltv,
};

struct GuideReadResult {
    GuideReadStatus status = GuideReadStatus::complete;
    // Why it is partial or not a guide, in words for the user.
    QString reason;
};

// Reads an XMLTV document pushed to it in pieces of any size, as they arrive, and hands each
// <channel> and <programme> to a GuideIndexBuilder. It never holds the document, only the element
// being read; a programme's title and description are cut at a few kilobytes however long they are
// written.
//
// It fetches nothing: no DTD, no external entity. A document that declares entities of its own is
// refused, so a small file cannot expand to gigabytes ("billion laughs").
//
// One thread; libxml2 underneath (its SAX push parser).
class XmltvReader {
public:
    explicit XmltvReader(GuideIndexBuilder &builder);
    ~XmltvReader();
    XmltvReader(const XmltvReader &) = delete;
    XmltvReader &operator=(const XmltvReader &) = delete;

    // False once reading has stopped (an error, or a document that is not a guide): the rest of the
    // body need not be pushed.
    bool push(const char *bytes, qsizetype size);
    // The body is complete (or broke off: `reason` says why); ends the document.
    GuideReadResult finish(const QString &brokenOffReason = {});

    qsizetype channelCount() const { return channelCount_; }
    qsizetype programmeCount() const { return programmeCount_; }

    // Longest title and description kept, in bytes.
    static constexpr qsizetype maximumTitleBytes = 512;
    static constexpr qsizetype maximumDescriptionBytes = 4096;

private:
    struct Handlers;
    enum class Place { outside, tv, channel, displayName, programme, title, description, other };

    void startElement(const char *name, int attributeCount, const char **attributes);
    void endElement(const char *name);
    void text(const char *bytes, int size);
    void fail(GuideReadStatus status, const QString &reason);

    GuideIndexBuilder &builder_;
    struct Context;
    std::unique_ptr<Context> context_;
    qint64 bytesPushed_ = 0;
    bool sawRoot_ = false;
    bool stopped_ = false;
    GuideReadResult result_;
    qsizetype channelCount_ = 0;
    qsizetype programmeCount_ = 0;

    // The element being read.
    Place place_ = Place::outside;
    int otherDepth_ = 0;
    Place placeBeforeOther_ = Place::outside;
    QByteArray channelID_;
    std::vector<QByteArray> displayNames_;
    QByteArray programmeChannel_;
    QByteArray start_;
    QByteArray stop_;
    QByteArray title_;
    QByteArray description_;
    bool hasTitle_ = false;
    bool hasDescription_ = false;
};

/*
 * Sets up an XML reader and a body decoder afresh for each body, in front of one index builder
 * that they share, and words how a reading ended.
 */
#include "guideparse.h"

GuideParse::GuideParse(std::optional<QList<GuideChannelKey>> keys, qint64 nowSeconds, qint64 maximumXMLBytes)
    : maximumXMLBytes_(maximumXMLBytes)
    , builder_(std::move(keys), GuideIndexBuilder::windowAround(nowSeconds), nowSeconds)
{
    beginBody();
}

void GuideParse::beginBody()
{
    // The decoder was built on the old reader, so it goes before that reader is replaced.
    decoder_.reset();
    reader_ = std::make_unique<XmltvReader>(builder_);
    decoder_ = std::make_unique<GuideBodyDecoder>(*reader_, maximumXMLBytes_);
}

QString guideReadMessage(const GuideReadResult &result)
{
    switch (result.status) {
    case GuideReadStatus::complete:
        return {};
    case GuideReadStatus::partial:
        return QStringLiteral("The guide was only partly read: %1").arg(result.reason);
    case GuideReadStatus::notXmltv:
        return QStringLiteral("This guide address does not give an XMLTV guide");
    }
    return {};
}

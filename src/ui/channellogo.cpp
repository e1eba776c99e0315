/*
 * Draws a channel logo, scaled to fit and centred in a Qt Quick item. A new source or size starts
 * a load through reload(), the answer goes to setImage(), and updatePaintNode() turns the stored
 * image into a texture at the next frame.
 */
#include "channellogo.h"

#include "logoloader.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

ChannelLogo::ChannelLogo(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void ChannelLogo::setSource(const QUrl &source)
{
    if (source_ == source)
        return;
    source_ = source;
    emit sourceChanged();
    // While QML is still setting the first properties nothing is loaded; componentComplete() then
    // starts one load with all of them.
    if (isComponentComplete())
        reload();
}

void ChannelLogo::setSourceSize(QSize size)
{
    if (sourceSize_ == size)
        return;
    sourceSize_ = size;
    emit sourceSizeChanged();
    if (isComponentComplete())
        reload();
}

void ChannelLogo::componentComplete()
{
    QQuickItem::componentComplete();
    reload();
}

// Clears the old logo at once, so it is not shown for the new source while that loads.
void ChannelLogo::reload()
{
    delete request_;
    setImage({});
    if (source_.isEmpty() || !LogoLoader::isInstalled())
        return;
    auto *request = new QObject(this);
    // Stored before load() is called, so an answer that came during the call would be recognised
    // too.
    request_ = request;
    LogoLoader::shared().load(source_, sourceSize_, request, [this, request](const QImage &image) {
        // An answer for an earlier request is ignored, so a slow load cannot replace a newer logo.
        if (request_ == request) {
            request_ = nullptr;
            request->deleteLater();
            setImage(image);
        }
    });
}

void ChannelLogo::setImage(const QImage &image)
{
    // Read before image_ changes, so the signal is sent only when the loaded state really differs.
    const bool wasLoaded = isLoaded();
    if (image.isNull() && image_.isNull())
        return;
    image_ = image;
    imageChanged_ = true;
    update();
    if (wasLoaded != isLoaded())
        emit isLoadedChanged();
}

// Qt runs this while the GUI thread is blocked, so the item's members can be read here.
QSGNode *ChannelLogo::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when it gets a new one or is deleted itself.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, even if the image was drawn before by a node since
        // deleted.
        imageChanged_ = true;
    }
    if (imageChanged_) {
        node->setTexture(window()->createTextureFromImage(image_));
        imageChanged_ = false;
    }
    // A 200 by 100 image in a 50 by 50 item becomes 50 by 25, placed 12.5 from the top.
    const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
    node->setRect(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted));
    return node;
}

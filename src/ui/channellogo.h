#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QUrl>

// A channel's logo tile: the picture at `source`, loaded through the installed LogoLoader at
// `sourceSize` and drawn fitted into the item with its proportions kept. Until a picture is there
// (while it loads, when it fails or breaks a limit, without a source) nothing is drawn and
// `isLoaded` is false, so the row shows its placeholder. Changing the source or destroying the item
// drops the request it had running.
//
// Thread: main thread (drawn by the scene graph's render thread through updatePaintNode).
class ChannelLogo : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize WRITE setSourceSize NOTIFY sourceSizeChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)

public:
    explicit ChannelLogo(QQuickItem *parent = nullptr);

    QUrl source() const { return source_; }
    void setSource(const QUrl &source);
    QSize sourceSize() const { return sourceSize_; }
    void setSourceSize(QSize size);
    bool isLoaded() const { return !image_.isNull(); }

signals:
    void sourceChanged();
    void sourceSizeChanged();
    void isLoadedChanged();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    void reload();
    void setImage(const QImage &image);

    QUrl source_;
    QSize sourceSize_{68, 46};
    QImage image_;
    bool imageChanged_ = false;
    // Stands for the running request: deleting it drops the request.
    QPointer<QObject> request_;
};

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

// The desktop's list of recently used files ($XDG_DATA_HOME/recently-used.xbel, the freedesktop
// desktop-bookmark format other programs and file choosers read and write).
//
// Adding a file reads the list, updates or adds the file's bookmark with this program as one of its
// applications, and writes the list back atomically, keeping every other program's bookmarks and
// fields as they were. A list that is not well-formed XML is left alone (never replaced by a list of
// ours alone) and the add fails. Adds run on a thread of their own, one after the other.
//
// Main thread only; failed() is emitted on the main thread.
class RecentlyUsedFiles final : public QObject {
    Q_OBJECT

public:
    static constexpr auto applicationName = "TavrinMediaPlayer";
    static constexpr auto applicationExec = "'tavrin-media-player %u'";

    explicit RecentlyUsedFiles(QObject *parent = nullptr);
    ~RecentlyUsedFiles() override;

    // The list's path; empty when the data folder is not known.
    static QString path();
    // `document` with the bookmark of `fileAddress` (a file:// address) added or brought up to date;
    // nothing when `document` is not empty and not a well-formed bookmark list (`error` says why).
    static std::optional<QByteArray> withFile(const QByteArray &document, const QString &fileAddress,
                                              const QString &mimeType, const QDateTime &now, QString *error);

    void addFile(const QString &localPath);
    void waitForWrites();

signals:
    void failed(const QString &reason);

private:
    QThreadPool writer_;
};

#pragma once

#include "filechooser.h"
#include "youtubeplayerregistry.h"

#include <QList>
#include <QObject>
#include <QStringList>

// A file chooser that answers with what the test set and records each request.
class FakeFileChooser final : public FileChooser {
public:
    std::optional<QUrl> answer;
    QList<FileChooserRequest> requests;
    std::optional<QUrl> saveAnswer;
    QList<FileSaveRequest> saveRequests;

    std::optional<QUrl> chooseFile(const FileChooserRequest &request) override
    {
        requests.append(request);
        return answer;
    }

    std::optional<QUrl> chooseSaveFile(const FileSaveRequest &request) override
    {
        saveRequests.append(request);
        return saveAnswer;
    }
};

// A web view stand-in that records the page scripts it is asked to run.
class RecordingScriptTarget final : public QObject, public PageScriptTarget {
    Q_OBJECT
    Q_INTERFACES(PageScriptTarget)

public:
    QStringList scripts;
    void runPageScript(const QString &script) override { scripts.append(script); }
};

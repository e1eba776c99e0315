#pragma once

// The player as main() builds it, inside a test or benchmark process: a real mpv core that plays
// with the system's sound (software decoding), the model, and the main window playing a file.

#include "applicationshell.h"
#include "contentviewmodel.h"
#include "mpvplayerengine.h"
#include "playermodel.h"
#include "windowrequests.h"

#include <QApplication>
#include <QFileDialog>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

struct InProcessPlayer {
    std::unique_ptr<PlayerModel> model;
    std::unique_ptr<WindowRequests> requests;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    ContentViewModel *content = nullptr;
    QString error;

    // Opens the main window playing `media`; false, with `error`, when that fails.
    bool open(const QUrl &media)
    {
        MpvPlayerEngine::Options options;
        options.hardwareDecoding = MpvPlayerEngine::HardwareDecoding::none;
        std::unique_ptr<MpvPlayerEngine> player = MpvPlayerEngine::create(options, &error);
        if (!player)
            return false;
        model = std::make_unique<PlayerModel>(std::move(player));
        requests = std::make_unique<WindowRequests>();
        engine = std::make_unique<QQmlApplicationEngine>();
        window = openMainWindow(*engine, model.get(), requests.get());
        content = window ? window->findChild<ContentViewModel *>() : nullptr;
        if (!content) {
            error = QStringLiteral("the main window could not be built");
            return false;
        }
        requests->open(media);
        return true;
    }

    ~InProcessPlayer()
    {
        // The window draws the model's player: it goes first.
        engine.reset();
        requests.reset();
        model.reset();
    }
};

// Answers the next save dialog, once it runs, with `path`, and hands its title and proposed file
// to `seen` (if given).
inline void answerNextSaveDialog(QObject *context, const QString &path, QString *seen = nullptr)
{
    QTimer::singleShot(0, context, [path, seen] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (seen)
            *seen = dialog->windowTitle() + QStringLiteral(": ") + dialog->selectedFiles().value(0);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

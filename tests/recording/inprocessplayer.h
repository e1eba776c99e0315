#pragma once

// The player as main() builds it, inside a test or benchmark process: a real mpv core that plays
// with the system's sound (software decoding), the model, and the main window playing a file.

#include "applicationservices.h"
#include "applicationshell.h"
#include "contentviewmodel.h"
#include "mpvplayerengine.h"
#include "playermodel.h"
#include "windowrequests.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

struct InProcessPlayer {
    std::unique_ptr<ApplicationServices> services;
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
        services = std::make_unique<ApplicationServices>();
        PlayerModelServices modelServices;
        modelServices.webPlayer = &services->webPlayer();
        model = std::make_unique<PlayerModel>(std::move(player), modelServices);
        requests = std::make_unique<WindowRequests>();
        engine = std::make_unique<QQmlApplicationEngine>();
        window = openMainWindow(*engine, model.get(), *services, requests.get());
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
        // The window draws the model's player: it goes first, the process-wide objects last.
        engine.reset();
        requests.reset();
        model.reset();
        services.reset();
    }
};

// Answers the next save dialog, as soon as it runs, with `path`, and hands its title and proposed
// file to `seen` (if given). The dialog is looked for at every turn of the event loop until it
// shows (for at most 30 s), so the answer may be set up before whatever starts the dialog, even
// when events run in between.
inline void answerNextSaveDialog(QObject *context, const QString &path, QString *seen = nullptr)
{
    auto *poll = new QTimer(context);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, seen, waited] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (waited.hasExpired(30000))
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (seen)
            *seen = dialog->windowTitle() + QStringLiteral(": ") + dialog->selectedFiles().value(0);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll->start(0);
}

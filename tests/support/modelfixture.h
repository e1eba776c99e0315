#pragma once

#include "fakeplayerengine.h"
#include "fakes.h"
#include "manualscheduler.h"
#include "playermodel.h"
#include "youtubeplayerregistry.h"

#include <QCoreApplication>

#include <memory>

// A player model on a fake player, a manual clock, a fake file chooser and a web player registry
// of its own.
struct ModelFixture {
    ManualScheduler scheduler;
    FakeFileChooser chooser;
    YouTubePlayerRegistry webPlayer;
    FakePlayerEngine *engine = nullptr;
    std::unique_ptr<PlayerModel> model;

    explicit ModelFixture(QNetworkAccessManager *network = nullptr, PlaylistLoaderLimits limits = {})
    {
        auto player = std::make_unique<FakePlayerEngine>();
        engine = player.get();
        model = std::make_unique<PlayerModel>(
            std::move(player), PlayerModelServices{&scheduler, &chooser, network, &webPlayer, limits});
        settle();
    }

    // Lets queued work (buffering refreshes, script calls) run.
    static void settle() { QCoreApplication::processEvents(); }

    void advance(std::chrono::milliseconds step)
    {
        settle();
        scheduler.advanceBy(step);
        settle();
    }
};

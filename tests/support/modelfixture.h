#pragma once

#include "fakeplayerengine.h"
#include "fakes.h"
#include "manualscheduler.h"
#include "playermodel.h"

#include <QCoreApplication>

#include <memory>

// A player model on a fake player, a manual clock and a fake file chooser.
struct ModelFixture {
    ManualScheduler scheduler;
    FakeFileChooser chooser;
    FakePlayerEngine *engine = nullptr;
    std::unique_ptr<PlayerModel> model;

    explicit ModelFixture(QNetworkAccessManager *network = nullptr)
    {
        auto player = std::make_unique<FakePlayerEngine>();
        engine = player.get();
        model = std::make_unique<PlayerModel>(std::move(player),
                                              PlayerModelServices{&scheduler, &chooser, network});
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

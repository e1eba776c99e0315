// The embedded web player in the real main window, its page pointed at a stand-in for the service's
// IFrame API served from 127.0.0.1: how long from opening a video-service link until the page has
// created the service's player and until the page is on screen (a new link each run, so each run
// builds a new page), and how much CPU the player uses while the page idles, counting its web engine
// processes. Run it under an X display, e.g.
// `xvfb-run -a -s "-screen 0 1920x1080x24" tavrin-webplayer-bench`.
// Options: --runs N (5), --idle-seconds N (10).

#include "applicationservices.h"
#include "applicationshell.h"
#include "mpvplayerengine.h"
#include "playermodel.h"
#include "videoservicestandin.h"
#include "webplayerenvironment.h"
#include "windowrequests.h"
#include "youtubeplayerview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// CPU time (user + system, in clock ticks) of this process and every process below it.
long long treeCpuTicks()
{
    std::map<int, std::pair<int, long long>> processes; // pid → (parent, ticks)
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        std::ifstream file("/proc/" + entry.toStdString() + "/stat");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        std::vector<std::string> values;
        while (fields >> field)
            values.push_back(field);
        if (values.size() < 13)
            continue;
        // After the name: state, ppid, …, utime (14th field of the line) and stime (15th).
        processes[pid] = {std::stoi(values[1]), std::stoll(values[11]) + std::stoll(values[12])};
    }
    long long ticks = 0;
    for (const auto &[pid, process] : processes) {
        for (int ancestor = pid; ancestor > 1;) {
            if (ancestor == getpid()) {
                ticks += process.second;
                break;
            }
            const auto found = processes.find(ancestor);
            if (found == processes.end())
                break;
            ancestor = found->second.first;
        }
    }
    return ticks;
}

int option(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareGraphics();
    prepareWebPlayer();
    QApplication app(argc, argv);
    configureApplication();
    const QStringList arguments = QCoreApplication::arguments();
    const int runs = option(arguments, u"--runs"_s, 5);
    const int idleSeconds = option(arguments, u"--idle-seconds"_s, 10);

    VideoServiceStandIn service;
    YouTubePlayerView::setPageSettings({service.origin(), service.scriptURL()});
    QString engineError;
    std::unique_ptr<MpvPlayerEngine> player = MpvPlayerEngine::create({}, &engineError);
    if (!player) {
        std::fprintf(stderr, "the media engine could not start: %s\n", qPrintable(engineError));
        return 1;
    }
    ApplicationServices services;
    PlayerModelServices modelServices;
    modelServices.webPlayer = &services.webPlayer();
    PlayerModel model(std::move(player), modelServices);
    QQmlApplicationEngine engine;
    WindowRequests requests;
    QQuickWindow *window = openMainWindow(engine, &model, services, &requests);
    if (!window || !QTest::qWaitForWindowExposed(window))
        return 1;
    QTest::qWait(500);
    // The player area: under the menu bar, over the control bar.
    const QRect playerArea(10, 40, window->width() - 20, window->height() - 90);

    std::printf("run  player created (ms)  page on screen (ms)\n");
    std::vector<double> createdTimes;
    std::vector<double> shownTimes;
    for (int run = 0; run < runs; ++run) {
        const int created = service.count(u"Player"_s);
        QElapsedTimer clock;
        clock.start();
        model.startOpenRemote(u"https://www.youtube.com/watch?v=bench%1"_s.arg(run), QString());
        double createdAt = -1;
        while (clock.elapsed() < 15000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (createdAt < 0 && service.count(u"Player"_s) > created)
                createdAt = clock.nsecsElapsed() / 1e6;
            if (createdAt >= 0 && VideoServiceStandIn::showsPlayer(window->grabWindow(), playerArea))
                break;
        }
        const double shownAt = clock.nsecsElapsed() / 1e6;
        std::printf("%3d  %19.0f  %19.0f\n", run + 1, createdAt, shownAt);
        createdTimes.push_back(createdAt);
        shownTimes.push_back(shownAt);
        QTest::qWait(300);
    }
    std::sort(shownTimes.begin(), shownTimes.end());
    std::printf("page on screen: median %.0f ms, worst %.0f ms (goal: within 1000 ms)\n",
                shownTimes[shownTimes.size() / 2], shownTimes.back());

    // The page idles: no calls, nothing moving on it.
    QTest::qWait(2000);
    const long long before = treeCpuTicks();
    QElapsedTimer idle;
    idle.start();
    QTest::qWait(idleSeconds * 1000);
    const double cores =
        double(treeCpuTicks() - before) / double(sysconf(_SC_CLK_TCK)) / (idle.elapsed() / 1000.0);
    std::printf(
        "CPU while the page idles (player and web engine processes): %.3f cores over %d s (goal: under "
        "0.1)\n",
        cores, idleSeconds);
    return 0;
}

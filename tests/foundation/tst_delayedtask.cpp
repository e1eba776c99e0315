/*
 * Drives DelayedTask with a ManualScheduler whose clock is moved by exact amounts, so delays can
 * be checked to the millisecond without waiting. Actions leave their trace in captured counters or
 * lists, which are compared after each step. The last test builds its tasks without a scheduler
 * and therefore needs the event loop and real waiting.
 */
#include "delayedtask.h"
#include "manualscheduler.h"

#include <QTest>

using namespace std::chrono_literals;

// The one-slot cancellable delayed task, on the main thread's timers and on the manual clock the
// other tests use.
class TestDelayedTask : public QObject {
    Q_OBJECT

private slots:
    void runsOnceAfterTheDelay();
    void schedulingReplacesThePendingAction();
    void cancelAndDestructionStopTheAction();
    void actionMayScheduleItsOwnSlot();
    void mainThreadTimersRunAndCancel();
};

void TestDelayedTask::runsOnceAfterTheDelay()
{
    ManualScheduler scheduler;
    // Declared after the scheduler, so it is destroyed before it.
    DelayedTask task(scheduler);
    int runs = 0;
    task.schedule(450ms, [&] { ++runs; });
    QVERIFY(task.isPending());
    scheduler.advanceBy(449ms);
    QCOMPARE(runs, 0);
    scheduler.advanceBy(1ms);
    QCOMPARE(runs, 1);
    QVERIFY(!task.isPending());
    scheduler.advanceBy(10s);
    QCOMPARE(runs, 1);
}

void TestDelayedTask::schedulingReplacesThePendingAction()
{
    ManualScheduler scheduler;
    DelayedTask task(scheduler);
    QStringList ran;
    task.schedule(2s, [&] { ran << "first"; });
    scheduler.advanceBy(1s);
    task.schedule(2s, [&] { ran << "second"; });
    // The clock is now at 2.5 s: past the first action's due time of 2 s, before the second's at 3
    // s.
    scheduler.advanceBy(1500ms);
    QVERIFY(ran.isEmpty());
    scheduler.advanceBy(500ms);
    QCOMPARE(ran, QStringList{"second"});
    QCOMPARE(scheduler.pendingCount(), 0);
}

void TestDelayedTask::cancelAndDestructionStopTheAction()
{
    ManualScheduler scheduler;
    int runs = 0;
    {
        DelayedTask task(scheduler);
        task.schedule(1s, [&] { ++runs; });
        task.cancel();
        QVERIFY(!task.isPending());
        // Left pending on purpose, so the closing brace has something to remove.
        task.schedule(1s, [&] { ++runs; });
    }
    QCOMPARE(scheduler.pendingCount(), 0);
    scheduler.advanceBy(2s);
    QCOMPARE(runs, 0);
}

void TestDelayedTask::actionMayScheduleItsOwnSlot()
{
    ManualScheduler scheduler;
    DelayedTask task(scheduler);
    QList<std::chrono::nanoseconds> times;
    // Held in a named std::function captured by reference, so the action can pass itself on again.
    std::function<void()> repeat = [&] {
        times << scheduler.now();
        if (times.size() < 3) {
            task.schedule(250ms, repeat);
        }
    };
    task.schedule(250ms, repeat);
    scheduler.advanceBy(1s);
    // The third run schedules nothing, so there is no entry at 1 s.
    QCOMPARE(times, (QList<std::chrono::nanoseconds>{250ms, 500ms, 750ms}));
}

void TestDelayedTask::mainThreadTimersRunAndCancel()
{
    DelayedTask task;
    DelayedTask cancelled;
    int runs = 0;
    int cancelledRuns = 0;
    std::function<void()> again = [&] {
        if (++runs < 2) {
            task.schedule(5ms, again); // rescheduling from inside the timer's own timeout
        }
    };
    task.schedule(5ms, again);
    cancelled.schedule(5ms, [&] { ++cancelledRuns; });
    cancelled.cancel();
    QTRY_COMPARE(runs, 2);
    // Several times the 5 ms delay, so a third run or the cancelled action would show.
    QTest::qWait(30);
    QCOMPARE(runs, 2);
    QCOMPARE(cancelledRuns, 0);
}

QTEST_GUILESS_MAIN(TestDelayedTask)
#include "tst_delayedtask.moc"

#pragma once

#include "libraryrecords.h"
#include "statefile.h"

#include <QObject>

#include <optional>

// Where a file or an on-demand stream was left (resume.json in the library folder), by address,
// newest first, at most `maximumCount`. Main thread only.
class ResumePositions final : public QObject {
    Q_OBJECT

public:
    static constexpr int version = 1;
    static constexpr int maximumCount = 200;
    // Only what plays longer than this resumes.
    static constexpr double minimumDurationSeconds = 5 * 60;
    // A stop within the first seconds or the last part starts over next time.
    static constexpr double startSeconds = 10;
    static constexpr double endFraction = 0.05;

    // The position worth resuming of an item stopped at `seconds` of `durationSeconds`; nothing when
    // it should start from the beginning next time (too short, live, near its start or its end).
    static std::optional<double> resumablePosition(double seconds, double durationSeconds, bool isLiveStream);

    explicit ResumePositions(QObject *parent = nullptr);

    std::optional<double> position(const QString &address) const;
    // Keeps `seconds` for `address` when resumablePosition() allows it, and forgets the address
    // otherwise.
    void update(const QString &address, double seconds, double durationSeconds, bool isLiveStream);

    StateFile &file() { return store_.file(); }

private:
    JsonStore<ResumeRecord> store_;
};

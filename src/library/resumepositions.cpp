/*
 * Filters where playback stopped and keeps the result per address. update() asks
 * resumablePosition() what is worth keeping, compares that with the stored value from position(),
 * and changes the store only when they differ.
 */
#include "resumepositions.h"

#include <cmath>

using namespace Qt::StringLiterals;

std::optional<double> ResumePositions::resumablePosition(double seconds, double durationSeconds,
                                                         bool isLiveStream)
{
    // Not-a-number compares false with everything, so without the finite checks it would pass the
    // range tests. An item of 600 seconds resumes from 10 to 570; one of exactly 300 seconds never
    // does.
    if (isLiveStream || !std::isfinite(seconds) || !std::isfinite(durationSeconds) ||
        durationSeconds <= minimumDurationSeconds || seconds < startSeconds ||
        seconds > durationSeconds * (1 - endFraction))
        return std::nullopt;
    return seconds;
}

ResumePositions::ResumePositions(QObject *parent)
    : QObject(parent)
    , store_(StateFolders::Kind::library, u"resume.json"_s, version)
{
}

std::optional<double> ResumePositions::position(const QString &address) const
{
    for (const ResumePosition &position : store_.data().positions) {
        if (position.address == address)
            return position.seconds;
    }
    return std::nullopt;
}

void ResumePositions::update(const QString &address, double seconds, double durationSeconds,
                             bool isLiveStream)
{
    if (address.isEmpty())
        return;
    const std::optional<double> resumable = resumablePosition(seconds, durationSeconds, isLiveStream);
    const std::optional<double> known = position(address);
    // Two empty values are equal too, so an address that is neither known nor worth keeping causes
    // no write.
    if (resumable == known)
        return;
    store_.change([=](ResumeRecord &record) {
        // The removal serves both outcomes: forgetting the address, and moving it to the front
        // without a duplicate.
        record.positions.removeIf(
            [&](const ResumePosition &position) { return position.address == address; });
        if (!resumable)
            return;
        record.positions.prepend(ResumePosition{{}, address, *resumable, QDateTime::currentDateTimeUtc()});
        while (record.positions.size() > maximumCount)
            record.positions.removeLast();
    });
}

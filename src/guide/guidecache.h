#pragma once

#include "guideindex.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A guide index as a file in the cache, so that the next start shows what is on at once, without
// the network. The file is the index's arrays as they are in memory behind a versioned header that
// names the guide it came from; reading checks every size and every reference before it trusts
// one, so a damaged or foreign file is refused, never followed.
//
// Pure; any thread (the loader reads and writes the file on a worker).
namespace GuideCache {

// The file's name in the cache folder for a guide read from `guideAddresses` for the list at
// `playlistAddress`: "guides/<hash>.guide".
QString relativePath(const QString &playlistAddress, const QStringList &guideAddresses);

QByteArray serialize(const GuideIndex &index, const QStringList &guideAddresses);
// The index of `bytes`, when they are a cache file of this version for `guideAddresses`.
std::optional<GuideIndex> deserialize(QByteArrayView bytes, const QStringList &guideAddresses);

} // namespace GuideCache

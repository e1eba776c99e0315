/*
 * Hashes a playlist entry by folding its members one after another into a running seed, so entries
 * equal under operator== hash alike.
 */
#include "playlistentry.h"

#include <QHashFunctions>

namespace {

size_t hashOptional(const std::optional<QString> &value, size_t seed) noexcept
{
    // The hash so far goes in as the seed, and an absent value still mixes in a 0 rather than
    // being skipped.
    return value ? qHash(*value, seed) : qHash(0, seed);
}

} // namespace

size_t qHash(const PlaylistEntry &entry, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, entry.id);
    seed = combine(seed, entry.name);
    seed = combine(seed, entry.url);
    seed = hashOptional(entry.logoURL, seed);
    seed = hashOptional(entry.groupTitle, seed);
    seed = hashOptional(entry.countryCode, seed);
    seed = hashOptional(entry.tvgID, seed);
    seed = hashOptional(entry.tvgName, seed);
    seed = hashOptional(entry.channelNumber, seed);
    // Header order counts, as it does in operator==; an empty list leaves the seed unchanged.
    for (const PlaylistRequestHeader &header : entry.requestHeaders)
        seed = combine(combine(seed, header.name), header.value);
    return seed;
}

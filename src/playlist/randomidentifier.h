#pragma once

#include <QUuid>

// A fresh random 128-bit identifier (an RFC 4122 version 4 UUID).
//
// Drawn from a fast per-thread generator seeded once from the system's randomness, so that a
// playlist of a hundred thousand entries does not pay a system call per entry. The identifiers
// are unique identities, not secrets.
QUuid randomIdentifier() noexcept;

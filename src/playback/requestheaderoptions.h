#pragma once

#include "playerengine.h"

#include <QByteArray>

// Whether a list may ask for `name` to be sent with a stream's requests: User-Agent, Referer, Origin
// and Cookie (in any case), and nothing else, so a list can never reach any other setting of the
// player. `value` must hold no line end or NUL, which would start a header line of its own.
bool isPermittedRequestHeader(const QByteArray &name, const QByteArray &value);

// The options given to mpv's loadfile with one item that send `headers` with that item's requests:
// "user-agent", "referrer" and "http-header-fields" (Origin, Cookie). Headers that
// isPermittedRequestHeader() refuses are left out; each value is quoted by its length, so no comma,
// quote or equals sign in it can end it early. Empty when nothing is to be sent.
QByteArray requestHeaderOptions(const ItemRequestHeaders &headers);

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Names and groups come from a list's author, who may write characters that change how the text
// around them is shown rather than showing themselves: a right-to-left override turns
// "BBC \u202E4pm.exe\u202C One" into "BBC exe.mp4 One", a zero-width space makes "Pay\u200BPal"
// look like "PayPal" while a search for "PayPal" cannot find it, and control characters reach the
// window title raw. Such text is cleaned once, when it is read, so what is shown, searched and
// played by name is the same text.

// `text` without what only acts and never shows:
// - C0 and C1 control characters (a tab becomes a space),
// - bidirectional embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069) and marks
//   (U+200E, U+200F, U+061C),
// - zero-width and invisible formatting characters (U+200B, U+2060-U+2064, U+206A-U+206F, U+FEFF,
//   U+180E, the soft hyphen U+00AD),
// - a zero-width joiner or non-joiner (U+200D, U+200C) unless it shapes what stands on both sides
//   of it: a joiner between two emoji (a family, a profession), or either between letters or marks
//   of one script that joins or forms conjuncts (Persian words, Indic conjuncts), never Latin.
// Unpaired surrogates become U+FFFD. Cleaning clean text changes nothing.
QString cleanedListText(QStringView text);

// Whether UTF-8 text may hold anything cleanedListText() drops; false means it surely does not
// (plain printable ASCII and most other scripts), so the common case costs one pass over bytes.
bool mayNeedCleaning(QByteArrayView utf8) noexcept;

// Whether one UTF-16 unit or code point is among those cleanedListText() may drop.
bool isHiddenCharacter(char32_t codePoint) noexcept;

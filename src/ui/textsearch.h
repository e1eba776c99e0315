#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QString>
#include <QVarLengthArray>

// Finds a fixed text inside many others, ignoring letter case the way QString's
// Qt::CaseInsensitive comparisons do (Unicode simple case folding) and keeping accents: "tele"
// finds "TELE" but not "télé".
//
// Built once per search and then run over every haystack, it is much faster than
// QStringView::contains(..., Qt::CaseInsensitive) on long lists: candidate positions for the
// needle's first character are found eight code units at a time.
class CaseInsensitiveMatcher {
public:
    // `needle` must not be empty.
    explicit CaseInsensitiveMatcher(QStringView needle);

    bool isFoundIn(QStringView haystack) const noexcept;
    bool isFoundIn(const QString &haystack) const noexcept { return isFoundIn(QStringView(haystack)); }
    // One byte a character (ISO Latin-1), as a channel list keeps most names.
    bool isFoundIn(QLatin1StringView haystack) const noexcept;
    // Latin-1 or UTF-16 text (never UTF-8).
    bool isFoundIn(QAnyStringView haystack) const noexcept;

private:
    bool matchesAt(const char16_t *at, const char16_t *end) const noexcept;
    bool matchesAt(const unsigned char *at, const unsigned char *end) const noexcept;

    QVarLengthArray<char32_t, 32> foldedNeedle_; // code points, case-folded
    // The code units whose folding is the needle's first (second) code point; empty when that code
    // point is outside the Basic Multilingual Plane or too many units fold to it (then every
    // position is a candidate).
    QVarLengthArray<char16_t, 4> firstUnits_;
    QVarLengthArray<char16_t, 4> secondUnits_;
    // Those of the first (second) units below U+0100; none while there are first (second) units
    // means no Latin-1 text holds the needle.
    QVarLengthArray<unsigned char, 4> firstBytes_;
    QVarLengthArray<unsigned char, 4> secondBytes_;
};

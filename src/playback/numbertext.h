#pragma once

#include <QString>

#include <string>

// The shortest decimal text that reads back as the same 64-bit float ("0.35", "10", "1e+21").
// Independent of the locale.
std::string shortestDecimalText(double value);

// A number as page script reads it: the shortest round-trip decimal in fixed notation, with ".0" on
// whole numbers (-10.0, 0.35, 1.0, 100000.0, 0.0005: never an exponent); NaN and infinities in their
// script spelling.
QString scriptNumberText(double value);

#pragma once
// Shortening of legend texts to the words that tell the entries apart.
#include <QStringList>

namespace kv {

// "_" and "-" count as blanks, except a "-" that is the sign of a number (it starts a word or
// follows a character that is neither letter nor digit, and a digit or "." follows it).
// Words common to every text are removed once; words still in every text are removed entirely.
// A single text is kept whole. Throws kv::Error for an empty list.
QStringList legshorten(const QStringList& texts);

}  // namespace kv

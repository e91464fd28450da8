/*
 * Turns a registry's recorded connections into text rows and compares them with an expected table
 * as multisets. madeRows formats the entries from a starting index on. compareRows reports rows
 * made more often than expected and rows expected more often than made, and returns an empty
 * string when both lists match.
 */
#include "tests/support/wiring_rows.h"

#include <algorithm>

#include "common/widgets/guarded_connect.h"

namespace kvtest {

QStringList madeRows(const kv::connectionRegistry& registry, std::size_t from) {
  QStringList made;
  const auto& all = registry.connections();
  // A from at or past the end gives an empty list.
  for (std::size_t i = from; i < all.size(); ++i) {
    const kv::wiredConnection& c = all[i];
    // Example: widget ok, signal clicked, handler save and args {1,2} give "ok clicked save 1,2";
    // without args there is no trailing space.
    made << c.widget + " " + c.signal + " " + c.handler + (c.args.isEmpty() ? QString() : " " + c.args.join(","));
  }
  return made;
}

QString compareRows(QStringList made, QStringList expected) {
  std::sort(made.begin(), made.end());
  std::sort(expected.begin(), expected.end());
  QStringList unplanned, missing;
  for (const QString& r : made)
    if (made.count(r) > expected.count(r) && !unplanned.contains(r)) unplanned << r;
  for (const QString& r : expected)
    if (expected.count(r) > made.count(r) && !missing.contains(r)) missing << r;
  QString out;
  if (!unplanned.isEmpty()) out += "made but not in the tables:\n" + unplanned.join("\n") + "\n";
  if (!missing.isEmpty()) out += "in the tables but not made:\n" + missing.join("\n") + "\n";
  return out;
}

QString compareRows(const QStringList& made, std::initializer_list<const char*> expected) {
  QStringList rows;
  for (const char* r : expected) rows << QString::fromUtf8(r);
  return compareRows(made, rows);
}

}  // namespace kvtest

#pragma once
// A connection registry's record as rows of a wiring table, and the comparison with a table.
#include <cstddef>
#include <initializer_list>

#include <QString>
#include <QStringList>

namespace kv {
class connectionRegistry;
}

namespace kvtest {

// "widget signal handler" and the fixed arguments joined by ",", for the registry's connections
// from the from-th on (the ones made after a count taken earlier).
QStringList madeRows(const kv::connectionRegistry& registry, std::size_t from = 0);

// Rows lost, doubled or unplanned, with the table: empty when made is the table.
QString compareRows(QStringList made, QStringList expected);
QString compareRows(const QStringList& made, std::initializer_list<const char*> expected);

}  // namespace kvtest

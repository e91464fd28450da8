#pragma once
// The workspace's connection table: the menu bar's rows and calling a handler by name. Each row
// that connects is recorded in the workspace's wiring registry.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

class QObject;

namespace kv {

class coreWindow;

// Connects the menu bar's rows of the table; the bar calls it once it is made.
void connectMenuRows(coreWindow* ws);

// Calls a handler of target by name with the leading values its parameters take; false when
// it has no such handler.
bool callHandler(QObject* target, const QString& name, const QVariantList& values);

}  // namespace kv

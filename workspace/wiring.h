#pragma once
// The workspace's connection table: the menu bar's rows, calling a handler by name, and the
// table as text for checking it.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

class QObject;

namespace kv {

class coreWindow;

struct WiringRowText {
  QString widget;   // "owner.objectName", the owner left out for the workspace's own widgets
  QString signal;
  QString handler;
  QStringList args;  // fixed arguments; "<value>" is the signal's value, "<checked>"/"<state>" the sender's
};

std::vector<WiringRowText> wiringTableText();

// Connects the menu bar's rows of the table; the bar calls it once it is made.
void connectMenuRows(coreWindow* ws);

// Calls a handler of target by name with the leading values its parameters take; false when
// it has no such handler.
bool callHandler(QObject* target, const QString& name, const QVariantList& values);

}  // namespace kv

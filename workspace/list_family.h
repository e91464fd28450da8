#pragma once
// The list widgets of the workspace's form: every add and remove button follows one insert and
// one remove rule; with Data > Clear Lists, the + of the background points and the two readers.
#include <functional>

#include <QObject>
#include <QStringList>

class QComboBox;
class QListWidget;

namespace kv {

class coreWindowForm;

class listFamily : public QObject {
  Q_OBJECT
 public:
  // clearBackground empties the background entries, which Clear Lists also clears.
  listFamily(const coreWindowForm& form, std::function<void()> clearBackground, QObject* parent);

  // Reached by name from the workspace's connection table (workspace/wiring.cpp).
  Q_INVOKABLE void yaddBtn();
  Q_INVOKABLE void yremBtn();
  Q_INVOKABLE void xaddBtn();
  Q_INVOKABLE void xremBtn();
  Q_INVOKABLE void yraddBtn();
  Q_INVOKABLE void yrremBtn();
  Q_INVOKABLE void xraddBtn();
  Q_INVOKABLE void xrremBtn();
  Q_INVOKABLE void fxaddBtn();
  Q_INVOKABLE void fxremBtn();
  Q_INVOKABLE void fyaddBtn();
  Q_INVOKABLE void fyremBtn();
  Q_INVOKABLE void flzaddBtn();
  Q_INVOKABLE void flzremBtn();
  Q_INVOKABLE void frzaddBtn();
  Q_INVOKABLE void frzremBtn();
  Q_INVOKABLE void dataaddBtn();
  Q_INVOKABLE void dataremBtn();
  Q_INVOKABLE void clearLists();
  Q_INVOKABLE void xbgaddBtn();

  QStringList getitems(const QListWidget* list) const;
  QStringList getitemsqc(const QComboBox* box) const;

 private:
  // The widgets are read at each call: the form is bound before the family is made.
  const coreWindowForm& form_;
  std::function<void()> clearBackground_;
};

}  // namespace kv

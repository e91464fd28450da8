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

  // The buttons' handlers, connected by the workspace (workspace/wiring.cpp).
  void yaddBtn();
  void yremBtn();
  void xaddBtn();
  void xremBtn();
  void yraddBtn();
  void yrremBtn();
  void xraddBtn();
  void xrremBtn();
  void fxaddBtn();
  void fxremBtn();
  void fyaddBtn();
  void fyremBtn();
  void flzaddBtn();
  void flzremBtn();
  void frzaddBtn();
  void frzremBtn();
  void dataaddBtn();
  void dataremBtn();
  void clearLists();
  void xbgaddBtn();

  QStringList getitems(const QListWidget* list) const;
  QStringList getitemsqc(const QComboBox* box) const;

 private:
  // The widgets are read at each call: the form is bound before the family is made.
  const coreWindowForm& form_;
  std::function<void()> clearBackground_;
};

}  // namespace kv

#pragma once
// The colour list of one slice figure: the user composes an ordered list of colours.
#include <array>

#include <QDialog>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include "common/widgets/guarded_connect.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv {

class clrDlg : public QDialog {
  Q_OBJECT
 public:
  // kind is the window title; uisize sizes the window (a twelfth of its width by its height / 3.5).
  clrDlg(const QString& kind, QRect uisize, const QString& defaultColor, const QStringList& items);

  QString kind;
  QRect uisize_main;
  // The colours the drawing code uses: red, green, blue on 0..1; filled when the window closes.
  QList<std::array<double, 3>> cListItems;
  // The last colour chosen, as #rrggbb and on 0..1.
  QString clrgen_hex;
  std::array<double, 3> clrgen_rgb{0, 0, 0};

  QLineEdit* clrtext = nullptr;
  QPushButton* chooseBtn = nullptr;
  QPushButton* addBtn = nullptr;
  QPushButton* remBtn = nullptr;
  QListWidget* cList = nullptr;
  // The window's own buttons; a failure goes to the exception log.
  connectionRegistry wiring;

  // "(r, g, b)" with each component on 0..255 written as a whole number and ".0".
  static QString colorText(const std::array<double, 3>& rgb);

  // Choose: the colour dialog's accepted colour becomes the current colour; the field shows it.
  void openColorDialog();
  // "+": the field's text as a new item, after the selected one, or at the top (appended to an empty list).
  void claddBtn();
  // "-": the selected item, or the first.
  void clremBtn();
  // Empties the list and fills it with texts, each on the colour it names.
  static void addItems(QListWidget* list, const QStringList& texts);
  static QStringList getItems(const QListWidget* list);
  // Escape rejects a dialog, which hides it without a close event: here it closes the window.
  void reject() override;

 protected:
  // Turns the items into cListItems; an item that does not parse takes the wheel colour of its place.
  void closeEvent(QCloseEvent* event) override;

 private:
  void showCurrentColor();
};

}  // namespace kv

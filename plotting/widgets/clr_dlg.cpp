/*
 * A colour-list window. Its field shows the current colour as "(r, g, b)" on 0..255, with its hex
 * as the background. The chooser replaces that colour, and + and - insert or remove entries next
 * to the selected row. On close, each list text becomes an rgb triple on 0..1 in cListItems, and a
 * text that does not parse takes a colour from the wheel by its row. Rejecting only closes, so the
 * close handler always runs.
 */
#include "plotting/widgets/clr_dlg.h"

#include <cmath>
#include <optional>

#include <QCloseEvent>
#include <QColorDialog>

#include <QColor>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "common/number_text.h"
#include "common/widgets/default_button.h"
#include "plotting/colour_wheel.h"

namespace kv {

namespace {

// "(r, g, b)" on 0..255 as the window writes it: parentheses dropped, split at ", ".
std::optional<std::array<double, 3>> parseColourText(QString text) {
  // "(0, 128, 255)" becomes "0, 128, 255" and splits into three parts, and 128 gives about 0.502.
  // "0,128,255" without spaces does not split into three, so it yields none.
  text.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
  const QStringList parts = text.split(QStringLiteral(", "));
  if (parts.size() != 3) return std::nullopt;
  std::array<double, 3> c{};
  for (int k = 0; k < 3; ++k) {
    const auto v = pyFloat(parts[k]);
    if (!v) return std::nullopt;
    c[size_t(k)] = *v / 255.0;
  }
  return c;
}

}  // namespace

clrDlg::clrDlg(const QString& k, QRect uisize, const QString& defaultColor, const QStringList& items)
    : QDialog(nullptr), kind(k), uisize_main(uisize) {
  setWindowTitle(kind);
  // The window takes a twelfth of the main width and 1/3.5 of its height, so 1200x700 gives
  // 100x200.
  resize(static_cast<int>(uisize.width() / 12.0), static_cast<int>(uisize.height() / 3.5));

  const QColor c(defaultColor);
  clrgen_hex = c.name(QColor::HexRgb);
  // The components are kept on 0..1, and colorText scales them back to 0..255 for the field.
  clrgen_rgb = {c.redF(), c.greenF(), c.blueF()};

  auto* grid = new QGridLayout(this);
  clrtext = new QLineEdit(colorText(clrgen_rgb), this);
  clrtext->setObjectName(QStringLiteral("clrtext"));
  clrtext->setStyleSheet(QStringLiteral("color: black; background-color: ") + clrgen_hex);
  grid->addWidget(clrtext, 0, 0, 1, 2);

  chooseBtn = new QPushButton(QStringLiteral("Choose"), this);
  chooseBtn->setObjectName(QStringLiteral("chooseBtn"));
  chooseBtn->setMaximumSize(150, 30);
  grid->addWidget(chooseBtn, 1, 0, 1, 2);

  addBtn = new QPushButton(QStringLiteral("+"), this);
  addBtn->setObjectName(QStringLiteral("addBtn"));
  addBtn->setMaximumSize(75, 30);
  grid->addWidget(addBtn, 2, 0);
  remBtn = new QPushButton(QStringLiteral("-"), this);
  remBtn->setObjectName(QStringLiteral("remBtn"));
  remBtn->setMaximumSize(75, 30);
  grid->addWidget(remBtn, 2, 1);
  // Return in the colour field keeps the typed text and opens no chooser.
  withoutDefaultButton(this);

  cList = new QListWidget(this);
  cList->setObjectName(QStringLiteral("cList"));
  cList->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->addWidget(cList, 3, 0, 1, 2);
  // A text that QColor accepts as a colour name gets that colour as its background; any other text
  // keeps the default.
  addItems(cList, items);

  KV_CONNECT(wiring, chooseBtn, &QPushButton::clicked, this, &clrDlg::openColorDialog);
  KV_CONNECT(wiring, addBtn, &QPushButton::clicked, this, &clrDlg::claddBtn);
  KV_CONNECT(wiring, remBtn, &QPushButton::clicked, this, &clrDlg::clremBtn);
}

void clrDlg::showCurrentColor() {
  clrtext->setText(colorText(clrgen_rgb));
  clrtext->setStyleSheet(QStringLiteral("color: black; background-color: ") + clrgen_hex);
}

void clrDlg::openColorDialog() {
  // Cancelling gives an invalid colour, so the current colour is kept, but the field is still
  // rewritten and anything typed in it is lost.
  const QColor c = QColorDialog::getColor();
  if (c.isValid()) {
    clrgen_hex = c.name(QColor::HexRgb);
    clrgen_rgb = {c.redF(), c.greenF(), c.blueF()};
  }
  showCurrentColor();
  // This brings the window back to the front once the modal chooser has closed.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  activateWindow();
  raise();
}

void clrDlg::claddBtn() {
  // The entry takes the field's text as typed but the background of the current hex, so the two
  // can disagree after typing.
  auto* item = new QListWidgetItem(clrtext->text());
  item->setBackground(QColor(clrgen_hex));
  const QList<QListWidgetItem*> selected = cList->selectedItems();
  if (cList->count() == 0)
    cList->addItem(item);
  else if (!selected.isEmpty())
    cList->insertItem(cList->row(selected.first()) + 1, item);
  else
    cList->insertItem(0, item);
}

void clrDlg::clremBtn() {
  // This removes the selected row, or the first row when none is selected; an empty list is left
  // as it is.
  const QList<QListWidgetItem*> selected = cList->selectedItems();
  if (!selected.isEmpty())
    delete cList->takeItem(cList->row(selected.first()));
  else if (cList->count() > 0)
    delete cList->takeItem(0);
}

void clrDlg::addItems(QListWidget* list, const QStringList& texts) {
  list->clear();
  for (const QString& text : texts) {
    auto* item = new QListWidgetItem(text, list);
    const QColor bg(text);
    if (bg.isValid()) item->setBackground(bg);
  }
}

QStringList clrDlg::getItems(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

void clrDlg::closeEvent(QCloseEvent* event) {
  const QStringList texts = getItems(cList);
  QList<std::array<double, 3>> colours;
  const auto n = texts.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (auto c = parseColourText(texts[i])) {
      colours << *c;
    } else {
      // With 4 rows and row 2 unparsable, that row gets h2rgb(0.5, 1.0).
      colours << h2rgb(static_cast<double>(i) / static_cast<double>(n), 1.0);
    }
  }
  // The stored colours are replaced whole, with one triple per row in list order.
  cListItems = colours;
  // Not QDialog's closeEvent: it would reject, and rejecting closes this window again.
  event->accept();
}

void clrDlg::reject() { close(); }

QString clrDlg::colorText(const std::array<double, 3>& rgb) {
  QStringList parts;
  // 0.5 becomes 127.5 and rounds to 128.
  for (double v : rgb) parts << qpyRepr(std::round(v * 255));
  return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

}  // namespace kv

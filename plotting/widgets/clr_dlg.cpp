#include "plotting/widgets/clr_dlg.h"

#include <cmath>

#include <QColor>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "common/number_text.h"

namespace kv {

clrDlg::clrDlg(const QString& k, QRect uisize, const QString& defaultColor, const QStringList& items)
    : QDialog(nullptr), kind(k), uisize_main(uisize) {
  setWindowTitle(kind);
  resize(static_cast<int>(uisize.width() / 12.0), static_cast<int>(uisize.height() / 3.5));

  const QColor c(defaultColor);
  clrgen_hex = c.name(QColor::HexRgb);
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

  cList = new QListWidget(this);
  cList->setObjectName(QStringLiteral("cList"));
  cList->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->addWidget(cList, 3, 0, 1, 2);
  for (const QString& text : items) {
    auto* item = new QListWidgetItem(text, cList);
    const QColor bg(text);
    if (bg.isValid()) item->setBackground(bg);
  }
}

QString clrDlg::colorText(const std::array<double, 3>& rgb) {
  QStringList parts;
  for (double v : rgb) parts << qpyRepr(std::round(v * 255));
  return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

}  // namespace kv

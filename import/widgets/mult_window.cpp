/*
 * Builds a dialog holding one list with extended selection and one button below it, its title made
 * from the two labels it is given; filling the list and acting on the choice are left to the
 * caller.
 */
#include "import/widgets/mult_window.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

multWindow::multWindow(const QStringList& sourceLabels) : QDialog(nullptr) {
  const QString label = sourceLabels.value(0);
  const QString buttonText = sourceLabels.value(1);
  // The label is joined on as is, so it must bring its own leading space; only the title
  // lowercases the button text.
  setWindowTitle(QStringLiteral("Choose multiple") + label + QStringLiteral(" to ") + buttonText.toLower());

  auto* layout = new QVBoxLayout(this);
  list = new QListWidget(this);
  list->setObjectName(QStringLiteral("list"));
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(list);

  button = new QPushButton(buttonText, this);
  button->setObjectName(QStringLiteral("button"));
  button->setMaximumSize(100, 32);
  layout->addWidget(button);
}

}  // namespace kv

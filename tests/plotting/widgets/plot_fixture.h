/*
 * Fixture shared by the plotting widget tests: each test gets its own project window, takes its
 * workspace and turns xyz mode on. Its helpers build grid maps, add them to the data box, fill the
 * range fields, pick a plot mode, press Plot and read the last status message.
 */
#pragma once
// A workspace inside a project window with maps z(x, y) in its data dictionary.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStatusBar>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/widgets/plot_drawn.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"

namespace kv {

// n evenly spaced values from a to b, both ends included.
inline Eigen::ArrayXd ramp(Eigen::Index n, double a, double b) { return Eigen::ArrayXd::LinSpaced(n, a, b); }

class PlotWindow : public ::testing::Test {
 public:
  void SetUp() override {
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Project"));
    ws = pw->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    // click also emits clicked, which setChecked alone does not.
    if (!ws->impw()->xyz->isChecked()) ws->impw()->xyz->click();
  }

  // x 0..10 step 1, y 0..5 step 0.5, z = f(x, y).
  static DataSet gridMap(const QString& key, const std::function<double(double, double)>& f) {
    Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(11, 0, 10);
    Eigen::ArrayXd w = Eigen::ArrayXd::LinSpaced(11, 0, 5);
    // Rows follow y and columns follow x, so d(i, j) is z at x = t[j], y = w[i].
    RowMajorArray d(w.size(), t.size());
    for (Eigen::Index i = 0; i < w.size(); ++i)
      for (Eigen::Index j = 0; j < t.size(); ++j) d(i, j) = f(t[j], w[i]);
    return DataSet::map(key, t, w, d);
  }

  // Stores the set under its key and selects it as the data box's current entry.
  void addMap(const DataSet& s) {
    ws->d[s.a] = s;
    ws->dataBox->addItem(s.a);
    ws->dataBox->setCurrentIndex(ws->dataBox->count() - 1);
  }

  // xbgValue is set to 0 on every call.
  void setFields(const QString& x, const QString& y, const QString& xmin = "0", const QString& xmax = "10",
                 const QString& ymin = "0", const QString& ymax = "5") {
    ws->xValue->setText(x);
    ws->yValue->setText(y);
    ws->xminValue->setText(xmin);
    ws->xmaxValue->setText(xmax);
    ws->yminValue->setText(ymin);
    ws->ymaxValue->setText(ymax);
    ws->xbgValue->setText("0");
  }

  // Checking the action selects the plot mode.
  void setMode(QAction* mode) { mode->setChecked(true); }
  // Clears the status bar first so status() reports only this plot's message.
  void plot() {
    pw->statusBar()->clearMessage();
    ws->submitButton->click();
  }
  QString status() const { return kvtest::lastStatus(pw->statusBar()); }

  // Keeps lines whose role is Data, leaving cursors and other lines out.
  static std::vector<Line*> dataLines(Axes* ax) {
    std::vector<Line*> out;
    for (Line* l : ax->lines())
      if (l->role() == LineRole::Data) out.push_back(l);
    return out;
  }

  static void fill(QListWidget* list, const QStringList& rows) {
    list->clear();
    list->addItems(rows);
  }

  kvtest::FreshHome home;
  std::unique_ptr<projectWindow> pw;
  coreWindow* ws = nullptr;
};

}  // namespace kv

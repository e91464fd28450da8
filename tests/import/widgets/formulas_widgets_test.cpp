/*
 * Drives the formulas area of a workspace window. It covers the operator box that shows or hides
 * the custom-formula field, and the background list built from the operator and the data box. It
 * also covers the formula wrappers that evaluate an expression over named inputs. Each test gets a
 * new coreWindow and a kvtest::FreshHome from the fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "import/formula.h"
#include "import/widgets/formulas_area.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

// Gathers each row's text in list order, so a whole list can be compared at once.
QStringList listRows(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

class OperatorWidgets : public ::testing::Test {
 protected:
  // home is declared before ws, so it is built first and destroyed after the window.
  void SetUp() override { ws = std::make_unique<coreWindow>(qApp, QRect(0, 0, 800, 500), nullptr); }

  void pickOperator(const QString& op) {
    QComboBox* bgvalue = ws->formulas().bgvalue;
    kvtest::chooseEntry(bgvalue, op);
  }

  kvtest::FreshHome home;
  std::unique_ptr<coreWindow> ws;
};

// The custom field is hidden at start and shown only while Custom is the operator.
TEST_F(OperatorWidgets, CustomFormulaFieldShowsOnlyForCustom) {
  EXPECT_TRUE(ws->formulas().fdValue->isHidden());
  // Every operator used below must be offered before any is picked.
  for (const QString op : {"Subtract", "Add", "Divide", "Multiply", "Mirror", "Custom", "None"})
    ASSERT_GE(ws->formulas().bgvalue->findText(op), 0) << op.toStdString();
  pickOperator("Custom");
  EXPECT_FALSE(ws->formulas().fdValue->isHidden());
  pickOperator("Mirror");
  EXPECT_TRUE(ws->formulas().fdValue->isHidden());
  pickOperator("Custom");
  // Going from Custom straight to None hides the field again.
  pickOperator("None");
  EXPECT_TRUE(ws->formulas().fdValue->isHidden());
}

TEST_F(OperatorWidgets, BackgroundListFollowsTheInsertRuleAndDrivesTheApplyBox) {
  // The apply box stays disabled while the background list is empty.
  EXPECT_FALSE(ws->formulas().bgdataCb->isEnabled());
  pickOperator("Subtract");
  ws->formulas().bgdataAddButton->click();  // empty data box: nothing
  EXPECT_EQ(ws->formulas().bgdataList->count(), 0);
  EXPECT_FALSE(ws->formulas().bgdataCb->isEnabled());

  ws->dataBox->addItems({"K1", "K2"});
  ws->dataBox->setCurrentIndex(0);
  // An entry reads as the operator, an arrow and the data box's current key.
  ws->formulas().bgdataAddButton->click();
  EXPECT_EQ(listRows(ws->formulas().bgdataList), QStringList({"Subtract -> K1"}));
  EXPECT_TRUE(ws->formulas().bgdataCb->isEnabled());

  // With the first row selected a copy goes in below it; with none selected, on top.
  ws->formulas().bgdataList->item(0)->setSelected(true);
  // Row 0 is selected, so its copy goes in below it, giving two Subtract rows.
  ws->formulas().bgdataAddButton->click();
  ws->formulas().bgdataList->clearSelection();
  pickOperator("Divide");
  ws->dataBox->setCurrentIndex(1);
  // With the selection cleared, the Divide entry goes on top.
  ws->formulas().bgdataAddButton->click();
  EXPECT_EQ(listRows(ws->formulas().bgdataList), QStringList({"Divide -> K2", "Subtract -> K1", "Subtract -> K1"}));

  // An entry keeps the operator it was made with.
  pickOperator("Add");
  // Changing the operator afterwards does not relabel rows already made.
  EXPECT_EQ(ws->formulas().bgdataList->item(0)->text(), "Divide -> K2");

  ws->formulas().bgdataList->item(2)->setSelected(true);
  // The selected last row goes first. Each further click takes away one more row, here the top
  // one, until the list is empty and the apply box is disabled again.
  ws->formulas().bgdataRemButton->click();
  EXPECT_EQ(listRows(ws->formulas().bgdataList), QStringList({"Divide -> K2", "Subtract -> K1"}));
  EXPECT_TRUE(ws->formulas().bgdataCb->isEnabled());
  ws->formulas().bgdataRemButton->click();
  EXPECT_EQ(listRows(ws->formulas().bgdataList), QStringList({"Subtract -> K1"}));
  ws->formulas().bgdataRemButton->click();
  EXPECT_EQ(ws->formulas().bgdataList->count(), 0);
  EXPECT_FALSE(ws->formulas().bgdataCb->isEnabled());
  // Removing from an empty list does nothing.
  ws->formulas().bgdataRemButton->click();
  EXPECT_EQ(ws->formulas().bgdataList->count(), 0);
}

TEST_F(OperatorWidgets, FormulaWrappersBindTheirInputs) {
  const Eigen::ArrayXd x = (Eigen::ArrayXd(3) << 400, 620, 1240).finished();
  const Eigen::ArrayXd y = (Eigen::ArrayXd(3) << 1, 2, 3).finished();
  // fx binds the array to x: 1240/400 = 3.1 and 1240/1240 = 1.0.
  const Eigen::ArrayXd fx = ws->formulas().fx("1240/x", x);
  ASSERT_EQ(fx.size(), 3);
  EXPECT_DOUBLE_EQ(fx(0), 3.1);
  EXPECT_DOUBLE_EQ(fx(2), 1.0);
  EXPECT_DOUBLE_EQ(ws->formulas().fx("1240/x", 620.0), 2.0);
  // Each wrapper has its own names. fx and flx take x, fy takes y, and flz and frz take z. fly and
  // fry take y first and x second, so y-x with (2, 3) gives -1.
  EXPECT_DOUBLE_EQ(ws->formulas().flx("-x**2", 3.0), -9.0);
  EXPECT_DOUBLE_EQ(ws->formulas().fy("y*2", 4.0), 8.0);
  EXPECT_DOUBLE_EQ(ws->formulas().flz("z+1", 1.0), 2.0);
  EXPECT_DOUBLE_EQ(ws->formulas().frz("z-1", 1.0), 0.0);
  EXPECT_DOUBLE_EQ(ws->formulas().fly("y*x", 2.0, 3.0), 6.0);
  EXPECT_DOUBLE_EQ(ws->formulas().fry("y-x", 2.0, 3.0), -1.0);

  // A single-number result is spread over the input; an array over a single number is refused.
  const Eigen::ArrayXd spread = ws->formulas().fly("5", y, x);
  // The constant 5 is spread over y's three samples.
  ASSERT_EQ(spread.size(), 3);
  EXPECT_TRUE((spread == 5.0).all());
  // A three-element result from one scalar input is refused.
  EXPECT_THROW(ws->formulas().fx("linspace(0,1,3)", 1.0), FormulaError);

  // Names outside a use's inputs are errors.
  EXPECT_THROW(ws->formulas().fly("y*z", y, x), FormulaError);
  // fx binds only x, fly has no z and flz has no p.
  EXPECT_THROW(ws->formulas().fx("y", x), FormulaError);
  EXPECT_THROW(ws->formulas().flz("p[0]", y), FormulaError);
  // An empty formula is refused as well.
  EXPECT_THROW(ws->formulas().fy("", y), FormulaError);
}

}  // namespace
}  // namespace kv

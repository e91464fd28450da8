/*
 * Tests how axis labels, font size and the get-limit buttons act on the window's figures. Labels
 * typed in the import window pass through importAxesLabels into the options windows, and a refine
 * carries the options windows' texts onto the axes. The import window's xy button switches the
 * data mode, which changes where each label goes. The fixture's topZ gives whichever z-label field
 * the 2D options window has, and logSize lets a test see that a failure was written to the
 * exception log.
 */
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include "common/paths.h"
#include <QDir>
#include <QFileInfo>
#include <QSpinBox>

#include "common/paths.h"
#include "tests/plotting/widgets/plot_fixture.h"

namespace kv {
namespace {

class InteractLabels : public PlotWindow {
 protected:
  // The 2D options window may have no graphZlabel; its graphVlabel then stands in, so the tests
  // read and write the same field either way.
  QLineEdit* topZ() const {
    return ws->figures().opts2DW->graphZlabel ? ws->figures().opts2DW->graphZlabel : ws->figures().opts2DW->graphVlabel;
  }
  // A log that does not exist yet counts as 0 bytes, so a test still sees growth when the first
  // logged failure creates the file.
  qint64 logSize() const {
    const QFileInfo f(QDir(userFolder()).filePath(QStringLiteral(".logs/Exception logs.txt")));
    return f.exists() ? f.size() : 0;
  }
};

// In the map mode x labels the left slice's horizontal axis, y the right slice's, and z both
// vertical axes and the map's top label.
TEST_F(InteractLabels, PresetLabelsFillTheOptionsWindowsByDataMode) {
  ws->impw()->xlabel->setText("Energy (eV)");
  ws->impw()->ylabel->setText("Delay (ps)");
  ws->impw()->zlabel->setText("Counts");
  ws->importAxesLabels();
  EXPECT_EQ(ws->figures().optsDynW->graphVlabel->text(), "Counts");
  EXPECT_EQ(ws->figures().optsDynW->graphHlabel->text(), "Energy (eV)");
  EXPECT_EQ(ws->figures().optsSpecW->graphVlabel->text(), "Counts");
  EXPECT_EQ(ws->figures().optsSpecW->graphHlabel->text(), "Delay (ps)");
  EXPECT_EQ(topZ()->text(), "Counts");

  // In xy mode both slices run along x and show y upward, and the map's z field is emptied.
  ws->impw()->xy->click();
  ws->impw()->xlabel->setText("Energy (eV)");
  ws->impw()->ylabel->setText("Counts");
  ws->importAxesLabels();
  EXPECT_EQ(ws->figures().optsDynW->graphVlabel->text(), "Counts");
  EXPECT_EQ(ws->figures().optsDynW->graphHlabel->text(), "Energy (eV)");
  EXPECT_EQ(ws->figures().optsSpecW->graphVlabel->text(), "Counts");
  EXPECT_EQ(ws->figures().optsSpecW->graphHlabel->text(), "Energy (eV)");
  EXPECT_EQ(topZ()->text(), "");
}

// With refine checked, refineBtn(2) copies the option fields onto every axis; the map takes the
// left slice's horizontal label as x and the right slice's as y.
TEST_F(InteractLabels, RefineSetsTheLabelsOfEveryFigure) {
  topZ()->setText("Counts");
  ws->figures().optsDynW->graphHlabel->setText("Energy (eV)");
  ws->figures().optsSpecW->graphHlabel->setText("Delay (ps)");
  ws->refinecb->setChecked(true);
  ws->refineBtn(2);
  EXPECT_EQ(ws->figures().axdyn->xlabel(), "Energy (eV)");
  EXPECT_EQ(ws->figures().axdyn->ylabel(), "Counts");
  EXPECT_EQ(ws->figures().axspec->xlabel(), "Delay (ps)");
  EXPECT_EQ(ws->figures().axspec->ylabel(), "Counts");
  EXPECT_EQ(ws->figures().ax2D->xlabel(), "Energy (eV)");
  EXPECT_EQ(ws->figures().ax2D->ylabel(), "Delay (ps)");
  EXPECT_EQ(ws->drawn().ztoplb, "Counts");

  // Unchecked and in xy mode, the slices fall back to the plain X and Y and the map's labels are
  // emptied.
  ws->impw()->xy->click();
  ws->refinecb->setChecked(false);
  ws->refineBtn(0);
  EXPECT_EQ(QStringList({ws->figures().axdyn->xlabel(), ws->figures().axdyn->ylabel(), ws->figures().axspec->xlabel(),
                         ws->figures().axspec->ylabel()}),
            QStringList({"X", "Y", "X", "Y"}));
  EXPECT_EQ(ws->figures().ax2D->xlabel(), "");
  EXPECT_EQ(ws->figures().ax2D->ylabel(), "");
  EXPECT_EQ(ws->drawn().ztoplb, "");
}

TEST_F(InteractLabels, FontSizeRemakesBothLegendsKeepingTheirTexts) {
  addMap(gridMap("T-10K_scan", [](double x, double y) { return x + y; }));
  ws->figures().optsDynW->needShortLeg->setChecked(true);
  ws->legcb->setChecked(true);
  setFields("3", "1");
  setMode(ws->singleMode);
  plot();
  ASSERT_EQ(status(), QStringLiteral("Success!"));
  ASSERT_NE(ws->figures().axdyn->currentLegend(), nullptr);
  ASSERT_NE(ws->figures().axspec->currentLegend(), nullptr);
  const QStringList leftTexts = ws->figures().axdyn->currentLegend()->texts();
  const QStringList rightTexts = ws->figures().axspec->currentLegend()->texts();
  const std::vector<Line*> leftNamed = ws->figures().axdyn->currentLegend()->entryLines();
  // Switches between 12 and 11 so the size changes whatever it started at.
  ws->fontsizeval->setValue(ws->fontsizeval->value() == 12 ? 11 : 12);
  const double n = ws->fontsizeval->value();
  for (Axes* ax : {ws->figures().axdyn, ws->figures().axspec}) {
    ASSERT_NE(ax->currentLegend(), nullptr);
    EXPECT_EQ(ax->currentLegend()->props().fontSize, n);
    EXPECT_EQ(ax->labelFontSize(AxisWhich::X), n);
    EXPECT_EQ(ax->tickLabelSize(AxisWhich::Y), n);
  }
  EXPECT_EQ(ws->figures().axdyn->currentLegend()->texts(), leftTexts);
  EXPECT_EQ(ws->figures().axspec->currentLegend()->texts(), rightTexts);
  // The remade left legend still names the very same Line objects, not copies.
  EXPECT_EQ(ws->figures().axdyn->currentLegend()->entryLines(), leftNamed);
  EXPECT_EQ(ws->figures().ax2D->labelFontSize(AxisWhich::X), n);
}

// A get button writes the data's limit rounded away from the data, so the limit always lies
// outside every point.
TEST_F(InteractLabels, GetLimitButtonsRoundOutward) {
  const QString key = QStringLiteral("m");
  Eigen::ArrayXd t = Eigen::ArrayXd::LinSpaced(5, 401.3, 799.7);
  Eigen::ArrayXd w(3);
  w << 2.04, std::nan(""), -1.06;
  // Nothing happens while the dictionary is empty.
  ws->xminValue->setText("keep");
  ws->getxminButton->click();
  EXPECT_EQ(ws->xminValue->text(), "keep");

  addMap(DataSet::map(key, t, w, RowMajorArray::Zero(3, 5)));
  struct Row {
    QPushButton* button;
    QLineEdit* field;
    const char* xyz;
  };
  // Maps round to two significant figures: x 401.3 goes down to 4.0e+02 and 799.7 up to 8.0e+02, y
  // -1.06 down to -1.1 and 2.04 up to 2.1; the NaN row leaves these limits unchanged.
  const Row rows[] = {{ws->getxminButton, ws->xminValue, "4.0e+02"},
                      {ws->getxmaxButton, ws->xmaxValue, "8.0e+02"},
                      {ws->getyminButton, ws->yminValue, "-1.1e+00"},
                      {ws->getymaxButton, ws->ymaxValue, "2.1e+00"}};
  for (const Row& r : rows) {
    r.button->click();
    EXPECT_EQ(r.field->text(), QString::fromLatin1(r.xyz));
  }

  // Curves round to three significant figures: 401.3 to 4.01e+02, 799.7 to 8.00e+02, and the
  // constant 0.123456 up to 1.24e-01.
  ws->impw()->xy->click();
  ws->d[key] = DataSet::curve(key, t, t * 0 + 0.123456);
  ws->getxminButton->click();
  EXPECT_EQ(ws->xminValue->text(), "4.01e+02");
  ws->getxmaxButton->click();
  EXPECT_EQ(ws->xmaxValue->text(), "8.00e+02");
  ws->getymaxButton->click();
  EXPECT_EQ(ws->ymaxValue->text(), "1.24e-01");

  // A current key missing from the dictionary: logged and told in a red note, the field stays.
  ws->dataBox->addItem("gone");
  // The box now names a key that the dictionary ws->d does not hold.
  ws->dataBox->setCurrentText("gone");
  const qint64 before = logSize();
  pw->statusBar()->clearMessage();
  ws->getxminButton->click();
  // The field keeps the value from the last successful press.
  EXPECT_EQ(ws->xminValue->text(), "4.01e+02");
  EXPECT_GT(logSize(), before);
  EXPECT_TRUE(status().contains(QStringLiteral("No data set named gone"))) << status().toStdString();
}

}  // namespace
}  // namespace kv

/*
 * Extends the navigation toolbar. After a zoom or a pan it can write the new view back into range
 * fields or into image-region spin boxes, and its context menu copies the figure to the clipboard
 * as SVG or PNG or releases it into a window of its own. zoom and pan call the base first and then
 * writeRegion or writeRanges. writeRanges records the limits while a zoom or pan mode is on, and
 * once the mode is off it turns the change of the limits into new field texts. The SVG copy font
 * is one process-wide setting shared by every toolbar.
 */
#include "plotting/widgets/navigation_toolbar_new.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/new_figure.h"

namespace kv {

namespace {

// Function-local statics hold the font family and size that every toolbar shares; they stay unset
// until setSvgCopyStyle writes them.
QString& svgFamily() {
  static QString family;
  return family;
}

double& svgFontSize() {
  static double size = 0;
  return size;
}

// Equation toolbars show only the Home, Pan and Save buttons.
QList<NavigationToolbar::Button> buttonSet(bool isEquation) {
  using B = NavigationToolbar::Button;
  return isEquation ? QList<B>{B::Home, B::Pan, B::Save} : NavigationToolbar::standardButtons();
}

// Text that pyFloat cannot parse throws an Error naming the field and its text, and writeRanges
// logs it.
double fieldValue(const QLineEdit* field) {
  const auto v = pyFloat(field->text());
  if (!v) throw Error(QStringLiteral("The field %1 does not hold a number: %2").arg(field->objectName(), field->text()));
  return *v;
}

// Moves the two fields' range by the view's change; downward data swap the roles of the two ends.
void writePair(QLineEdit* minField, QLineEdit* maxField, bool downward, double dL, double dR, double W) {
  // Example: fields 0 and 10 (span 10) with a start view W = 5, dL = 1 and dR = 0 give 2 and 10.
  // With downward set, the same numbers give 0 and 8, because each change then moves the opposite
  // end.
  const double a = fieldValue(minField), b = fieldValue(maxField);
  const double span = b - a;
  const double lo = downward ? a - span * dR / W : a + span * dL / W;
  const double hi = downward ? b - span * dL / W : b + span * dR / W;
  // As few decimals as keep the two ends apart, so that a narrow zoom never collapses to one value.
  const auto [tlo, thi] = distinctRangeText(lo, hi, 2);
  minField->setText(QString::fromStdString(tlo));
  maxField->setText(QString::fromStdString(thi));
}

// Truncates toward zero and clamps to the int range, so 12.9 gives 12, -3.7 gives -3 and a huge
// limit saturates; NaN throws.
int truncatedInt(double v) {
  if (std::isnan(v)) throw Error("The limit is not a number");
  return int(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX)));
}

}  // namespace

QString NavigationToolbar_new::svgCopyFontFamily() { return svgFamily(); }
double NavigationToolbar_new::svgCopyFontSize() { return svgFontSize(); }
// The family is always replaced, but a size of 0 or less keeps the stored size; copyFig passes
// only a family.
void NavigationToolbar_new::setSvgCopyStyle(const QString& family, double fontSize) {
  svgFamily() = family;
  if (fontSize > 0) svgFontSize() = fontSize;
}

NavigationToolbar_new::NavigationToolbar_new(PlotCanvas* figure_canvas, Axes* ax_, QApplication* app_,
                                             const toolbarOptions& o)
    : NavigationToolbar(figure_canvas, nullptr, buttonSet(o.isEquation), true),
      figCanvas(figure_canvas),
      ax(ax_),
      app(app_),
      isGraph(o.isGraph),
      autoZoomRange(o.autoZoomRange),
      needReleaseFigure(o.needReleaseFigure),
      imageMode(o.imageMode),
      imageFlavour(o.imageFlavour) {
  if (o.isEquation) {
    action(Button::Home)->setToolTip(QStringLiteral("Lorem ipsum dolor sit amet"));
    action(Button::Pan)->setToolTip(QStringLiteral("tincidunt ut laoreet"));
    action(Button::Save)->setToolTip(QStringLiteral("sollemnes in futurum"));
  }
}

// Must be called inside a catch block, because it reads std::current_exception; image toolbars log
// through the bypass path and all others through the regular one.
void NavigationToolbar_new::logFailure() const {
  if (imageFlavour || imageMode) genLogforException_bypass(std::current_exception());
  else genLogforException(std::current_exception());
}

// The region is written only in image mode and only when the zoom mode is off again after the base
// call; writeRanges runs on every toggle and uses the mode to tell a start from an end.
void NavigationToolbar_new::zoom() {
  NavigationToolbar::zoom();
  if (imageMode && mode() == Mode::None) writeRegion();
  if (autoZoomRange) writeRanges();
}

void NavigationToolbar_new::pan() {
  NavigationToolbar::pan();
  if (autoZoomRange) writeRanges();
}

// Copies the axes' limits into the four region spin boxes as truncated integers, y before x. A
// missing box is logged before anything is written; a NaN limit stops the loop at its box, and the
// boxes before it stay set.
void NavigationToolbar_new::writeRegion() {
  try {
    const regionSpinBoxes& f = regionFields;
    if (!f.xminValue || !f.xmaxValue || !f.yminValue || !f.ymaxValue) throw Error("The toolbar has no region fields");
    const auto [left, right] = ax->xlim();
    const auto [bottom, top] = ax->ylim();
    const std::pair<QSpinBox*, double> order[] = {
        {f.yminValue, bottom}, {f.ymaxValue, top}, {f.xminValue, left}, {f.xmaxValue, right}};
    for (const auto& [box, v] : order) box->setValue(truncatedInt(v));
  } catch (const Error&) {
    genLogforException_bypass(std::current_exception());
  }
}

void NavigationToolbar_new::writeRanges() {
  const zoomRangeFields& f = rangeFields;
  // Without a data-set source nothing is written, and the skip callback lets the owner hold off
  // write-back.
  if (!f.current) return;
  if (f.skip && f.skip()) return;
  try {
    // In map mode only the left and right slice figures have fields: the left one's x axis follows
    // set->t and the right one's follows set->w. Otherwise the figure follows set->x. Data whose
    // first value is larger than their last count as downward.
    const bool xyz = f.maps && f.maps();
    const bool left = ax == f.left, right = ax == f.right;
    if (xyz && !left && !right) return;  // the top map writes nothing
    const DataSet* set = f.current();
    if (!set) throw Error("No current data set");
    const Eigen::ArrayXd& ref = xyz ? (left ? set->t : set->w) : set->x;
    if (ref.size() == 0) throw Error("The current data set has no values on the figure's axis");
    const bool downward = ref[0] > ref[ref.size() - 1];

    const auto [l, r] = ax->xlim();
    // While a zoom or pan mode is on, the current limits become the start (column 0) and nothing
    // is written; recorded_ tells the end step that a start exists.
    if (mode() != Mode::None) {
      xlimits[0][0] = l;
      xlimits[1][0] = r;
      recorded_ = true;
      return;
    }
    // With the mode off, the current limits become the end (column 1); only graph toolbars with a
    // recorded start go on.
    xlimits[0][1] = l;
    xlimits[1][1] = r;
    if (!isGraph || !recorded_) return;
    // W is the width of the start view; a zero or NaN width would spoil the division in writePair,
    // so the method stops here.
    const double W = std::abs(xlimits[1][0] - xlimits[0][0]);
    if (W == 0 || std::isnan(W)) return;
    const double dL = xlimits[0][1] - xlimits[0][0], dR = xlimits[1][1] - xlimits[1][0];
    // XY figures move both their x and y fields by the same change of the x view, and only the x
    // fields follow the data direction. A map's left slice figure moves only the x fields and its
    // right one only the y fields, neither as downward.
    if (!xyz) {
      writePair(f.xminValue, f.xmaxValue, downward, dL, dR, W);
      writePair(f.yminValue, f.ymaxValue, false, dL, dR, W);
    } else if (left) {
      writePair(f.xminValue, f.xmaxValue, false, dL, dR, W);
    } else {
      writePair(f.yminValue, f.ymaxValue, false, dL, dR, W);
    }
  } catch (const std::exception&) {
    logFailure();
  }
}

// The entries depend on needReleaseFigure, and runMenuEntry matches the same texts, so the two
// must change together.
std::unique_ptr<QMenu> NavigationToolbar_new::makeContextMenu() {
  auto menu = std::make_unique<QMenu>();
  menu->addAction(QStringLiteral("Copy (.svg)"));
  menu->addAction(QStringLiteral("Copy (.png)"));
  menu->addAction(QStringLiteral("Copy (.png transparent)"));
  if (needReleaseFigure) menu->addAction(QStringLiteral("Release figure"));
  return menu;
}

void NavigationToolbar_new::runMenuEntry(const QString& entry) {
  if (entry == QLatin1String("Copy (.svg)")) copyFig(QStringLiteral("svg"), true);
  else if (entry == QLatin1String("Copy (.png)")) copyFig(QStringLiteral("png"), false);
  else if (entry == QLatin1String("Copy (.png transparent)")) copyFig(QStringLiteral("png"), true);
  else if (entry == QLatin1String("Release figure") && needReleaseFigure) releaseFigure();
}

void NavigationToolbar_new::contextMenuEvent(QContextMenuEvent* event) {
  auto menu = makeContextMenu();
  QAction* chosen = menu->exec(event->globalPos());
  if (chosen) runMenuEntry(chosen->text());
  event->accept();
}

// The range fields' status-bar callback comes first, then the status bar of a main window holding
// the toolbar; otherwise there is no bar.
QStatusBar* NavigationToolbar_new::noteBar() const {
  if (rangeFields.statusBar) return rangeFields.statusBar();
  if (auto* mw = qobject_cast<QMainWindow*>(window())) return mw->statusBar();
  return nullptr;
}

// Any format text other than "png" (in any case) is taken as SVG. The figure is written to a fixed
// file name in "Saved Figures" under the documents folder, replaced on each copy, and the file's
// URL goes to the clipboard; a failure is logged and shown in red on the note bar.
void NavigationToolbar_new::copyFig(const QString& formatFig, bool isTransparent) {
  try {
    const bool svg = formatFig.compare(QLatin1String("png"), Qt::CaseInsensitive) != 0;
    // Figures made after an SVG copy write their text in a serif family, as the copy's readers expect.
    if (svg) setSvgCopyStyle(QStringLiteral("Times"));
    const QString path = QDir(makeFolderinDocuments(QStringLiteral("Saved Figures")))
                             .filePath(svg ? QStringLiteral("tempimg.svg") : QStringLiteral("tempimg.png"));
    if (svg) figCanvas->figure->saveSvg(path, isTransparent);
    else figCanvas->figure->savePng(path, 300, isTransparent);
    copyFileUrlToClipboard(path);
  } catch (const std::exception&) {
    genLogforException(std::current_exception());
    showPopInfo(false, noteBar(), QStringLiteral("Could not copy the figure"), nullptr, std::nullopt,
                QStringLiteral("red"));
  }
}

// Copies the figure's lines into a new window that deletes itself when closed: cursor and zero
// lines become vertical or horizontal lines at their first coordinate, and all other lines become
// plots of their data. Every copied colour is made opaque. Image toolbars copy only the colour,
// while the others also copy line style, markers and the legend. An error midway still shows what
// was copied.
newFigure* NavigationToolbar_new::releaseFigure() {
  Axes* src = figCanvas->axes;
  const QSizeF size = figCanvas->figure->sizeInches();
  auto* nf = new newFigure(app, size, QStringLiteral("tight"));
  nf->setAttribute(Qt::WA_DeleteOnClose);
  nf->navigation_toolbar->imageFlavour = imageFlavour || imageMode;
  const bool plain = imageFlavour || imageMode;
  try {
    for (Line* l : src->lines()) {
      QColor c = l->color();
      c.setAlphaF(1);  // the copy is opaque
      LineProps p;
      p.color = c;
      if (!plain) {
        p.lineStyle = l->lineStyle();
        p.markerSize = l->markerSize();
        p.markerEdgeWidth = l->markerEdgeWidth();
        const QColor face = l->markerFaceColor();
        if (face.alpha() == 0) p.fillStyle = QStringLiteral("none");
        else p.markerFaceColor = QColor(face.red(), face.green(), face.blue());
      }
      Line* copy = nullptr;
      if (l->role() == LineRole::VerticalCursor && !l->xdata().empty()) copy = nf->axes->axvline(l->xdata().front(), p);
      else if ((l->role() == LineRole::HorizontalCursor || l->role() == LineRole::ZeroLine) && !l->ydata().empty())
        copy = nf->axes->axhline(l->ydata().front(), p);
      else copy = nf->axes->plot(l->xdata(), l->ydata(), p);
      if (!plain) copy->setMarker(l->marker());
    }
    nf->axes->setXLabel(src->xlabel());
    nf->axes->setYLabel(src->ylabel());
    // Axis labels and tick labels take the y label's font size truncated to a whole number, so
    // 10.8 gives 10; the legend keeps the size as it was.
    const double s = src->labelFontSize(AxisWhich::Y);
    const double whole = std::trunc(s);
    nf->axes->setLabelFontSize(AxisWhich::Both, whole);
    TickParams tp;
    tp.labelSize = whole;
    nf->axes->tickParams(tp);
    if (!plain) {
      if (Legend* lg = src->currentLegend()) {
        // A legend-column callback that returns less than 1 is raised to 1, and no callback gives
        // one column.
        const int columns = legendColumns ? std::max(1, legendColumns()) : 1;
        LegendProps lp;
        lp.fontSize = s;
        lp.loc = QStringLiteral("best");
        lp.frameAlpha = 0;
        lp.draggable = true;
        lp.columns = columns;
        nf->axes->legend(lg->texts(), lp);
      }
    }
  } catch (const std::exception&) {
    // What was copied so far is shown.
  }
  // If the tight layout fails, the figure keeps its current layout and is still drawn and shown.
  try {
    nf->figure->tightLayout();
  } catch (const std::exception&) {
  }
  nf->figure_canvas->draw();
  // The natural size of the content, not the platform's share of the screen for new windows.
  nf->resize(nf->sizeHint());
  nf->show();
  return nf;
}

}  // namespace kv

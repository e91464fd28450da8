// The image tool's stream of frames, its figures' lines, the state file and the export.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "mtf/widgets/mtf_window.h"
#include "mtf/widgets/mtf_window_parts.h"
#include "plotting/figure/figure.h"
#include "state/column_csv.h"
#include "state/npy.h"

namespace kv {

using namespace mtfWindowParts;

// ---- streaming ----

namespace {

// Every run line shares one look: hollow markers of size 5 with edges 1.5 wide; an empty alpha
// leaves the opacity to the plotting code.
LineProps lineLook(const QString& marker, const QString& lineStyle, const QColor& color, std::optional<double> alpha = {}) {
  LineProps p;
  p.format = marker;
  p.lineStyle = lineStyle;
  p.color = color;
  p.alpha = alpha;
  p.markerSize = 5;
  p.fillStyle = QStringLiteral("none");
  p.markerEdgeWidth = 1.5;
  return p;
}

// A stored pointer counts only while the axes still list that line, so a line gone from the axes
// is plotted afresh instead of being reached through the old pointer.
bool alive(Axes* ax, Line* l) {
  if (!l) return false;
  const auto ls = ax->lines();
  return std::find(ls.begin(), ls.end(), l) != ls.end();
}

}  // namespace

// The note is red; runBtn and the export pass 0 for ms, streamTurn passes 3000.
void mtfWindow::showFailure(const QString& reason, double ms) {
  showPopInfo(false, statusBar, reason, nullptr, ms, QStringLiteral("red"));
}

void mtfWindow::updateLines(const mtf::FrameResult& r, bool first) {
  const mtf::AnalysisSettings& s = settings_;
  const QString mx = markerx->currentText(), lsx = lineStyleOf(markerlsx);
  const QString my = markery->currentText(), lsy = lineStyleOf(markerlsy);
  // A live line only gets new data and keeps its look; the look is used only when the line is
  // plotted, so marker or style changes show from the next Run.
  auto put = [](Axes* ax, Line*& l, std::span<const double> x, std::span<const double> y, const LineProps& look) {
    if (alive(ax, l)) l->setData(x, y);
    else l = ax->plot(x, y, look);
  };
  using Right = RunLines::Right;
  // Kept so that a switch of what the right figure shows (MTF, align trace or column) rescales it
  // below.
  const Right was = lines_.rightShows;
  // Profile mode draws the profile and its MTF; otherwise, with cursor profiles, the row and
  // column under the cursor share the same two Line slots.
  if (s.showProfile) {
    put(axdyn, lines_.profile, spanOf(r.profile.distances), spanOf(r.profile.intensities), lineLook(mx, lsx, Qt::black));
    if (r.hasSmoothed) {
      put(axdyn, lines_.residual, spanOf(r.smoothed.x), spanOf(r.smoothed.residual), lineLook(mx, lsx, kGrey, 0.5));
      put(axdyn, lines_.smoothed, spanOf(r.smoothed.x), spanOf(r.smoothed.smooth),
          lineLook(QStringLiteral("."), lsx, Qt::red));
    }
    // The right slot holds either the trace or the MTF; one Line is reused and only its data and
    // rightShows change.
    if (s.align) {
      put(axspec, lines_.right, r.traceK, r.traceV, lineLook(my, lsy, Qt::black));
      lines_.rightShows = Right::Trace;
    } else {
      put(axspec, lines_.right, spanOf(r.mtf.freq), spanOf(r.mtf.mag), lineLook(my, lsy, Qt::black));
      lines_.rightShows = Right::Mtf;
      if (r.hasSmoothed) {
        put(axspec, lines_.resSpec, spanOf(r.residualSpectrum.freq), spanOf(r.residualSpectrum.mag),
            lineLook(mx, lsx, kGrey, 0.5));
        put(axspec, lines_.smSpec, spanOf(r.smoothedSpectrum.freq), spanOf(r.smoothedSpectrum.mag),
            lineLook(QStringLiteral("."), lsx, Qt::red));
      }
    }
    // Plotted once, on the first frame, against that frame's frequencies, and not updated on later
    // frames.
    if (first && r.footprint.size() > 0)
      lines_.footprint = axspec->plot(spanOf(r.mtf.freq), spanOf(r.footprint), lineLook(my, lsy, kGrey));
  } else if (r.hasCursorProfiles) {
    put(axdyn, lines_.profile, spanOf(r.rowX), spanOf(r.rowY), lineLook(mx, lsx, Qt::black));
    put(axspec, lines_.right, spanOf(r.columnX), spanOf(r.columnY), lineLook(my, lsy, Qt::black));
    lines_.rightShows = Right::Column;
  }
  if (first) axdyn->autoscale();
  // Autoscaling only on the first frame or a switch of content leaves zoom and pan made during a
  // run in place.
  if (first || lines_.rightShows != was) {
    axspec->autoscale();
    // The MTF up to one cycle per pixel, twice the sensor's Nyquist frequency; the toolbar widens it.
    if (lines_.rightShows == Right::Mtf && r.mtf.freq.size() > 1) {
      // With pixelSize 5, 1000/5 gives 200; if the MTF's last frequency is 150, the axis ends at
      // 150 instead.
      const double top = std::min(1000.0 / s.cook.pixelSize, r.mtf.freq[r.mtf.freq.size() - 1]);
      if (top > 0) axspec->setXLim(0, top);
    }
  }
  updateLegends();
}

// Each curve named as it is measured, so the MTF of the edge profile is not read for the MTF.
void mtfWindow::updateLegends() {
  // Lines are named by pointer against lines_, so any line the run did not make gets an empty
  // text.
  const bool der = settings_.derivative;
  auto nameOf = [&](Line* l) -> QString {
    if (l == lines_.profile) return settings_.showProfile ? QStringLiteral("profile") : QStringLiteral("row profile");
    if (l == lines_.residual) return der ? QStringLiteral("residual d/dx") : QStringLiteral("residual");
    if (l == lines_.smoothed) return der ? QStringLiteral("LSF (smoothed d/dx)") : QStringLiteral("smoothed");
    if (l == lines_.right) {
      switch (lines_.rightShows) {
        case RunLines::Right::Trace: return QStringLiteral("align trace");
        case RunLines::Right::Column: return QStringLiteral("column profile");
        default: return QStringLiteral("profile spectrum");
      }
    }
    if (l == lines_.resSpec) return QStringLiteral("residual spectrum");
    if (l == lines_.smSpec) return der ? QStringLiteral("MTF (LSF spectrum)") : QStringLiteral("smoothed spectrum");
    if (l == lines_.footprint) return QStringLiteral("pixel footprint");
    return QString();
  };
  auto rebuild = [&](Axes* ax, QStringList& shown) {
    QStringList texts;
    bool ours = false;
    // The texts follow ax->lines() order, so the i-th legend entry names the i-th line, which
    // dataExporter relies on when pairing titles.
    for (Line* l : ax->lines()) {
      texts << nameOf(l);
      ours = ours || !texts.back().isEmpty();
    }
    // A figure without lines of a run keeps whatever legend it has.
    if (!ours || texts == shown) return;
    // Only a change rebuilds the legend, so a turn that keeps the same lines does not redraw it.
    shown = texts;
    // Smaller than the axis texts, so it leaves the small figures' curves in view.
    LegendProps p;
    // With the font field at 12 points the legend uses 9; before the field is set, the figure's
    // default size is scaled.
    p.fontSize = 0.75 * (fontPt_ > 0 ? fontPt_ : ax->figure()->defaultFontSize());
    p.frameAlpha = 0.6;
    ax->legend(texts, p);
  };
  rebuild(axdyn, legendDyn_);
  rebuild(axspec, legendSpec_);
}

void mtfWindow::drawFrame(const mtf::FrameResult& r, bool first) {
  // LinSpaced(H+1, 0, H) gives 0, 1, ..., H; a frame 3 rows high gives 0, 1, 2, 3.
  rowIndices = Eigen::ArrayXd::LinSpaced(r.frameHeight + 1, 0, double(r.frameHeight));
  colIndices = Eigen::ArrayXd::LinSpaced(r.frameWidth + 1, 0, double(r.frameWidth));
  // The profile and MTF figures redraw only when the result says its lines changed; the image and
  // slider cursors redraw on every frame.
  if (r.linesUpdated) {
    updateLines(r, first);
    figdyn->tightLayout();
    figspec->tightLayout();
    mdyn->draw();
    mspec->draw();
  }
  plot2D(r.image);
  updateSliderLoc();
  m2D->draw();
}

// Runs on each timer timeout; once plotImage is off it stops the timer, so a turn already queued
// after Stop does nothing.
void mtfWindow::streamTurn() {
  if (!plotImage) {
    streamTimer->stop();
    return;
  }
  refreshSettings();
  const mtf::FrameResult* r = nullptr;
  try {
    r = &stream_.next(settings_);
  } catch (const mtf::FrameError& e) {
    console("error has occured");
    // Stays a while, so a frame that fails once a cycle is seen; a lasting failure keeps it up.
    showFailure(QStringLiteral("Frame %1: %2").arg(e.frame).arg(QString::fromUtf8(e.what())), 3000);
    return;
  }
  // A result marked cycleEnd draws nothing this turn; the timer keeps running.
  if (r->cycleEnd) return;
  drawFrame(*r, false);
}

// Each click flips plotImage: off stops the timer, exports the figures' lines and restores the Run
// text; on starts a new run from frame 1.
void mtfWindow::runBtn() {
  plotImage = !plotImage;
  if (!plotImage) {
    streamTimer->stop();
    dataExporter();
    submitButton->setText(QStringLiteral("Run"));
    return;
  }
  submitButton->setText(QStringLiteral("Streaming..."));
  // Marked stale so the new run starts from settings read from the controls now.
  settingsStale_ = true;
  refreshSettings();
  const mtf::FrameResult* started = nullptr;
  try {
    started = &stream_.start(settings_);
  } catch (const mtf::FrameError& e) {
    // The flag stays on without a stream: the next click stops and exports.
    streamTimer->stop();
    console("Error");
    genLogforException(QStringLiteral("Error"), QString::fromUtf8(e.what()));
    showFailure(QString::fromUtf8(e.what()), 0);
    return;
  }
  const mtf::FrameResult& r = *started;
  statusBar->clearMessage();
  // Clearing the axes and resetting lines_ and both remembered legends makes the first frame plot
  // new lines, autoscale and rebuild the legends.
  customAxClear(ax2D);
  customAxClear(axdyn);
  customAxClear(axspec);
  lines_ = {};
  legendDyn_.clear();
  legendSpec_.clear();
  drawFrame(r, true);
  // The timer starts only after frame 1 is drawn, so streamTurn never runs before the first
  // result.
  streamTimer->start();
}

// ---- state file and export ----

QMessageBox::StandardButton mtfWindow::maybeSave() {
  QMessageBox box(this);
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(QStringLiteral("Save current state?"));
  box.setText(QStringLiteral("Do you want to save this project?"));
  box.addButton(QMessageBox::Save);
  box.addButton(QMessageBox::Cancel);
  box.addButton(QMessageBox::Discard);
  box.exec();
  return box.standardButton(box.clickedButton());
}

// Also runs for reject and any other close; endWithProject hides without it.
void mtfWindow::closeEvent(QCloseEvent* event) {
  // The stream stops (and exports) before anything else, also while the prompt is open.
  if (plotImage) runBtn();
  // Save writes the state file; Discard closes without it; any other answer keeps the window open.
  const QMessageBox::StandardButton b = maybeSave();
  if (b == QMessageBox::Save) {
    try {
      saveBtn();
    } catch (const std::exception&) {
      // The state was not written: stay open so the user can try again or discard.
      genLogforException_bypass();
      // Ignoring the event keeps the window open, so the user can answer the prompt again.
      event->ignore();
      return;
    }
    event->accept();
  } else if (b == QMessageBox::Discard) {
    event->accept();
  } else {
    event->ignore();
  }
}

// Routing Escape through close() makes closeEvent stop the stream and ask, as the close button
// does.
void mtfWindow::reject() { close(); }

void mtfWindow::endWithProject() {
  if (plotImage) runBtn();
  closeFigureWindows();
  // hide() sends no close event, so closeEvent's prompt does not appear here.
  hide();
}

namespace {

// The number fields of the state file, in its order.
std::array<QAbstractSpinBox*, 17> numberFields(const mtfWindow* w) {
  // saveBtn and loadBtn both index by this order: 17 numbers, then 3 combo texts, then 6 flags, 26
  // items in all.
  return {w->yValue, w->yminValue, w->ymaxValue, w->xValue, w->xminValue, w->xmaxValue, w->angleValue,
         w->pixelValue, w->lpmmStep, w->darkValue, w->bValue, w->g1Value, w->g2Value, w->rValue,
         w->noOfFramesSaved, w->alignValue, w->smWindow};
}

}  // namespace

void mtfWindow::saveBtn() {
  const std::array<QAbstractSpinBox*, 17> numbers = numberFields(this);
  ValueList items;
  items.reserve(26);
  for (QAbstractSpinBox* box : numbers) {
    // Integer boxes are stored as integers, so loadBtn can restore them without the whole-number
    // check failing.
    if (auto* i = qobject_cast<QSpinBox*>(box)) items.emplace_back(static_cast<long long>(i->value()));
    else items.emplace_back(numberValue(box));
  }
  for (QComboBox* c : {filesLoc, lensMTFloc, filesLocDark}) items.emplace_back(c->currentText());
  for (QCheckBox* c : {lensMTFcb, showESF, showDerESF, aligncb, smoothCb, rgbMode}) items.emplace_back(c->isChecked());
  writeNpy(stateFilePath(), items);
}

void mtfWindow::loadBtn() {
  // Fewer than 26 items throws at the first missing one through item(); items past the 26th are
  // not read.
  const ValueList items = readNpy(stateFilePath(), kSettingsKinds);
  auto item = [&items](size_t k) -> const Value& {
    if (k >= items.size()) throw Error(QStringLiteral("The state file holds %1 items, not 26").arg(items.size()));
    return items[k];
  };
  const std::array<QAbstractSpinBox*, 17> numbers = numberFields(this);
  for (size_t k = 0; k < numbers.size(); ++k) {
    const Value& v = item(k);
    double d;
    if (v.is(Value::Kind::Int)) d = double(v.toInt());
    else d = v.toFloat();  // anything else is refused here
    // A fraction meant for an integer box throws instead of being truncated: 3.5 is refused, 3.0
    // sets 3.
    if (qobject_cast<QSpinBox*>(numbers[k]) && d != std::trunc(d))
      throw Error(QStringLiteral("A whole-number field cannot take %1").arg(d));
    setNumber(numbers[k], d);
  }
  size_t k = numbers.size();
  for (QComboBox* c : {filesLoc, lensMTFloc, filesLocDark}) {
    // Each combo is cleared and left holding only the saved text, which becomes current.
    const QString& t = item(k++).text();
    c->clear();
    c->addItem(t);
    c->setCurrentIndex(0);
  }
  for (QCheckBox* c : {lensMTFcb, showESF, showDerESF, aligncb, smoothCb, rgbMode}) {
    const Value& v = item(k++);
    // A flag may be stored as an integer or a bool; any nonzero integer checks the box.
    c->setChecked(v.is(Value::Kind::Int) ? v.toInt() != 0 : v.toBool());
  }
}

// Writes the profile figure's lines to data_LSF_ESF.csv and the right figure's lines to
// data_MTF.csv in the Data folder, one column pair per line.
void mtfWindow::dataExporter() {
  auto pairsOf = [](Axes* ax, const QString& xl, const QString& yl, const QStringList* titles) {
    const std::vector<Line*> lines = ax->lines();
    std::vector<ColumnPair> pairs;
    for (size_t i = 0; i < lines.size(); ++i) {
      ColumnPair p;
      if (titles && qsizetype(i) < titles->size()) {
        p.title = titles->at(qsizetype(i));
      } else {
        console("Error");  // no legend text for this line
      }
      p.xLabel = xl;
      p.yLabel = yl;
      const auto& x = lines[i]->xdata();
      const auto& y = lines[i]->ydata();
      p.x = Eigen::Map<const Eigen::ArrayXd>(x.data(), Eigen::Index(x.size()));
      p.y = Eigen::Map<const Eigen::ArrayXd>(y.data(), Eigen::Index(y.size()));
      pairs.push_back(std::move(p));
    }
    return pairs;
  };
  // A figure without lines ends the export with the console line alone: nothing is lost. A file
  // that cannot be written is told as well, or the measurement would seem saved.
  try {
    const QDir data(makeFolderinDocuments(QStringLiteral("Data")));
    // No profile lines means nothing is written; no right-figure lines means only the profile file
    // is written.
    if (axdyn->lines().empty()) {
      console("Error");
      return;
    }
    writeColumnPairCsv(data.filePath(QStringLiteral("data_LSF_ESF.csv")),
                       pairsOf(axdyn, QStringLiteral("Distance(microns)"), QStringLiteral("Counts"), nullptr));
    if (axspec->lines().empty()) {
      console("Error");
      return;
    }
    writeColumnPairCsv(data.filePath(QStringLiteral("data_MTF.csv")),
                       pairsOf(axspec, QStringLiteral("Spatial frequency(lp/mm)"), QStringLiteral("Contrast"),
                               legendtext_spec ? &*legendtext_spec : nullptr));
  } catch (const std::exception&) {
    genLogforException_bypass();
    genLogforException();
    // Shown in the status bar as well as logged, so a failed write is not mistaken for a saved
    // measurement.
    showFailure(QStringLiteral("Export failed: ") + failureMessage(std::current_exception()), 0);
  }
}

}  // namespace kv

// Export of the plotted lines as column-pair CSV files, and the figure copy of the Fit and FFT pages.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "common/paths.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/opts_window.h"
#include "state/column_csv.h"
#include "plotting/widgets/plot_area.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// The Map only views v's buffer; returning it as an ArrayXd copies the values, so the result
// outlives v. An empty vector gives an empty array.
Eigen::ArrayXd toArray(const std::vector<double>& v) {
  return Eigen::Map<const Eigen::ArrayXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Writes the first lines of ax (all but `dropped` at the end: the cursor and zero lines of XYZ mode).
// A legend text the list lacks leaves the title "nan" when missingTitleAllowed (after logging it),
// else it fails the export.
void writeFigure(Axes* ax, int dropped, const QStringList& legends, const optsWindow* opts, const QString& fileName,
                 bool missingTitleAllowed) {
  if (!ax) throw Error(QStringLiteral("The figure for %1 is not there").arg(fileName));
  if (!opts) throw Error(QStringLiteral("The figure options for %1 are not there").arg(fileName));
  const std::vector<Line*> lines = ax->lines();
  const int n = static_cast<int>(lines.size()) - dropped;
  if (n <= 0) throw Error(QStringLiteral("No plotted lines to write to %1").arg(fileName));
  std::vector<ColumnPair> pairs;
  pairs.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ColumnPair p;
    // Legend texts are matched to lines by index, so the list must be in plotting order.
    if (i < legends.size()) {
      p.title = legends.at(i);
    } else if (missingTitleAllowed) {
      // Throwing and catching at once lets genLogforException log the gap with the same handling
      // as other failures while the export goes on.
      try {
        throw Error(QStringLiteral("Line %1 of %2 has no legend text").arg(i).arg(fileName));
      } catch (...) {
        genLogforException();
      }
    } else {
      throw Error(QStringLiteral("Line %1 of %2 has no legend text").arg(i).arg(fileName));
    }
    // Every column pair carries the same axis labels, those of the figure's options window.
    p.xLabel = opts->graphHlabel->text();
    p.yLabel = opts->graphVlabel->text();
    p.x = toArray(lines[static_cast<size_t>(i)]->xdata());
    p.y = toArray(lines[static_cast<size_t>(i)]->ydata());
    pairs.push_back(std::move(p));
  }
  // The CSV goes into the Data folder under Documents, replacing a file of the same name.
  writeColumnPairCsv(QDir(makeFolderinDocuments(QStringLiteral("Data"))).filePath(fileName), pairs);
}

}  // namespace

// XYZ mode writes both slice figures, dropping 1 line from the left and 2 from the right and
// tolerating missing legends. Otherwise graphsel picks one figure, where a missing legend fails.
// Any failure is logged and shown as a red note.
void coreWindow::dataExporter(bool) {
  try {
    if (impw->xyz->isChecked()) {
      writeFigure(plot().axdyn, 1, plot().legendtext_dyn, plot().optsDynW.get(), QStringLiteral("dataxz.csv"), true);
      writeFigure(plot().axspec, 2, plot().legendtext_spec, plot().optsSpecW.get(), QStringLiteral("datayz.csv"), true);
      showPopInfo(false, statusBar(),
                  QStringLiteral("Raw data (dataxz.csv and datayz.csv) is succesfully saved in Username/Documents/Korvella"),
                  mbar);
    } else if (graphsel->currentText() == QLatin1String("plot right")) {
      writeFigure(plot().axspec, 0, plot().legendtext_spec, plot().optsSpecW.get(), QStringLiteral("dataright.csv"), false);
      showPopInfo(false, statusBar(),
                  QStringLiteral("Raw data (dataright.csv) is succesfully saved in Username/Documents/Korvella"), mbar);
    } else {
      writeFigure(plot().axdyn, 0, plot().legendtext_dyn, plot().optsDynW.get(), QStringLiteral("dataleft.csv"), false);
      showPopInfo(false, statusBar(),
                  QStringLiteral("Raw data (dataleft.csv) is succesfully saved in Username/Documents/Korvella"), mbar);
    }
  } catch (...) {
    genLogforException();
    showPopInfo(false, statusBar(), QStringLiteral("Data export failed! Make sure to Submit and Plot first!"), mbar, 0.5,
                QStringLiteral("red"));
  }
}

void coreWindow::copyfig(PlotCanvas* fromcanvas, const QString& formatFig) {
  try {
    if (!fromcanvas || !fromcanvas->figure) throw Error(QStringLiteral("There is no figure to copy"));
    // The format is lowercased, so "PNG" and "png" both work, and the file name always ends in the
    // lowercase form.
    const QString format = formatFig.toLower();
    const QString path =
        QDir(makeFolderinDocuments(QStringLiteral("Saved Figures"))).filePath(QStringLiteral("tempimg.") + format);
    if (format == QLatin1String("svg")) fromcanvas->figure->saveSvg(path, true);
    else if (format == QLatin1String("png")) fromcanvas->figure->savePng(path, 600, true);
    else throw Error(QStringLiteral("Figures cannot be written as %1").arg(formatFig));
    // The file is complete and closed here, so a paste never reads it half written.
    copyFileUrlToClipboard(path);
  } catch (...) {
    // Failures are only logged; no note is shown to the user.
    genLogforException();
  }
}

}  // namespace kv

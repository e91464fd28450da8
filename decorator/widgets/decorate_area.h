#pragma once
// The Decorate page's area of a workspace: the page plotDec, the decorator data it read (dDec),
// the lines of its last draw (plotDecLines) and the handlers that read, draw and style its figure.
// It connects the page's controls itself, through guardedConnect, and asks the rest of the
// workspace only through decorateNeeds.
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "common/widgets/guarded_connect.h"
#include "decorator/decor_reader.h"
#include "decorator/widgets/decorate_needs.h"

class QComboBox;

namespace kv {

class Axes;
class Line;
class PlotCanvas;
class plotDecorator;

class decorateArea : public QObject {
 public:
  // The page is built when first asked for (hidden, without a parent widget); sourceData is its
  // first source folder.
  decorateArea(decorateNeeds needs, const connectionRegistry& wiring, const QString& sourceData);
  ~decorateArea() override;

  // The page, built, connected and following the import presets at the first call.
  plotDecorator* page();
  // The page if it was built, else nullptr.
  plotDecorator* builtPage() const { return plotDec; }
  // The tab widget inserted the page as a tab: sizes, fonts, the import preset and the
  // decorator preset are applied to it.
  void pageInserted();

  // For the other areas.
  // The import preset name chosen on the page.
  QString importPresetChoice() const;
  // The page offers the workspace's import preset names, showing the one names currently shows
  // (from when it is built).
  void followImportPresets(QComboBox* names);
  // For the workspace's aspect rule: whether the page keeps its ratio, and its aspect fields
  // taking the reduced ratio of fW and fH (left as they are unless both are positive).
  bool keepsRatio() const;
  void aspectFromSizes();

  // Handlers. A failure is an exception: the connection (or wiring.run for a call by code)
  // logs it and shows the red note.
  // Draws the selected curves of the current file (decorDrawing) and finishes the figure; a
  // failure ends the draw there, the curves before it stay.
  void decSubmitButton();
  // Removes the lines and the legend (the title too unless keepTitle); other texts stay.
  void customAxisClearDec(Axes* ax, bool keepTitle = false);
  void customAutoScale(Axes* ax);
  // The page-wide marker, line style, fill style and sizes on plotDecLines.
  void applyMarkers();
  void decUpdateLegend();
  // The font pass on the page's figure: sizes, families, weights, frame and ticks.
  void applyFonts();
  // allFonts into the size boxes (each change runs its own pass), then the font pass.
  void applyFontsAll();
  void applyFontsLabels(bool checkMark);
  // "Saved Figures"/tempimg.svg of the canvas, only its URL on the clipboard.
  void copyfigDec(PlotCanvas* fromcanvas, const QString& formatFig = QStringLiteral("svg"));
  // Asks for a folder ("Select Directory") and appends it to the combo as its current entry.
  void getFolderLocGeneral(QComboBox* sourcesList);
  // Reads the folder of the current source entry into dDec and lists it. Files that cannot be
  // read are left out and named in an orange note; dDec is replaced only once the whole folder
  // was read.
  void refreshBtnDec(bool checked = false);
  // The curve titles of the decorator data set under the key into the page's rcList.
  void loadRowsandCols(const QString& dictStr);
  // The folder through the import options' layout; throws kv::Error (decor_reader.h).
  DecorReadResult xyDecDataGenerator(const QString& filesloc);

  // nullptr until page() builds it.
  plotDecorator* plotDec = nullptr;
  // The lines of the last draw, in drawing order; empty after a draw that failed.
  QList<Line*> plotDecLines;
  // The decorator data sets of the last refresh by key; empty until then.
  DecorDict& dDec() { return dDec_; }

  decorateNeeds needs;
  connectionRegistry wiring;

 private:
  // Connects the page's controls to the handlers (the workspace's wiring of the page).
  void connectPage();
  void follow(QComboBox* names);
  QString sourceData_;
  QPointer<QComboBox> presetNames_;
  DecorDict dDec_;
  // The page, unless the tab widget that last held it deleted it.
  QPointer<plotDecorator> page_;
};

}  // namespace kv

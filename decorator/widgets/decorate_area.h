#pragma once
// The Decorate page's area of a workspace: the page plotDec (which holds widgets only), the
// decorator data it read (dDec), the lines and label of its last draw, its colour choice and preset
// list, and the handlers that read, draw, size, label and style its figure and keep its presets.
// It connects the page's controls itself, through guardedConnect, and asks the rest of the
// workspace only through decorateNeeds.
#include <array>
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "common/widgets/guarded_connect.h"
#include "decorator/decor_reader.h"
#include "decorator/widgets/decorate_needs.h"

class QComboBox;
class QListWidget;
class QSpinBox;

namespace kv {

class Axes;
class Line;
class PlotCanvas;
class Text;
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
  // Figure size. The steps end quietly where a size or aspect text is not a whole number or a
  // divisor is zero, leaving what was not yet set as it was.
  // A new figure width (box fW) or height (fH): the other size follows the kept ratio, or the
  // aspect fields follow the two sizes.
  void splitterMoved(QSpinBox* box, int size, const QString& kind);
  void ratioChanged();
  // "w:h" reduced; throws kv::Error for 0 and 0.
  static QString calculate_aspect(long long width, long long height);
  // Texts of the figure: kind "x", "y", "title", "label" or "legends", on or off by its box.
  void addInfoToAx(const QString& text, const QString& kind);
  void updateLabelLoc();
  // The figure label at the view's top left, moved by loc1Coef and loc2Coef.
  Text* addLabel(Axes* ax, const QString& text);
  // Colour and marker lists, the formula and range lists.
  void openColorDialog();
  void textColorChanged();
  void claddBtn();
  void clremBtn();
  void maddBtn();
  void mremBtn();
  void addToList(QListWidget* list, const QString& text);
  void remFromList(QListWidget* thisList);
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

  // Presets (decorate_area_presets.cpp).
  // The page's settings as one decorator preset line; changes nothing.
  QString getCurrentDecorPresets() const;
  // Applies the preset named by listprefs' current text, field by field, each widget's handlers
  // running as it is set; a failure stops at its field and is logged.
  void prefimp();
  // The user's preset list file (Decorator/decors_default.txt); throws what stops it.
  void loadDefimpBtn();
  // The built-in list (prs/decors_default.txt), with the note "Default view loaded!"; without
  // that file the coded preset, with an orange note.
  void loadIntimpBtn();
  void selectimpBtn(bool checked = false);
  void loadimpBtn(bool checked = false);
  void addpresetBtn(bool checked = false);
  void rempresetBtn(bool checked = false);
  void saveDefPresetBtn(bool checked = false);
  void savePresBtn(bool checked = false);

  // nullptr until page() builds it.
  plotDecorator* plotDec = nullptr;
  // The lines of the last draw, in drawing order; empty after a draw that failed.
  QList<Line*> plotDecLines;
  // The decorator data sets of the last refresh by key; empty until then.
  DecorDict& dDec() { return dDec_; }
  // The figure label; null until first set.
  Text* ann = nullptr;
  // The colour last chosen in the colour dialog, which the next added colour item shows.
  QString clrgen_hex = QStringLiteral("#FFFFFF");
  std::array<double, 3> clrgen_rgb{1, 1, 1};
  // The decorator preset list as read or edited (preset_list.h's layout) and its default name.
  QStringList impw_list;
  QString defPreset;

  decorateNeeds needs;
  connectionRegistry wiring;

 private:
  // Connects the page's controls to the handlers (the workspace's wiring of the page): first
  // those of its figure, texts and lists, which draw the figure's starting texts, then the
  // presets' (which loadPresets applies), then the reading, drawing and styling.
  void connectFigure();
  void connectPresets();
  void connectPage();
  void follow(QComboBox* names);
  void removeTexts();
  // The decorator presets of the user folder's "Decorator", else the built-in list.
  void loadPresets();
  // A loaded list into impw_list and its names, sorted, into listprefs (the first one current).
  void fillPresetList(const QStringList& items);
  // defPreset := the list's last line, "default" (logged) for an empty list.
  void takeDefaultPreset();
  // One field of a preset line into its widget; a value that does not read leaves it as it is.
  void applyPresetField(int field, const QString& text);
  // The green 0.5 s pop-up over listprefs_main.
  void presetNote(const QString& text);
  // The red pop-up naming why the failure being handled kept the presets from being saved.
  void saveFailedNote();
  QString sourceData_;
  QPointer<QComboBox> presetNames_;
  DecorDict dDec_;
  // The page, unless the tab widget that last held it deleted it.
  QPointer<plotDecorator> page_;
};

}  // namespace kv

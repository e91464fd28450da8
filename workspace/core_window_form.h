#pragma once
// The widgets of the workspace's form (korvella.ui) and of its menu bar, as the workspace's
// handlers name them; coreWindow derives from this, like a window from its generated Ui class.
// The plot controls among them are plotControls, which the plot area shares.
#include "plotting/widgets/plot_controls.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QWidget;

namespace kv {

struct coreWindowForm : plotControls {
  // Finds every widget of the form below by its object name in root, once the form is loaded.
  // Throws FormError naming the first one missing.
  void bindForm(QWidget* root);

  // Form korvella.ui.
  QFrame* frame2D = nullptr;
  QFrame* frameDyn = nullptr;
  QFrame* frameSpec = nullptr;
  QGridLayout* layout2D = nullptr;
  QGridLayout* layoutDyn = nullptr;
  QGridLayout* layoutSpec = nullptr;
  QSplitter* mainSplitterVert = nullptr;
  QLayout* menuLayout = nullptr;
  QComboBox* aspectFigure = nullptr;
  QWidget* controlwindowframe = nullptr;

  QWidget* plotLimits = nullptr;
  QWidget* controlsframe = nullptr;
  QWidget* dataListFrame = nullptr;
  QWidget* dataLinkFrame = nullptr;
  QWidget* ysliceFrame = nullptr;
  QWidget* xsliceFrame = nullptr;
  QWidget* ylimFrame = nullptr;
  QWidget* xlimFrame = nullptr;
  QWidget* fxyFrame = nullptr;
  QWidget* fzzFrame = nullptr;

  QComboBox* filesLoc = nullptr;
  QComboBox* dataBox = nullptr;
  QComboBox* listprefs_main = nullptr;
  QPushButton* sourceButton = nullptr;
  QPushButton* refreshButton = nullptr;
  QPushButton* refreshAllButton = nullptr;
  QPushButton* addButton = nullptr;
  QPushButton* addallButton = nullptr;
  QPushButton* dataButton = nullptr;
  QPushButton* impOptionsBtn = nullptr;

  QCheckBox* multdaddcb = nullptr;

  QLineEdit* ybgValue = nullptr;
  QLineEdit* fxyValue = nullptr;
  QLineEdit* flrzValue = nullptr;
  QLabel* xlb = nullptr;
  QLabel* ylb = nullptr;
  QLabel* ybglb = nullptr;
  QLabel* ynormlb = nullptr;
  QCheckBox* xavecb = nullptr;
  QPushButton* xaddButton = nullptr;
  QPushButton* xremButton = nullptr;
  QPushButton* yaddButton = nullptr;
  QPushButton* yremButton = nullptr;
  QPushButton* xraddButton = nullptr;
  QPushButton* xrremButton = nullptr;
  QPushButton* yraddButton = nullptr;
  QPushButton* yrremButton = nullptr;
  QPushButton* fxaddButton = nullptr;
  QPushButton* fxremButton = nullptr;
  QPushButton* fyaddButton = nullptr;
  QPushButton* fyremButton = nullptr;
  QPushButton* flzaddButton = nullptr;
  QPushButton* flzremButton = nullptr;
  QPushButton* frzaddButton = nullptr;
  QPushButton* frzremButton = nullptr;
  QPushButton* dataAddButton = nullptr;
  QPushButton* dataRemButton = nullptr;
  QPushButton* xbgaddButton = nullptr;
  QPushButton* ybgaddButton = nullptr;
  QPushButton* xAddBtn = nullptr;
  QPushButton* yAddBtn = nullptr;

  // The menu bar and its entries, made by coreWindow::menuAdder (workspace/menu_bar.cpp); the
  // tab widget connects the first few.
  QMenuBar* mbar = nullptr;
  QAction* addTab = nullptr;
  QAction* fitter = nullptr;
  QAction* fftTaker = nullptr;
  QAction* plotDecAction = nullptr;
  QAction* imageAction = nullptr;
  QMenu* loadMenu = nullptr;
  QActionGroup* importTypes = nullptr;
  QAction* findFolder = nullptr;
  QAction* findFolders = nullptr;
  QAction* findFiles = nullptr;
  QAction* cleanSourcesAction = nullptr;
  QAction* clearListsAction = nullptr;
  QAction* dataExporterAction = nullptr;
  QAction* resetAction = nullptr;
  QAction* loadDefAction = nullptr;
  QAction* saveDefAction = nullptr;
  QAction* loadAsAction = nullptr;
  QAction* saveAsAction = nullptr;
  QAction* xyzMakerAction = nullptr;
  QMenu* modes = nullptr;
  QActionGroup* plotModes = nullptr;
  QAction* singleMode = nullptr;
  QAction* multD = nullptr;
  QAction* multXY = nullptr;
  QAction* matchD = nullptr;
  QAction* multAve = nullptr;
  QMenu* views = nullptr;
  QAction* hideShowAllAction = nullptr;
  QAction* figure2D = nullptr;
  QAction* figureDyn = nullptr;
  QAction* figureSpec = nullptr;
  QAction* graphAction = nullptr;
  QAction* plotControlsAction = nullptr;
  QAction* plotAction = nullptr;
  QAction* dataListAction = nullptr;
  QAction* dataLinkListAction = nullptr;
  QAction* ySliceAction = nullptr;
  QAction* xSliceAction = nullptr;
  QAction* yLimsAction = nullptr;
  QAction* xLimsAction = nullptr;
  QAction* fxyAction = nullptr;
  QAction* fzAction = nullptr;
};

}  // namespace kv

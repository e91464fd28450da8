#pragma once
// The import options window of a workspace: the layout of the instrument's files and the preset list.
#include <QDialog>

#include "import/import_preset.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

class impOptionsWindow : public QDialog {
  Q_OBJECT
 public:
  impOptionsWindow();

  // The layout as the window shows it (presetName is left empty: the workspace's listprefs_main
  // names it), and the widgets set from a layout.
  ImportLayout importLayout() const;
  void setImportLayout(const ImportLayout& layout);

  // Preset list.
  QComboBox* listprefs = nullptr;
  QLineEdit* presetloc = nullptr;
  QPushButton* selectimpButton = nullptr;
  QPushButton* loadimpButton = nullptr;
  QPushButton* savepresetsButton = nullptr;
  QPushButton* defpresetButton = nullptr;
  QLineEdit* newPreset = nullptr;
  QPushButton* addpresetButton = nullptr;
  QPushButton* rempresetButton = nullptr;

  // Show and hide.
  QWidget* detailsFrame = nullptr;
  QWidget* saveFrame = nullptr;
  QPushButton* showHideSettings = nullptr;
  QPushButton* previewButton = nullptr;

  // Layout of the files.
  QRadioButton* xrowcb = nullptr;
  QRadioButton* xcolcb = nullptr;
  QRadioButton* xnonecb = nullptr;
  QRadioButton* yrowcb = nullptr;
  QRadioButton* ycolcb = nullptr;
  QRadioButton* ynonecb = nullptr;
  QButtonGroup* bgx = nullptr;
  QButtonGroup* bgy = nullptr;
  QLineEdit* rowXst = nullptr;
  QLineEdit* colXst = nullptr;
  QLineEdit* coefx = nullptr;
  QLineEdit* rowYst = nullptr;
  QLineEdit* colYst = nullptr;
  QLineEdit* coefy = nullptr;
  QLineEdit* rowZst = nullptr;
  QLineEdit* colZst = nullptr;
  QComboBox* dlmtr = nullptr;
  QComboBox* dendwith = nullptr;
  QRadioButton* xy = nullptr;
  QRadioButton* xyz = nullptr;
  QButtonGroup* bgmode = nullptr;
  QCheckBox* flipdatacb = nullptr;
  QLineEdit* xlabel = nullptr;
  QLineEdit* ylabel = nullptr;
  QLineEdit* zlabel = nullptr;
  QComboBox* multXwith = nullptr;
  QComboBox* multYwith = nullptr;
  QComboBox* importType = nullptr;

  // Data preview.
  QLineEdit* sfileloc = nullptr;
  QPushButton* selectPrefSample = nullptr;
  QPushButton* selectX = nullptr;
  QPushButton* selectY = nullptr;
  QPushButton* selectZ = nullptr;
};

}  // namespace kv

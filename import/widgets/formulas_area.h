#pragma once
// The formulas and background area of a workspace: the function presets (the function options
// window funw, the in-memory list funw_list and defFunction), the user function file (pyFunsDlg,
// execPyFuns), the user formulas over their bound inputs (fx ... fry) and the background entries
// (bgvalue, fdValue, bgdataList, bgdataCb). It connects its own widgets through guardedConnect
// and asks the rest of the workspace only through formulasNeeds.
#include <functional>
#include <memory>
#include <optional>

#include <Eigen/Core>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include "common/widgets/guarded_connect.h"
#include "import/background_choice.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QWidget;

namespace kv {

class PyUnit;
class funOptionsWindow;
class pyFunWindow;

// What the area asks of the rest of its workspace, filled in by the workspace.
struct formulasNeeds {
  std::function<QStatusBar*()> statusBar;  // where the notes go (none without a project window)
  QWidget* mbar = nullptr;                 // the workspace's menu bar, under which pop-up notes show
  // Sources: the data box's current key; none while the box is empty.
  std::function<std::optional<QString>()> currentDataKey;
  // The Fit page's function list (listfuns_main), its term field (fValueEdit) and the frame of
  // its figure (fitgraph_fr, on the screen), which places the function options window.
  std::function<QRect()> fitFigureFrame;
  std::function<void(const QStringList& names)> showFitFunctionNames;  // emptied, then these
  std::function<void(const QStringList& names)> addFitFunctionNames;   // appended
  std::function<void()> removeFitFunctionChoice;                       // its current entry goes
  std::function<QString()> fitFunctionChoice;
  std::function<void(const QString& name)> chooseFitFunction;  // that entry; none when absent
  std::function<void(const QString& text)> setFitTerm;
};

// The background entries as the plot action reads them.
class formulasArea : public QObject {
 public:
  // Binds the background widgets of the workspace's form and makes the two windows (hidden,
  // without a parent widget); fdValue starts hidden.
  formulasArea(formulasNeeds needs, const connectionRegistry& wiring, QWidget* form);
  ~formulasArea() override;

  // Connects the area's controls to its handlers.
  void connectPage();
  // Workspace start: the user's default function list, else the built-in one; then the default
  // function chosen on the Fit page and applied. No default list yet is no failure.
  void loadStartFunctionPresets();

  // For the other areas.
  // The area's own windows (funw, pyFunsDlg), which close with the project window.
  QList<QWidget*> windows() const;
  backgroundChoice background() const;
  // As after removing the last background row: no entry, the box off and disabled.
  void clearBackground();
  // The user formulas over their bound inputs; throw FormulaError. Over arrays a single-number
  // result is spread over the input's length; over single numbers an array result is an error.
  Eigen::ArrayXd fx(const QString& text, const Eigen::ArrayXd& x) const;
  double fx(const QString& text, double x) const;
  Eigen::ArrayXd flx(const QString& text, const Eigen::ArrayXd& x) const;
  double flx(const QString& text, double x) const;
  Eigen::ArrayXd fy(const QString& text, const Eigen::ArrayXd& y) const;
  double fy(const QString& text, double y) const;
  Eigen::ArrayXd flz(const QString& text, const Eigen::ArrayXd& z) const;
  double flz(const QString& text, double z) const;
  Eigen::ArrayXd frz(const QString& text, const Eigen::ArrayXd& z) const;
  double frz(const QString& text, double z) const;
  Eigen::ArrayXd fly(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const;
  double fly(const QString& text, double y, double x) const;
  Eigen::ArrayXd fry(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const;
  double fry(const QString& text, double y, double x) const;

  // Handlers. A failure is an exception: the connection logs it and shows the red note.
  // fdValue is shown only while bgvalue reads "Custom".
  void operatorChanged();
  void bgdataaddBtn();
  void bgdataremBtn();
  void funOptBtnClicked();
  // Applies the preset shown in listfuns; throws kv::Error.
  void funimp();
  // The Fit page's choice into listfuns, then funimp; a failure is logged and nothing else
  // happens (the construction and the tab state loaders carry on after it).
  void funimp_main();
  void addfunBtn();
  void remfunBtn();
  // The window is raised and shown also after a failure.
  void selectPyBtn();
  // The user function file of pyfileloc, run anew; null (after logging why) when it cannot run,
  // so formulas without pyF still work.
  std::shared_ptr<PyUnit> execPyFuns();
  void viewPyFuns();
  void addPyFuns();
  // Function preset list files. The default and built-in loaders throw kv::Error.
  void loadDeffunBtn();
  void loadIntfunBtn();
  // A list that cannot be loaded: logged, the built-in list, the red pop-up note.
  void loadfunBtn();
  void selectfunBtn();
  // A cancelled dialog is logged only; a failed write goes the failure path.
  void saveFunBtn();
  void saveDefFunBtn();
  void showFunctionList(const QStringList& list);

  // Background widgets of the workspace's form.
  QComboBox* bgvalue = nullptr;
  QLineEdit* fdValue = nullptr;
  QListWidget* bgdataList = nullptr;
  QCheckBox* bgdataCb = nullptr;
  QPushButton* bgdataAddButton = nullptr;
  QPushButton* bgdataRemButton = nullptr;
  // The two windows, owned here.
  funOptionsWindow* funw = nullptr;
  pyFunWindow* pyFunsDlg = nullptr;
  // The in-memory function list and the default name found by the last loader other than Select.
  QStringList funw_list;
  QString defFunction;

  formulasNeeds needs;
  connectionRegistry wiring;

 private:
  // The loaders but Select: the list read becomes the shown one, its default name is taken, its
  // first preset applied and its user function file put into pyfileloc.
  void applyLoadedList(const QStringList& list);
  std::unique_ptr<funOptionsWindow> funw_;
  std::unique_ptr<pyFunWindow> pyFunsDlg_;
};

}  // namespace kv

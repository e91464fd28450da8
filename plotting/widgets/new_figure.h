#pragma once
// The released figure: a free-standing window with its own toolbar above a canvas with one axes.
#include <QMainWindow>
#include <QSizeF>
#include <QString>

class QApplication;

namespace kv {

class Axes;
class Figure;
class NavigationToolbar_new;
class PlotCanvas;

class newFigure : public QMainWindow {
  Q_OBJECT
 public:
  // figsize in inches, at the default resolution; figlayout "tight" lays the figure out tightly on show.
  newFigure(QApplication* app, QSizeF figsize, const QString& figlayout = QStringLiteral("tight"));

  QApplication* app = nullptr;
  QWidget* mainWidget = nullptr;
  PlotCanvas* figure_canvas = nullptr;
  Figure* figure = nullptr;
  Axes* axes = nullptr;
  NavigationToolbar_new* navigation_toolbar = nullptr;
  QString figlayout;
};

}  // namespace kv

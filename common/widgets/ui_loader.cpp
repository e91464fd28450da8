#include "common/widgets/ui_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "common/errors.h"
#include "common/paths.h"

namespace kv {

UiLoader::UiLoader(QObject* parent) : QUiLoader(parent) {}

QWidget* UiLoader::loadUi(const QString& uifile, QWidget* baseinstance) {
  // A form's text is read once per process: every later tab builds from the same bytes.
  static QHash<QString, QByteArray> texts;
  auto text = texts.find(uifile);
  if (text == texts.end()) {
    QFile f(uifile);
    if (!f.open(QIODevice::ReadOnly))
      throw FormError(QStringLiteral("Cannot open the form ") + QFileInfo(uifile).fileName());
    text = texts.insert(uifile, f.readAll());
  }
  QBuffer bytes(&*text);
  bytes.open(QIODevice::ReadOnly);
  QWidget* const outer = baseinstance_;
  baseinstance_ = baseinstance;
  problem_.clear();
  setWorkingDirectory(QFileInfo(uifile).absoluteDir());
  QWidget* top = load(&bytes, baseinstance ? baseinstance->parentWidget() : nullptr);
  baseinstance_ = outer;
  if (top && !problem_.isEmpty())
    throw FormError(QStringLiteral("Cannot build the form ") + QFileInfo(uifile).fileName() + QStringLiteral(": ") + problem_);
  if (!top)
    throw FormError(QStringLiteral("Cannot build the form ") + QFileInfo(uifile).fileName() + QStringLiteral(": ") +
                    errorString());
  // No slot is connected by its name: every connection is a guarded one made in code.
  if (baseinstance) baseinstance->setProperty("kvForm", QFileInfo(uifile).fileName());
  return top;
}

QWidget* UiLoader::createWidget(const QString& classname, QWidget* parent, const QString& name) {
  if (!parent && baseinstance_) {
    // The form's top-level widget becomes the existing window itself.
    if (!name.isEmpty() && baseinstance_->objectName().isEmpty()) baseinstance_->setObjectName(name);
    return baseinstance_;
  }
  QWidget* w = QUiLoader::createWidget(classname, parent, name);
  if (!w && problem_.isEmpty()) problem_ = QStringLiteral("unknown widget class ") + classname + QStringLiteral(" for ") + name;
  return w;
}

void loadForm(const QString& formName, QWidget* window) {
  // One loader for the process (it looks for widget plugins when it is made), gone with the application.
  static QPointer<UiLoader> shared;
  if (!shared) shared = new UiLoader(QCoreApplication::instance());
  shared->loadUi(getResourcePath(QStringLiteral("uis/") + formName), window);
}

}  // namespace kv


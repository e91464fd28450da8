#include "common/widgets/ui_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "common/errors.h"
#include "common/paths.h"

namespace kv {

UiLoader::UiLoader(QObject* parent) : QUiLoader(parent) {}

QWidget* UiLoader::loadUi(const QString& uifile, QWidget* baseinstance) {
  baseinstance_ = baseinstance;
  QFile f(uifile);
  if (!f.open(QIODevice::ReadOnly)) throw FormError(QStringLiteral("Cannot open the form ") + QFileInfo(uifile).fileName());
  setWorkingDirectory(QFileInfo(uifile).absoluteDir());
  QWidget* top = load(&f, baseinstance ? baseinstance->parentWidget() : nullptr);
  baseinstance_ = nullptr;
  if (top && !problem_.isEmpty())
    throw FormError(QStringLiteral("Cannot build the form ") + QFileInfo(uifile).fileName() + QStringLiteral(": ") + problem_);
  if (!top)
    throw FormError(QStringLiteral("Cannot build the form ") + QFileInfo(uifile).fileName() + QStringLiteral(": ") +
                    errorString());
  if (baseinstance) {
    baseinstance->setProperty("kvForm", QFileInfo(uifile).fileName());
    QMetaObject::connectSlotsByName(baseinstance);
  }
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
  UiLoader loader;
  loader.loadUi(getResourcePath(QStringLiteral("uis/") + formName), window);
}

}  // namespace kv


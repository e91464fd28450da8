#pragma once
// Loads a form file into an existing window: the window keeps its class and gets the form's
// title, size, layout and children, each reachable by object name.
#include <QUiLoader>

namespace kv {

class UiLoader : public QUiLoader {
 public:
  explicit UiLoader(QObject* parent = nullptr);
  // Throws FormError when the form cannot be read or built.
  QWidget* loadUi(const QString& uifile, QWidget* baseinstance);
  QWidget* createWidget(const QString& classname, QWidget* parent = nullptr, const QString& name = QString()) override;

 private:
  QWidget* baseinstance_ = nullptr;
  QString problem_;
};

// Loads uis/<formName> into window; the form name is kept for error messages of child<T>.
void loadForm(const QString& formName, QWidget* window);

}  // namespace kv

#pragma once
// A window's typed members bound to its form's children by object name.
#include <QObject>
#include <QString>

#include "common/errors.h"

namespace kv {

// Finds a named child of the right class or throws FormError naming the form and the object.
template <class T>
T* child(QObject* parent, const char* name) {
  T* w = parent->findChild<T*>(QString::fromLatin1(name));
  if (!w) {
    const QString form = parent->property("kvForm").toString();
    throw FormError(QStringLiteral("The form %1 has no %2 named %3")
                        .arg(form.isEmpty() ? parent->objectName() : form, QString::fromLatin1(T::staticMetaObject.className()),
                             QString::fromLatin1(name)));
  }
  return w;
}

}  // namespace kv

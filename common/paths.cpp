/*
 * Finds the program's folder, the resource folder near it and the user's Documents folder, and
 * creates subfolders under the last on request. The resource folder is looked up once and then
 * kept for the rest of the run.
 */
#include "common/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/errors.h"

namespace kv {

namespace {

QString programDir() {
  // Works without an application object (the self-test has none).
  QFileInfo self(QStringLiteral("/proc/self/exe"));
  // Where the system provides /proc/self/exe, it links to the running program; otherwise the
  // application's folder is used, and failing that the working folder.
  if (self.exists()) return QFileInfo(self.symLinkTarget()).absolutePath();
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QDir::currentPath();
}

}  // namespace

QString resourceRoot() {
  static const QString root = [] {
    const QString dir = programDir();
    // Installed beside the program; in the build tree tests sit one or two folders deeper.
    for (const char* rel : {"resources", "../resources", "../../resources", "../share/korvella/resources"}) {
      QDir d(QDir(dir).filePath(QString::fromLatin1(rel)));
      // The first candidate that holds a "uis" folder wins; when none does, the path beside the
      // program is returned even though it does not exist.
      if (d.exists(QStringLiteral("uis"))) return d.absolutePath();
    }
    return QDir(dir).filePath(QStringLiteral("resources"));
  }();
  return root;
}

QString getResourcePath(const QString& name) {
  if (name.isEmpty()) return resourceRoot();
  if (QFileInfo(name).isAbsolute()) return name;
  return QDir(resourceRoot()).filePath(name);
}

QString documentsLocation() {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) docs = QDir::home().filePath(QStringLiteral("Documents"));
  return docs;
}

QString userFolder() { return QDir(documentsLocation()).filePath(QStringLiteral("Korvella")); }

QString makeFolderinDocuments(const QString& foldName) {
  const QString path = QDir(userFolder()).filePath(foldName);
  // mkpath also creates missing parent folders, and it succeeds when the folder already exists.
  if (!QDir().mkpath(path)) throw FolderError(QStringLiteral("Cannot create the folder ") + path);
  return path;
}

}  // namespace kv

#include "tests/support/fresh_home.h"

#include <QDir>
#include <QStandardPaths>

namespace kvtest {

namespace {

void pointAt(const QString& home) {
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_CONFIG_HOME", QDir(home).filePath(QStringLiteral(".config")).toUtf8());
  qputenv("XDG_DATA_HOME", QDir(home).filePath(QStringLiteral(".local/share")).toUtf8());
  qputenv("XDG_CACHE_HOME", QDir(home).filePath(QStringLiteral(".cache")).toUtf8());
}

}  // namespace

FreshHome::FreshHome() : dir_(std::make_unique<QTemporaryDir>()) {
  oldHome_ = qgetenv("HOME");
  oldXdg_ = qgetenv("XDG_CONFIG_HOME");
  pointAt(dir_->path());
}

FreshHome::~FreshHome() {
  qputenv("HOME", oldHome_);
  qputenv("XDG_CONFIG_HOME", oldXdg_);
}

void installProcessHome() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korvella-test-XXXXXX"));
  pointAt(dir.path());
}

QString sourceDir() { return QStringLiteral(KV_SOURCE_DIR); }
QString binaryDir() { return QStringLiteral(KV_BINARY_DIR); }

}  // namespace kvtest

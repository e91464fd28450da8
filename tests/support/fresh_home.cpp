#include "tests/support/fresh_home.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kvtest {

namespace {

const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};

// Settings take their folder from the environment once per process and keep it: they are pointed
// at each home's config folder, or they would go on writing into the first home after it is gone.
void pointSettingsAt(const QString& configFolder) {
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, configFolder);
}

void pointAt(const QString& home) {
  const QString config = QDir(home).filePath(QStringLiteral(".config"));
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  qputenv("XDG_DATA_HOME", QDir(home).filePath(QStringLiteral(".local/share")).toUtf8());
  qputenv("XDG_CACHE_HOME", QDir(home).filePath(QStringLiteral(".cache")).toUtf8());
  pointSettingsAt(config);
}

}  // namespace

FreshHome::FreshHome() : dir_(std::make_unique<QTemporaryDir>()) {
  for (const char* name : kVariables)
    old_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
  pointAt(dir_->path());
}

FreshHome::~FreshHome() {
  for (const auto& [name, value] : old_)
    if (value) qputenv(name, *value);
    else qunsetenv(name);
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  pointSettingsAt(config.isEmpty() ? QDir::home().filePath(QStringLiteral(".config")) : config);
}

void installProcessHome() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korvella-test-XXXXXX"));
  pointAt(dir.path());
  // Qt makes one in the temporary folder when none is given, and leaves it there.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QString runtime = QDir(dir.path()).filePath(QStringLiteral("runtime"));
    QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  }
}

QString sourceDir() { return QStringLiteral(KV_SOURCE_DIR); }
QString binaryDir() { return QStringLiteral(KV_BINARY_DIR); }

}  // namespace kvtest

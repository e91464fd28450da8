#pragma once
// Points HOME and XDG_CONFIG_HOME at a new temporary folder so no test touches the real ones.
#include <memory>

#include <QString>
#include <QTemporaryDir>

namespace kvtest {

class FreshHome {
 public:
  FreshHome();
  ~FreshHome();
  QString path() const { return dir_->path(); }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QByteArray oldHome_, oldXdg_;
};

// Called by the test mains before anything else: one fresh home per test process.
void installProcessHome();
QString sourceDir();
QString binaryDir();

}  // namespace kvtest

#pragma once
// Points HOME, the XDG config, data and cache folders and the settings at a new temporary folder
// so no test touches the real ones; the old ones come back when it goes.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
  std::vector<std::pair<const char*, std::optional<QByteArray>>> old_;  // unset: none
};

// Called by the test mains before anything else: one fresh home per test process, and a runtime
// folder inside it where none is given.
void installProcessHome();
QString sourceDir();
QString binaryDir();

}  // namespace kvtest

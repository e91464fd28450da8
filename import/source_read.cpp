/*
 * Reads one source without its cleaned tables and checks that each reported data set sits under
 * the key built from its name, folder and the layout's preset name. It returns the data, the
 * sorted keys and the reader's warnings.
 */
#include "import/source_read.h"

#include <algorithm>

#include "common/errors.h"

namespace kv {

QString sourcePathOf(const QString& entry) {
  const qsizetype cut = entry.indexOf(kSourceSeparator);
  return cut < 0 ? entry : entry.left(cut);
}

SourceRead readSource(const ImportLayout& layout, const QString& path, ReadMode mode) {
  ReadResult r = readDelimited(layout, path, mode, Tables::Drop);
  SourceRead out;
  for (qsizetype i = 0; i < r.names.size(); ++i) {
    const QString key = dataSetKey(r.names[i], r.folders.value(i), layout.presetName);
    if (!r.data.contains(key)) throw Error(QStringLiteral("No data set was read under the key %1").arg(key));
    out.keys << key;
  }
  // After the sort the keys are in name order, not reading order.
  std::sort(out.keys.begin(), out.keys.end());
  out.data = std::move(r.data);
  out.warnings = std::move(r.warnings);
  return out;
}

}  // namespace kv

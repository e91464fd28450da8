#pragma once
// One source entry read into data sets: the read behind Load, Add and Add all.
#include <QString>
#include <QStringList>

#include "import/data_set.h"
#include "import/import_preset.h"
#include "import/reader.h"

namespace kv {

// The path part of a source entry ("path" + kSourceSeparator + preset name); the whole text
// when it holds no separator.
QString sourcePathOf(const QString& entry);

// The data sets of one source and their keys, sorted.
struct SourceRead {
  DataDict data;
  QStringList keys;
  QStringList warnings;  // the reader's orange notes
};

// Reads the folder (Multiple) or file (Files) through the layout; its presetName is the third
// part of every key. Throws kv::Error naming the file, or the key a data set did not come under.
SourceRead readSource(const ImportLayout& layout, const QString& path, ReadMode mode);

}  // namespace kv

/*
 * Checks how the import source reader cuts an entry down to its path, and how it reads a folder or
 * a single file into keyed curves under the layout's preset. It also checks which reads throw.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/errors.h"
#include "import/source_read.h"
#include "tests/support/test_files.h"

using namespace kv;

namespace {

// Each row pairs an entry with the path expected from it. Options after the path are dropped, a
// single blank inside the path is kept, and an empty entry yields an empty path.
TEST(SourceRead, PathOfAnEntry) {
  const struct {
    QString entry, path;
  } rows[] = {
      {"/data/run1   -Import preset:default", "/data/run1"},
      {"/data/run1", "/data/run1"},
      {"/data/a b   -Import preset:x   -Import preset:y", "/data/a b"},
      {"", ""},
  };
  // The entry is streamed into the failure message so a failing row can be told apart.
  for (const auto& r : rows) EXPECT_EQ(sourcePathOf(r.entry), r.path) << r.entry.toStdString();
}

// Keys come sorted whatever order the folder lists its files in, each naming the layout's preset.
TEST(SourceRead, AFolderGivesSortedKeysUnderThePreset) {
  QTemporaryDir tmp;
  QDir(tmp.path()).mkpath("run");
  const QString folder = tmp.path() + "/run";
  kvtest::writeFile(folder + "/b.csv", "1,10\n2,20\n");
  kvtest::writeFile(folder + "/a.csv", "1,5\n2,6\n3,7\n");
  kvtest::writeFile(folder + "/notes.txt", "not read\n");
  ImportLayout layout;
  layout.presetName = "p1";

  // Only the two .csv files become keys; notes.txt is left out.
  const SourceRead r = readSource(layout, folder, ReadMode::Multiple);
  // A key joins the file's base name, the folder's name and the preset name, each part padded with
  // blanks before the slash.
  const QString a = "a     /run     /p1", b = "b     /run     /p1";
  EXPECT_EQ(r.keys, QStringList({a, b}));
  ASSERT_EQ(r.data.size(), 2u);
  EXPECT_EQ(r.data.at(a).y.size(), 3);
  EXPECT_DOUBLE_EQ(r.data.at(b).y[1], 20.0);
  EXPECT_TRUE(r.warnings.isEmpty());

  const SourceRead one = readSource(layout, folder + "/b.csv", ReadMode::Files);
  EXPECT_EQ(one.keys, QStringList{b});

  // A missing file throws, and so does a folder read in Files mode.
  EXPECT_THROW(readSource(layout, folder + "/missing.csv", ReadMode::Files), Error);
  // A folder read as one file.
  EXPECT_THROW(readSource(layout, folder, ReadMode::Files), Error);
}

}  // namespace

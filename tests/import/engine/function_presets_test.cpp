/*
 * These tests cover the function preset list as a QStringList. Its first line joins preset names
 * with ",/". It holds one "text,/parameters" line per function, then a path line, then a selected
 * name. Reading drops blank and '#' comment lines and trailing comments, keeps the path line
 * whole, and turns "none" into an empty path. Files whose structure does not fit are refused with
 * Error. Helpers add and remove presets in place and check names.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/errors.h"
#include "import/function_presets.h"

namespace kv {
namespace {

// Each call overwrites the same file, truncating what the previous row wrote.
QString writeTemp(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath("functions.txt");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  return path;
}

TEST(FunctionPresets, PathLineIsReadWholeAndNoneReadsEmpty) {
  QTemporaryDir dir;
  struct Row {
    QByteArray file;
    QStringList list;
  } rows[] = {
      {"A,/B\nx,/1\n# note\n\ny,/2   # two\n/home/a user/my #1.py\nB\n",
       {"A,/B", "x,/1", "y,/2", "/home/a user/my #1.py", "B"}},
      {"A\nx,/1\nnone\nA\n", {"A", "x,/1", "", "A"}},
      // Every preset removed: the empty names line was dropped.
      {"none\nLinear\n", {"", "", "Linear"}},
  };
  // In the third row, "none" alone becomes both the empty names line and the empty path.
  for (const Row& r : rows) EXPECT_EQ(readFunctionListFile(writeTemp(dir, r.file)), r.list) << r.file.constData();
}

TEST(FunctionPresets, UnusableListsAreRefused) {
  QTemporaryDir dir;
  // Refused: two names for one function line, a function name containing a space, too few lines,
  // and an empty file.
  for (const QByteArray& bad : {QByteArray("A,/B\nx,/1\n/p\nA\n"), QByteArray("A\nx y,/1\n/p\nA\n"),
                               QByteArray("A\n"), QByteArray("")})
    EXPECT_THROW(readFunctionListFile(writeTemp(dir, bad)), Error) << bad.constData();
  EXPECT_THROW(readFunctionListFile(dir.filePath("missing.txt")), Error);
}

TEST(FunctionPresets, WrittenListsReadBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.txt");
  for (const QStringList& list : {QStringList{"A,/B", "x,/1", "p[0]+x,/2", "/home/a b/f.py", "B"},
                                  QStringList{"A", "x,/1", "", "A"}, QStringList{"", "", "Linear"}}) {
    writeFunctionListFile(path, list);
    EXPECT_EQ(readFunctionListFile(path), list);
  }
  // Writing checks the list too and refuses a name with a space.
  EXPECT_THROW(writeFunctionListFile(path, {"A", "x y,/1", "", "A"}), Error);
}

TEST(FunctionPresets, AddRemoveAndUserFunctions) {
  QStringList list{"Linear", "p[0]*x+p[1],/2", "", "Linear"};
  // The name joins the first line, and its "text,/params" line goes after the last function. The
  // path and selected name are replaced.
  addFunctionPreset(list, "sq", "x**2", "0", "/f.py", "Linear");
  EXPECT_EQ(list, (QStringList{"Linear,/sq", "p[0]*x+p[1],/2", "x**2,/0", "/f.py", "Linear"}));
  EXPECT_EQ(functionRecordFields(list, "sq"), (QStringList{"x**2", "0"}));

  const QStringList added =
      addUserFunctionPresets(list, {{"pyF.g(x,p)", "2"}, {"pyF.h(x,p)", " 3"}, {"pyF.g(x,p)", "5"}}, "/g.py", "sq");
  EXPECT_EQ(added, (QStringList{"g(x,p)", "h(x,p)"}));
  EXPECT_EQ(list.first(), "Linear,/sq,/g(x,p),/h(x,p)");
  EXPECT_EQ(functionRecordFields(list, "h(x,p)"), (QStringList{"pyF.h(x,p)", "3"}));
  EXPECT_EQ(list.mid(list.size() - 2), (QStringList{"/g.py", "sq"}));

  removeFunctionPreset(list, "sq");
  EXPECT_EQ(list.first(), "Linear,/g(x,p),/h(x,p)");
  // Six lines: the names line, three function lines, the path and the selected name.
  EXPECT_EQ(list.size(), 6);
  EXPECT_THROW(removeFunctionPreset(list, "sq"), Error);

  // No list loaded yet: adding starts one.
  QStringList none;
  // An empty list grows to the four-line shape, with an empty path.
  addFunctionPreset(none, "a", "x", "0", "", "a");
  EXPECT_EQ(none, (QStringList{"a", "x,/0", "", "a"}));
}

TEST(FunctionPresets, NamesAreCheckedAfterBlanksGo) {
  EXPECT_EQ(storedFunctionText(" p[0] * x\t"), "p[0]*x");
  EXPECT_TRUE(functionNameProblem("gauss(x,p)").isEmpty());
  // Refused: the ",/" separator, a '#' comment mark, and an empty name.
  for (const char* bad : {"a,/b", "a#", ""}) EXPECT_FALSE(functionNameProblem(bad).isEmpty()) << bad;
}

}  // namespace
}  // namespace kv

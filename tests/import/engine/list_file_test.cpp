#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QTemporaryDir>

#include "import/function_presets.h"
#include "import/preset_list.h"

namespace kv {
namespace {

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Each kind of list file writes exactly these bytes, and these bytes (as files already stored
// by users hold them) read back into the same list.
TEST(ListFile, EachKindWritesTheStoredBytesAndReadsThemBack) {
  using Write = std::function<void(const QString&, const QStringList&)>;
  using Read = std::function<QStringList(const QString&)>;
  const Write importWrite = [](const QString& p, const QStringList& l) { writePresetListFile(p, l); };
  const Read importRead = [](const QString& p) { return readPresetListFile(p); };
  const Write decorWrite = [](const QString& p, const QStringList& l) {
    writePresetListFile(p, l, PresetTextEncoding::Latin1OrUtf8);
  };
  const Read decorRead = [](const QString& p) { return readPresetListFile(p, PresetTextEncoding::Latin1OrUtf8); };
  struct Row {
    const char* kind;
    Write write;
    Read read;
    QStringList list;
    QByteArray bytes;
  } rows[] = {
      {"import", importWrite, importRead,
       {"XY-column,b", "col,1,1,1,col,1,2,1,comma,csv,xy,1,1,not-flipped,X,Y,Z,x-Exist,y-Exist",
        "row,1,2,1,col,2,1,1,comma,csv,xyz,2,2,not-flipped,X,Y,Z,x-Exist,y-Exist", "b"},
       "XY-column,b\n"
       "col,1,1,1,col,1,2,1,comma,csv,xy,1,1,not-flipped,X,Y,Z,x-Exist,y-Exist\n"
       "row,1,2,1,col,2,1,1,comma,csv,xyz,2,2,not-flipped,X,Y,Z,x-Exist,y-Exist\n"
       "b\n"},
      {"function", writeFunctionListFile, readFunctionListFile,
       {"Linear,/gauss(x,p)", "p[0]*x+p[1],/2", "pyF.gauss(x,p),/3", "/home/a user/fits #1/f.py", "gauss(x,p)"},
       "Linear,/gauss(x,p)\np[0]*x+p[1],/2\npyF.gauss(x,p),/3\n/home/a user/fits #1/f.py\ngauss(x,p)\n"},
      // No path and no functions: the empty names line and the path's stand-in.
      {"function, empty", writeFunctionListFile, readFunctionListFile, {"", "", "Linear"}, "\nnone\nLinear\n"},
      // Decorator text is Latin-1 where every character fits, as older installations read it.
      {"decorator", decorWrite, decorRead,
       {"d\u00e9faut,b", "3:2,(a),12,\u00b5m", "3:2,(b),14,\u00b0C", "b"},
       "d\xe9" "faut,b\n3:2,(a),12,\xb5m\n3:2,(b),14,\xb0" "C\nb\n"},
      // One character beyond Latin-1 makes the whole file UTF-8.
      {"decorator, beyond Latin-1", decorWrite, decorRead,
       {"d\u00e9faut", "3:2,(a),12,\u00b5m,\u0394E", "d\u00e9faut"},
       "d\xc3\xa9" "faut\n3:2,(a),12,\xc2\xb5m,\xce\x94" "E\nd\xc3\xa9" "faut\n"},
      // Latin-1 text whose bytes would read as other UTF-8 text ("\u00c3\u00a9" as "\u00e9") is UTF-8.
      {"decorator, Latin-1 that reads as UTF-8", decorWrite, decorRead,
       {"a", "3:2,(a),\u00c3\u00a9", "a"},
       "a\n3:2,(a),\xc3\x83\xc2\xa9\na\n"},
  };
  QTemporaryDir dir;
  for (const Row& r : rows) {
    const QString written = dir.filePath(QStringLiteral("written.txt"));
    r.write(written, r.list);
    EXPECT_EQ(bytesOf(written), r.bytes) << r.kind;
    const QString stored = dir.filePath(QStringLiteral("stored.txt"));
    QFile f(stored);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(r.bytes);
    f.close();
    EXPECT_EQ(r.read(stored), r.list) << r.kind;
  }

  // A decorator file of an older version, in Latin-1, still reads.
  const QString old = dir.filePath(QStringLiteral("old.txt"));
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("d\xe9" "faut\n3:2,(a),\xb5m\nd\xe9" "faut\n");
  f.close();
  EXPECT_EQ(decorRead(old), (QStringList{"d\u00e9faut", "3:2,(a),\u00b5m", "d\u00e9faut"}));
}

}  // namespace
}  // namespace kv

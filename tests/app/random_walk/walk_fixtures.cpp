/*
 * Builds, under one root folder, the files a random walk of the application is fed: well-formed
 * curves and maps, malformed or odd files, a mixed folder, Python user functions and raw image
 * frames, plus save, empty and read-only folders. The helpers put, mk, curve and map write bytes,
 * make folders and render sampled functions as delimited text. writeFixtures calls them in a fixed
 * order and records the paths the walk needs in a Fixtures value. The seed feeds one Mersenne
 * Twister that fills the random bytes, and it is also added to each frame's seed.
 */
#include "tests/app/random_walk/walk_fixtures.h"

#include <cmath>
#include <random>

#include <QDir>
#include <QFile>
#include <functional>

#include "mtf/raw_frames.h"
#include "tests/mtf/synthetic_frames.h"

namespace kvwalk {

namespace {

// A failure to open or a short write ends the process through qFatal, so a walk never starts on
// partial fixtures.
void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    qFatal("cannot write the walk's file %s", qPrintable(path));
}

// Creates root/name with any missing parents and returns its path; an existing folder is left as
// it is, since mkpath also succeeds then.
QString mk(const QString& root, const QString& name) {
  const QString p = QDir(root).filePath(name);
  QDir().mkpath(p);
  return p;
}

// Writes n lines of "x<sep>f(x)" with x = x0 + i*dx and ten significant digits; line.csv, for
// example, gets x from 0 to 9.75 and ends with "9.75,20.5".
QByteArray curve(int n, double x0, double dx, const std::function<double(double)>& f, char sep = ',') {
  QByteArray b;
  for (int i = 0; i < n; ++i) {
    const double x = x0 + i * dx;
    b += QByteArray::number(x, 'g', 10) + sep + QByteArray::number(f(x), 'g', 10) + '\n';
  }
  return b;
}

// The map layout of the built-in map presets: x along the first row from its second cell, y down
// the first column from its second row, z after them.
QByteArray map(int nx, int ny, const std::function<double(double, double)>& f, char sep = ',') {
  // The corner cell holds a placeholder; x runs 0, 0.5, 1, ... across the first row, and y starts
  // at 10 in steps of 0.25.
  QByteArray b = "0";
  for (int j = 0; j < nx; ++j) b += sep + QByteArray::number(0.5 * j);
  b += '\n';
  for (int i = 0; i < ny; ++i) {
    const double y = 10 + 0.25 * i;
    b += QByteArray::number(y);
    // Axis values use QByteArray::number's default six significant digits, and z values use eight.
    for (int j = 0; j < nx; ++j) b += sep + QByteArray::number(f(0.5 * j, y), 'g', 8);
    b += '\n';
  }
  return b;
}

}  // namespace

Fixtures writeFixtures(const QString& rootPath, unsigned seed) {
  Fixtures fx;
  fx.root = rootPath;
  QDir().mkpath(rootPath);
  // Seeded once; its only draws fill the garbage bytes below.
  std::mt19937 g(seed);

  const QString curves = mk(rootPath, "curves");
  put(curves + "/line.csv", curve(40, 0, 0.25, [](double x) { return 2 * x + 1; }));
  put(curves + "/gauss.csv", curve(300, -5, 1.0 / 30, [](double x) { return 3 * std::exp(-x * x / 2) + 0.1; }));
  put(curves + "/wave.csv", curve(1024, 0, 0.01, [](double x) { return std::sin(2 * M_PI * 5 * x) + 0.3 * std::cos(2 * M_PI * 17 * x); }));
  // Tab-separated and named .txt rather than .csv.
  put(curves + "/decay.txt", curve(200, 0, 0.05, [](double x) { return 5 * std::exp(-x / 2); }, '\t'));
  // Two rows of six values, laid out along rows instead of in x,y columns.
  put(curves + "/rowwise.csv", "1,2,3,4,5,6\n2,4,1,5,3,7\n");

  const QString maps = mk(rootPath, "maps");
  // 40 by 30 cells span x from 0 to 19.5 and y from 10 to 17.25, so the maximum at (10, 13) lies
  // inside the grid, at column 20 and row 12.
  put(maps + "/peak.csv", map(40, 30, [](double x, double y) { return std::exp(-((x - 10) * (x - 10) + (y - 13) * (y - 13)) / 8); }));
  put(maps + "/ripple.csv", map(80, 50, [](double x, double y) { return std::sin(x) * std::cos(y); }));
  put(maps + "/space.dat", map(20, 20, [](double x, double y) { return x * y; }, ' '));
  // The map layout with nan, an empty cell and both infinities among the z values.
  put(maps + "/holes.csv", "0,1,2,3\n5,nan,2,3\n6,4,,6\n7,inf,8,-inf\n");

  const QString hostile = mk(rootPath, "hostile");
  put(hostile + "/empty.csv", "");
  put(hostile + "/blank.csv", "\n\n\n");
  put(hostile + "/words.csv", "hello,world\nfoo,bar\n");
  put(hostile + "/header.csv", "x,y\n");
  put(hostile + "/one.csv", "1,2");
  put(hostile + "/nan.csv", "nan,nan\ninf,-inf\n1,nan\nnan,2\n");
  // Values at the edge of double's range, with the last row in the subnormal range.
  put(hostile + "/huge.csv", "1e308,1e308\n-1e308,1e308\n1e308,-1e308\n1e-320,5e-324\n");
  put(hostile + "/ragged.csv", "1,2,3\n4\n5,6,7,8,9\n,\n,,,\n");
  put(hostile + "/samex.csv", "1,2\n1,3\n1,4\n1,5\n");
  // x falls from 10 to 0.2 in steps of 0.2, so the rows come in descending order.
  put(hostile + "/descending.csv", curve(50, 10, -0.2, [](double x) { return x * x; }));
  put(hostile + "/semicolon.csv", "1;2\n3;4\n5;6\n");
  put(hostile + "/quoted.csv", "\"1\",\"2\"\n\"3\",\"4\"\n");
  // 100000 copies of "1," and a final "1" make one line of 100001 fields and 200002 bytes.
  put(hostile + "/longline.csv", QByteArray("1,").repeated(100000) + "1\n");
  // The literal is split after \xb0 because C is a hex digit and would otherwise join the escape;
  // the lone high bytes are not valid UTF-8.
  put(hostile + "/latin1.csv", QByteArray("\xb5m,\xb0" "C\n1,2\n3,4\n"));
  // The explicit length of 10 keeps the embedded NUL bytes that a plain char* constructor would
  // stop at; the split before "1" keeps that digit out of the \xfe escape.
  put(hostile + "/utf16.csv", QByteArray("\xff\xfe" "1\0,\0" "2\0\n\0", 10));
  // The length 14 counts 4 + 3 + 3 + 4 bytes, which keeps the three NULs at the start of the
  // second line.
  put(hostile + "/nul.csv", QByteArray("1,2\n\0\0\0,3\n4,5\n", 14));
  // A file name with non-ASCII letters and a space.
  put(hostile + QStringLiteral("/\u00fcn\u00ef \u6f22\u5b57.csv"), curve(20, 0, 1, [](double x) { return -x; }));
  QByteArray garbage(8192, '\0');
  // Each byte is the low eight bits of one draw.
  for (char& c : garbage) c = char(g() & 0xff);
  put(hostile + "/garbage.csv", garbage);
  // Only the first 600 random bytes follow the four-byte start.
  put(hostile + "/garbage.npz", "PK\x03\x04" + garbage.left(600));
  // An array header that promises far more values than follow.
  const QByteArray header = "{'descr': '<f8', 'fortran_order': False, 'shape': (99999999999,), }\n";
  // The header length goes into two bytes, low byte first, so the header must stay under 256
  // characters; 64 random bytes follow it.
  put(hostile + "/garbage.npy", QByteArray("\x93NUMPY\x01\x00", 8) + char(header.size()) + char(0) + header + garbage.left(64));
  put(hostile + "/truncated.npz", QByteArray("PK\x03\x04\x14\x00\x00\x00\x00\x00", 10));
  put(hostile + "/presets.txt", "A,B\ncol,1,1,1\nrow,x,y,z,comma,csv,xyz,9,9,flipped\n");
  put(hostile + "/decors.txt", garbage.left(300) + "\n,,,,\n");
  put(hostile + "/frame_1.bin", QByteArray("\xff\xff\xff\xff\x01\x02", 6));

  const QString mixed = mk(rootPath, "mixed");
  put(mixed + "/a.csv", curve(30, 0, 1, [](double x) { return x * x; }));
  put(mixed + "/b.csv", "1,2\nabc,def\n3,4\n");
  put(mixed + "/c.csv", "");

  const QString funs = mk(rootPath, "funs");
  put(funs + "/walk_funs.py",
      "import time\n"
      "import numpy as np\n"
      "def walk_line(x, p):\n    return p[0] * x + p[1]\n"
      "def walk_nap(x, p):\n    time.sleep(0.02)\n    return p[0] * x\n"
      "def walk_sleep(x, p):\n    time.sleep(4)\n    return p[0] * x\n"
      "def walk_nan(x, p):\n    return x * np.nan\n"
      "def walk_raise(x, p):\n    raise ValueError('walk function fails')\n"
      "def walk_short(x, p):\n    return np.array([1.0, 2.0])\n"
      "def walk_one(x, p):\n    return np.array([p[0]])\n"
      "def walk_text(x, p):\n    return 'text'\n");
  // The missing colon and the unclosed bracket keep this file from parsing as Python.
  put(funs + "/broken.py", "def walk_line(x, p)\n    return (\n");
  put(funs + "/functions.txt", "Walk,/Bad\np[0]*x+p[1],/2\np[0]**,/x\nnone\nWalk\n");

  fx.frames = mk(rootPath, "frames");
  fx.frameCount = 4;
  fx.frameWidth = 320;
  fx.frameHeight = 240;
  for (int n = 1; n <= fx.frameCount; ++n) {
    kvtest::Blur b;
    // sigma grows 1.4, 1.6, 1.8, 2.0 over the four frames, at is 144 for the 320-pixel width, and
    // each frame gets its own seed.
    b.sigma = 1.2 + 0.2 * n;
    b.at = fx.frameWidth * 0.45;
    b.seed = unsigned(n) + seed;
    kvtest::writeFrameFile(kv::mtf::framePath(fx.frames, n), kvtest::blurredFrame(fx.frameWidth, fx.frameHeight, b));
  }
  const QString badFrames = mk(rootPath, "frames_bad");
  // Frame 1 is a valid 64 by 48 frame, frame 2 is four leading bytes followed by random data, and
  // frame 3 is four zero bytes only.
  kvtest::writeFrameFile(kv::mtf::framePath(badFrames, 1), kvtest::blurredFrame(64, 48, kvtest::Blur{}));
  put(kv::mtf::framePath(badFrames, 2), QByteArray("\x40\x00\x30\x00", 4) + garbage.left(100));
  put(kv::mtf::framePath(badFrames, 3), QByteArray("\x00\x00\x00\x00", 4));
  put(rootPath + "/lens.txt", curve(60, 0, 2, [](double x) { return std::exp(-x / 80); }));

  fx.saves = mk(rootPath, "saves");
  fx.readOnly = mk(rootPath, "readonly");
  // Owner read and execute only: the folder can be listed, but without write permission no file
  // can be created inside it.
  QFile::setPermissions(fx.readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const QString empty = mk(rootPath, "empty");
  // Ten folders, the empty one among them; lens.txt sits in the root and is not listed.
  fx.folders = {curves, maps, hostile, mixed, funs, fx.frames, badFrames, fx.saves, empty, fx.readOnly};
  return fx;
}

}  // namespace kvwalk

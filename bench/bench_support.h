#pragma once
// What the benchmarks share: timing, peak memory, an allocation counter, fresh child processes,
// generated map files and the Python peers, which must be present (a missing one fails the run).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kvbench {

using Clock = std::chrono::steady_clock;

// A fresh home for a bench that builds the program's windows (offscreen unless the caller names a
// platform): the user folder and the settings go there, never into the real ones. Made before the
// QApplication, which reads them.
struct WindowsHome : QTemporaryDir {
  WindowsHome() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (path() + QStringLiteral("/.config")).toUtf8());
  }
};

inline double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The machine's load average (1, 5 and 15 minutes), printed with the figures: the machine is shared.
inline void printLoad(const char* when) {
  char buf[128] = {};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
    std::fclose(f);
  }
  double a = 0, b = 0, c = 0;
  std::sscanf(buf, "%lf %lf %lf", &a, &b, &c);
  std::printf("load average %s: %.2f, %.2f, %.2f\n", when, a, b, c);
  std::fflush(stdout);
}

// ---- memory ----

inline long statusKb(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) kb = std::atol(line + n);
  std::fclose(f);
  return kb;
}

// Resets the peak resident size to the current one.
inline void resetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

inline long rssKb() { return statusKb("VmRSS:"); }
inline long peakKb() { return statusKb("VmHWM:"); }

// Bytes asked of the C library while counting is on (malloc, realloc growth, operator new,
// aligned allocations), and the highest amount live above the start.
struct AllocCounter {
  std::atomic<bool> on{false};
  std::atomic<long long> asked{0}, live{0}, peakLive{0};
  void start() {
    asked = 0;
    live = 0;
    peakLive = 0;
    on = true;
  }
  void stop() { on = false; }
  void add(long long n) {
    if (!on) return;
    asked += n > 0 ? n : 0;
    const long long l = live += n;
    long long p = peakLive;
    while (l > p && !peakLive.compare_exchange_weak(p, l)) {
    }
  }
};
inline AllocCounter& allocs() {
  static AllocCounter c;
  return c;
}

// ---- processes and peers ----

inline QString selfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? QString::fromLocal8Bit(buf, int(n)) : QString();
}

// Runs this program again with the arguments; its standard output, or exits when it fails.
inline QString runChild(const QStringList& args, int timeoutMs = 900000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(selfPath(), args);
  if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "child run %s failed\n", args.join(QLatin1Char(' ')).toLocal8Bit().constData());
    std::exit(1);
  }
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

inline const char* kPythonPath = "/usr/bin/python3";

// The peers must import, or the bench stops here naming what is missing.
inline void requirePython(const QStringList& modules) {
  QProcess p;
  p.start(QString::fromLatin1(kPythonPath), {QStringLiteral("-c"), QStringLiteral("import ") + modules.join(QLatin1Char(','))});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    std::fprintf(stderr,
                 "FAILED: the peer libraries %s do not import in %s: %s\n"
                 "Install them with scripts/bench-setup.\n",
                 modules.join(QStringLiteral(", ")).toLocal8Bit().constData(), kPythonPath,
                 p.readAllStandardError().trimmed().constData());
    std::exit(2);
  }
}

// Runs a Python script with arguments; its standard output, or the bench fails.
inline QString runPython(const QString& code, const QStringList& args = {}) {
  QProcess p;
  p.start(QString::fromLatin1(kPythonPath), QStringList{QStringLiteral("-c"), code} + args);
  if (!p.waitForFinished(900000) || p.exitCode() != 0) {
    std::fprintf(stderr, "FAILED: the Python peer did not run: %s\n", p.readAllStandardError().trimmed().constData());
    std::exit(2);
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A fresh user folder for the program, so the real one stays untouched.
inline void useFreshHome(const QTemporaryDir& home) {
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
}

// ---- data ----

// A map file as instruments write it: x in the first row after a corner, y down the first
// column, values with six decimals (about 10 bytes a value).
inline void writeMapCsv(const QString& path, int rows, int cols, unsigned seed = 1) {
  std::string out;
  out.reserve(size_t(rows + 1) * size_t(cols + 1) * 11);
  char buf[32];
  unsigned s = seed;
  auto put = [&](double v) { out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr); };
  out += '0';
  for (int c = 0; c < cols; ++c) {
    out += ',';
    put(400 + c * 0.5);
  }
  out += '\n';
  for (int r = 0; r < rows; ++r) {
    put(r * 0.25);
    for (int c = 0; c < cols; ++c) {
      s = s * 1664525u + 1013904223u;
      out += ',';
      put(100.0 * (s >> 8) / double(1u << 24));
    }
    out += '\n';
  }
  std::ofstream(path.toStdString(), std::ios::binary) << out;
}

}  // namespace kvbench

// Counting allocator: a bench that wants it defines KV_BENCH_COUNT_ALLOCS before including this
// header in its one source file. Every allocation of the process goes through these.
#ifdef KV_BENCH_COUNT_ALLOCS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) noexcept {
  void* p = __libc_malloc(n);
  if (p) kvbench::allocs().add((long long)malloc_usable_size(p));
  return p;
}
void* calloc(size_t a, size_t b) noexcept {
  void* p = __libc_calloc(a, b);
  if (p) kvbench::allocs().add((long long)malloc_usable_size(p));
  return p;
}
void* realloc(void* old, size_t n) noexcept {
  const long long before = old ? (long long)malloc_usable_size(old) : 0;
  void* p = __libc_realloc(old, n);
  if (p) kvbench::allocs().add((long long)malloc_usable_size(p) - before);
  else if (n == 0) kvbench::allocs().add(-before);
  return p;
}
void free(void* p) noexcept {
  if (!p) return;
  kvbench::allocs().add(-(long long)malloc_usable_size(p));
  __libc_free(p);
}
void* memalign(size_t a, size_t n) noexcept {
  void* p = __libc_memalign(a, n);
  if (p) kvbench::allocs().add((long long)malloc_usable_size(p));
  return p;
}
void* aligned_alloc(size_t a, size_t n) noexcept { return memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n) noexcept {
  void* p = memalign(a, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
#endif

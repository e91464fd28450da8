/*
 * Writes failure entries to a log file in the user folder and rotates it before it would reach
 * kLogMaxBytes. describeFailure and failureMessage rethrow a captured exception_ptr to recover its
 * demangled type name, message and any details. Both genLogforException forms build a traceback
 * body and pass it, with the source line, to writeEntry, which stamps the header, rotates the file
 * and appends. writeEntry swallows every exception, so logging never throws into its caller. The
 * bypass form writes nothing to the log and only prints "Error".
 */
#include "common/exception_log.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/errors.h"
#include "common/paths.h"

namespace kv {

QString exceptionLogPath() {
  return QDir(QDir(userFolder()).filePath(QStringLiteral(".logs"))).filePath(QStringLiteral("Exception logs.txt"));
}

namespace {

// __cxa_demangle returns a malloc'd string and sets status 0 on success; on failure it returns
// null and the raw name is kept instead, and std::free(nullptr) does nothing.
QString demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString out = QString::fromLatin1(status == 0 && d ? d : name);
  std::free(d);
  return out;
}

void writeEntry(const QString& body, int line) {
  try {
    const QString path = exceptionLogPath();
    // When the log folder cannot be made, the entry is dropped without a word.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return;
    const QString header = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) +
                           QStringLiteral(" ERROR genLogforException(%1) Got exception on main handler").arg(line);
    const QByteArray entry = (header + QLatin1Char('\n') + body + QLatin1Char('\n')).toUtf8();
    QFileInfo info(path);
    // Rotation happens once the current file plus the new entry would reach the limit: ".1"
    // becomes ".2" (the old ".2" is removed) and the log becomes ".1", so at most three files
    // exist. For example, a 5,242,000-byte log and a 1,000-byte entry rotate, and the entry starts
    // a fresh file.
    if (info.exists() && info.size() + entry.size() >= kLogMaxBytes) {
      const QString b1 = path + QStringLiteral(".1"), b2 = path + QStringLiteral(".2");
      QFile::remove(b2);
      QFile::rename(b1, b2);
      QFile::rename(path, b1);
    }
    QFile f(path);
    if (!f.open(QIODevice::Append)) {
      std::fprintf(stderr, "Cannot write the exception log %s\n", qPrintable(path));
      return;
    }
    f.write(entry);
  } catch (...) {  // the guarded wrapper's failure path: the log must never fail its caller
  }
}

}  // namespace

QString describeFailure(std::exception_ptr failure) {
  if (!failure) return QStringLiteral("(no exception)");
  try {
    // Rethrowing is the only way to see inside an exception_ptr; Error is caught before
    // std::exception so that its details() lines are appended.
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    const std::string extra = e.details();
    return demangle(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what()) +
           (extra.empty() ? QString() : QStringLiteral("\n") + QString::fromStdString(extra));
  } catch (const std::exception& e) {
    return demangle(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
  } catch (...) {  // the guarded wrapper's failure path: a failure of any type is described
    // A failure that is not a std::exception has no message, so only the ABI's record of the
    // thrown type can name it.
    const std::type_info* t = abi::__cxa_current_exception_type();
    return (t ? demangle(t->name()) : QStringLiteral("unknown")) + QStringLiteral(": (no message)");
  }
}

QString failureMessage(std::exception_ptr failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {  // the guarded wrapper's failure path: a failure of any type has a message or none
    return {};
  }
}

void genLogforException(std::exception_ptr failure, std::source_location where, const QString& handler) {
  // The body reads "Traceback: in [handler, connected in ]function (file:line)", then the
  // description on the next line.
  writeEntry(QStringLiteral("Traceback: in ") + (handler.isEmpty() ? QString() : handler + QStringLiteral(", connected in ")) +
                 QString::fromLatin1(where.function_name()) + QStringLiteral(" (") +
                 QString::fromLatin1(where.file_name()) + QLatin1Char(':') + QString::number(where.line()) +
                 QStringLiteral(")\n") + describeFailure(failure),
             static_cast<int>(where.line()));
}

void genLogforException(const QString& kind, const QString& message, std::source_location where) {
  writeEntry(QStringLiteral("Traceback: in ") + QString::fromLatin1(where.function_name()) + QStringLiteral("\n") +
                 kind + QStringLiteral(": ") + message,
             static_cast<int>(where.line()));
}

void genLogforException_bypass(std::exception_ptr) {
  // Flushed at once so that the word reaches standard output even if the process ends soon after.
  std::fputs("Error\n", stdout);
  std::fflush(stdout);
}

}  // namespace kv

#pragma once
// Typed failures with a message a user can read.
#include <stdexcept>
#include <string>

#include <QString>

namespace kv {

struct Error : std::runtime_error {
  explicit Error(const char* m) : std::runtime_error(m) {}
  explicit Error(const std::string& m) : std::runtime_error(m) {}
  explicit Error(const QString& m) : std::runtime_error(m.toStdString()) {}
  // Extra lines for the exception log (a script's traceback, say).
  virtual std::string details() const { return {}; }
};

struct FolderError : Error {
  using Error::Error;
};

struct FormError : Error {
  using Error::Error;
};

}  // namespace kv

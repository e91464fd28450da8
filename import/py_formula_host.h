#pragma once
// pyF.name(x, p) in a fit or FFT formula calls name in the loaded user function file.
#include <memory>
#include <string>

#include "import/formula.h"
#include "import/py_funs.h"

namespace kv {

// A failure of a pyF call, named "pyF.name ..."; details() keeps the script's traceback for the
// exception log.
struct PyCallError : FormulaError {
  PyCallError(const std::string& what, std::string traceback) : FormulaError(what), tb_(std::move(traceback)) {}
  std::string details() const override { return tb_; }

 private:
  std::string tb_;
};

class PyFormulaHost : public PyFunctionHost {
 public:
  explicit PyFormulaHost(std::shared_ptr<const PyUnit> unit) : unit_(std::move(unit)) {}
  // x and p go in as float64 arrays (a single number as one value); the result is an array as
  // long as x. Throws kv::Error (PyCallError for a failure of the function).
  FormulaValue call(const std::string& name, const std::vector<FormulaValue>& args) override;

 private:
  std::shared_ptr<const PyUnit> unit_;
};

}  // namespace kv

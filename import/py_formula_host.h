#pragma once
// pyF.name(x, p) in a fit or FFT formula calls name in the loaded user function file.
#include <memory>

#include "import/formula.h"
#include "import/py_funs.h"

namespace kv {

class PyFormulaHost : public PyFunctionHost {
 public:
  explicit PyFormulaHost(std::shared_ptr<const PyUnit> unit) : unit_(std::move(unit)) {}
  // x and p go in as float64 arrays (a single number as one value); the result is an array as
  // long as x. Throws kv::Error (PyFunError for a failure inside the file).
  FormulaValue call(const std::string& name, const std::vector<FormulaValue>& args) override;

 private:
  std::shared_ptr<const PyUnit> unit_;
};

}  // namespace kv

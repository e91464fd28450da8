#include "import/py_formula_host.h"

namespace kv {

FormulaValue PyFormulaHost::call(const std::string& name, const std::vector<FormulaValue>& args) {
  if (!unit_) throw Error("No user function file is loaded");
  if (args.size() != 2)
    throw Error("pyF." + name + " takes the two arguments (x, p), not " + std::to_string(args.size()));
  const auto asArray = [](const FormulaValue& v) -> Eigen::ArrayXd {
    return v.isScalar() ? Eigen::ArrayXd::Constant(1, v.scalar()) : v.array();
  };
  try {
    // Arrays are passed on without a copy; only a single number is made into one.
    if (!args[0].isScalar() && !args[1].isScalar()) return unit_->call(name, args[0].array(), args[1].array());
    return unit_->call(name, asArray(args[0]), asArray(args[1]));
  } catch (const PyFunError& e) {
    throw PyCallError("pyF." + std::string(e.what()), e.traceback());
  }
}

}  // namespace kv

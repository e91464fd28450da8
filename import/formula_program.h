#pragma once
// The parsed form of a formula and the pieces its evaluator shares with the function table.
#include <string>
#include <vector>

#include <Eigen/Core>

#include "import/formula.h"

namespace kv {

enum class FormulaInput { X, Y, Z, Y1, Y2, P, PyF };

// A value during evaluation: a single number, an array of its own, or an input array
// referenced without copying.
struct FVal {
  bool isArray = false;
  double s = 0.0;
  Eigen::ArrayXd owned;
  const Eigen::ArrayXd* ref = nullptr;

  static FVal scalar(double v) {
    FVal r;
    r.s = v;
    return r;
  }
  static FVal own(Eigen::ArrayXd a) {
    FVal r;
    r.isArray = true;
    r.owned = std::move(a);
    return r;
  }
  static FVal borrow(const Eigen::ArrayXd& a) {
    FVal r;
    r.isArray = true;
    r.ref = &a;
    return r;
  }
  const double* data() const { return ref ? ref->data() : owned.data(); }
  Eigen::Index size() const { return ref ? ref->size() : owned.size(); }
  Eigen::Map<const Eigen::ArrayXd> map() const { return {data(), size()}; }
  Eigen::ArrayXd take() && { return ref ? Eigen::ArrayXd(*ref) : std::move(owned); }
};

struct FormulaNode;

// Element-wise kernel: n results from the argument arrays (single numbers come broadcast).
using FormulaKernel = void (*)(const double* const* args, double* out, Eigen::Index n);
// A function over whole values (reductions, linspace, ...).
using FormulaWholeFn = FVal (*)(std::vector<FVal>& args, const std::string& name);

struct FormulaFunction {
  std::string name;
  int minArgs = 1;
  int maxArgs = 1;
  FormulaKernel kernels[4] = {};  // by argument count, for element-wise functions
  FormulaWholeFn whole = nullptr;
  bool scalarOnly = false;  // math.: single numbers only
  bool isOperator = false;
};

struct FormulaNode {
  enum Kind { Const, Input, Elem, Whole, Index, PyCall } kind = Const;
  double value = 0.0;
  int input = -1;
  const FormulaFunction* fn = nullptr;
  std::string name;  // function or operator as written, for messages
  std::vector<int> args;
};

struct FormulaProgram {
  std::string text;
  std::vector<FormulaNode> nodes;
  int root = -1;
};

// The names in scope besides inputs; nullptr when unknown.
const FormulaFunction* findFormulaFunction(const std::string& qualifiedName);
const double* findFormulaConstant(const std::string& qualifiedName);
const FormulaFunction* formulaOperator(char op);  // '+', '-', '*', '/', 'f' (//), '%', '^' (**), 'n' (unary -), 'p' (unary +)
FormulaKernel formulaSquareKernel();

}  // namespace kv

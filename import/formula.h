#pragma once
// The user formula language: one closed expression language (Python's expression syntax,
// restricted) evaluated over whole arrays. Formulas come from tab state and project files, so
// nothing outside the language is ever run; only pyF.name(...) calls leave the evaluator, and
// only through the host the caller binds.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"

namespace kv {

// Any failure to parse or evaluate a formula; the message names what was wrong.
struct FormulaError : Error {
  using Error::Error;
};

// A formula's value: a single number or a one-dimensional array.
class FormulaValue {
 public:
  FormulaValue(double v = 0.0) : v_(v) {}
  FormulaValue(Eigen::ArrayXd a) : v_(std::move(a)) {}

  bool isScalar() const { return v_.index() == 0; }
  double scalar() const;                // throws FormulaError for an array
  const Eigen::ArrayXd& array() const;  // throws FormulaError for a single number
  Eigen::ArrayXd& array();
  // Where a caller needs an array (a curve, a column, a background), a single number is spread
  // over n values; an array is returned as it is.
  Eigen::ArrayXd spread(Eigen::Index n) const;

 private:
  std::variant<double, Eigen::ArrayXd> v_;
};

// The user function file as fit terms see it: pyF.name(args) calls name in that file.
class PyFunctionHost {
 public:
  virtual ~PyFunctionHost() = default;
  // Throws a kv::Error when the function cannot be called (missing name, failure inside it).
  virtual FormulaValue call(const std::string& name, const std::vector<FormulaValue>& args) = 0;
};

// The values of a formula's inputs for one evaluation. Names: x, y, z, y1, y2, p and pyF.
class FormulaBindings {
 public:
  // The array is referenced, not copied: it must outlive the evaluation.
  FormulaBindings& bind(std::string_view name, const Eigen::ArrayXd& values);
  FormulaBindings& bind(std::string_view name, double value);
  // nullptr binds pyF to nothing (no user function file loaded): pyF calls then fail.
  FormulaBindings& bindPyF(PyFunctionHost* host);

  unsigned mask() const { return mask_; }

 private:
  friend class FormulaEvaluator;
  static constexpr int kSlots = 6;
  const Eigen::ArrayXd* arrays_[kSlots] = {};
  double scalars_[kSlots] = {};
  PyFunctionHost* pyF_ = nullptr;
  unsigned mask_ = 0;
};

struct FormulaProgram;

class Formula {
 public:
  // inputs: the names the formula's use binds, e.g. {"x"}, {"y", "x"}, {"x", "p", "pyF"}.
  // Throws FormulaError when the text is not a formula over those inputs.
  static Formula parse(std::string_view text, std::initializer_list<std::string_view> inputs);
  static Formula parse(const QString& text, std::initializer_list<std::string_view> inputs);
  static Formula parse(const char* text, std::initializer_list<std::string_view> inputs) {
    return parse(std::string_view(text), inputs);
  }
  // inputMask: FormulaBindings::mask() of bindings that bind exactly the inputs.
  static Formula parse(std::string_view text, unsigned inputMask);

  // Throws FormulaError; never changes the formula, so one parse serves many evaluations.
  FormulaValue evaluate(const FormulaBindings& bindings) const;
  // The same values written into out, which keeps its storage when the formula gives an array
  // as long as out; a single number fills out; an array of another length replaces it.
  void evaluateInto(const FormulaBindings& bindings, Eigen::ArrayXd& out) const;

  const std::string& text() const;

 private:
  std::shared_ptr<const FormulaProgram> prog_;
};

// Parses with the bound names as the formula's inputs (parsed forms are cached by text) and
// evaluates.
FormulaValue evaluateFormula(std::string_view text, const FormulaBindings& bindings);
FormulaValue evaluateFormula(const QString& text, const FormulaBindings& bindings);
inline FormulaValue evaluateFormula(const char* text, const FormulaBindings& bindings) {
  return evaluateFormula(std::string_view(text), bindings);
}

}  // namespace kv

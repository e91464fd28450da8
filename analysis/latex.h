#pragma once
// LaTeX of a fit formula, for display on the equation figures only: nothing evaluates the result.
// The text is read as Python statements by a reader of its own, because the formula language's
// parser resolves names and folds constants and so loses what the display needs (p_0, 1e3, ...).
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "common/errors.h"

namespace kv {

// A text that has no LaTeX rendering: a syntax error, or a form outside the rendered set.
struct LatexError : Error {
  using Error::Error;
};

// One node of the syntax tree. kind is the node's class as the Python syntax tree names it
// ("Name", "Num", "Call", "UnaryOp", "BinOp", or another kind that is not rendered, e.g.
// "Attribute", "Compare"); op names the operator of UnaryOp and BinOp ("Add", "USub", "Pow", ...).
struct PyNode {
  enum class NumKind { Int, Float, Complex };

  std::string kind;
  std::string id;      // Name: the identifier; Num: the whole number's digits (Int)
  std::string op;      // UnaryOp, BinOp
  NumKind numKind = NumKind::Int;
  double value = 0;    // Num: Float value, or the imaginary part of Complex
  std::shared_ptr<PyNode> func;                   // Call
  std::vector<std::shared_ptr<PyNode>> args;      // Call: positional arguments; UnaryOp: operand; BinOp: left, right
  std::vector<std::shared_ptr<PyNode>> keywords;  // Call: keyword argument values (not rendered)
};
using PyNodePtr = std::shared_ptr<PyNode>;

// Reads text as Python statements and returns the value part of the first: the expression of an
// expression statement or the right-hand side of an assignment. Throws LatexError for a syntax
// error, an empty text or a first statement without a value part.
PyNodePtr firstStatementValue(const QString& text);

// Renders a syntax tree. Every node kind and operator has its own rule and precedence; a form
// without a rule is refused with LatexError, so a result is never a part of a rendering.
class LatexVisitor {
 public:
  std::string visit(const PyNode& node) const;
  int prec(const PyNode& node) const;

 private:
  std::string visit_Name(const PyNode& node) const;
  std::string visit_Num(const PyNode& node) const;
  std::string visit_Call(const PyNode& node) const;
  std::string visit_UnaryOp(const PyNode& node) const;
  std::string visit_BinOp(const PyNode& node) const;
  [[noreturn]] std::string generic_visit(const PyNode& node) const;
  // The text of an operator that is laid out between or before its operands.
  std::string operatorText(const std::string& op) const;
  int operatorPrec(const std::string& op) const;
  std::string wrapped(const PyNode& operand, int parentPrec, bool wrapEqual = false) const;
};

// The LaTeX text of a formula, without the surrounding dollar signs. Throws LatexError.
QString py2tex(const QString& expr);

}  // namespace kv

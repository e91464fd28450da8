/*
 * Parses a Python-like arithmetic formula into a flat node program and evaluates it against bound
 * inputs. tokenize turns the text into tokens, and a recursive-descent Parser appends FormulaNodes
 * to a FormulaProgram. While parsing it limits tree depth and nesting, and it accepts only the
 * inputs whose bits are set in a mask. FormulaEvaluator evaluates constants, inputs, whole-array
 * functions, indexing and pyF calls recursively. Each maximal element-wise subtree becomes a
 * region: a planned list of kernel steps run in chunks of 512 values, which can write straight
 * into a caller's array. Formula::parse builds the program that evaluate and evaluateInto then
 * run; evaluateFormula keeps a per-thread cache of parsed formulas keyed by text and mask.
 */
#include "import/formula.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <unordered_map>

#include "common/number_text.h"
#include "import/formula_program.h"

namespace kv {

namespace {

// A name's position in this table is its slot, and slot i is bit i of every input mask; for
// example "y1" is slot 3 and bit 8.
constexpr const char* kInputNames[] = {"x", "y", "z", "y1", "y2", "p", "pyF"};
constexpr int kInputCount = 7;

// Linear search of the table; any name that is not an input gives -1, for example "np" or "sin".
int inputSlot(std::string_view name) {
  for (int i = 0; i < kInputCount; ++i)
    if (name == kInputNames[i]) return i;
  return -1;
}

// Wraps the text in single quotes for error messages, without escaping anything inside it.
std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// ---- tokens

enum class Tok { Num, Name, Op, End };

// text is the token's source slice; value is set only for numbers; pos is the byte offset, shown
// 1-based in messages.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  double value = 0.0;
  size_t pos = 0;
};

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the whole text at once, so tokenizer errors come before any parse error. Numbers are
// digits with an optional fraction and an optional signed exponent: "2.5e3x" gives the number 2500
// followed by the name x, while "1e+" throws because an exponent needs a digit. The list always
// ends with an End token whose pos is the text length.
std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    Token t;
    t.pos = i;
    // A dot starts a number only when a digit follows it, so "np.pi" tokenizes as a name, a dot
    // and a name, while ".5" is a number.
    if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
      size_t j = i;
      while (j < s.size() && isDigit(s[j])) ++j;
      if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && isDigit(s[j])) ++j;
      }
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k >= s.size() || !isDigit(s[k]))
          throw FormulaError("malformed number " + quoted(s.substr(i, k - i)));
        while (k < s.size() && isDigit(s[k])) ++k;
        j = k;
      }
      t.kind = Tok::Num;
      t.text = std::string(s.substr(i, j - i));
      // The tokenizer has already checked the number's form, and the result is dereferenced as if
      // pyFloat always succeeds on it.
      t.value = *pyFloat(std::string_view(t.text));
      i = j;
    } else if (isNameStart(c)) {
      size_t j = i;
      while (j < s.size() && isNameChar(s[j])) ++j;
      t.kind = Tok::Name;
      t.text = std::string(s.substr(i, j - i));
      i = j;
    } else if (c == '\'' || c == '"') {
      throw FormulaError("strings are not part of formulas");
    } else {
      // Two-character operators win over their first character, so "**" is one token rather than
      // two "*".
      static const char* const twoChar[] = {"**", "//", "<=", ">=", "==", "!=", "<<", ">>", "->", ":="};
      t.kind = Tok::Op;
      t.text = std::string(1, c);
      if (i + 1 < s.size())
        for (const char* two : twoChar)
          if (s[i] == two[0] && s[i + 1] == two[1]) t.text = two;
      static const std::string_view known = "+-*/%()[],.";
      // Printable ASCII characters that formulas do not use, such as '<', '&', '{' or ':', still
      // become tokens so that the parser can name the construct in its error. Bytes at or above
      // 0x80 and control characters are rejected here.
      if (t.text.size() == 1 && known.find(c) == std::string_view::npos) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !std::isprint(u)) throw FormulaError("unexpected character in the formula");
      }
      i += t.text.size();
    }
    out.push_back(std::move(t));
  }
  Token end;
  end.pos = s.size();
  out.push_back(end);
  return out;
}

// ---- parser

class Parser {
 public:
  // The program passed in must be empty: depth_ is indexed in step with prog_.nodes, as a fresh
  // program from Formula::parse provides.
  Parser(std::string_view text, unsigned mask, FormulaProgram& prog)
      : toks_(tokenize(text)), mask_(mask), prog_(prog) {}

  // Text with no tokens at all throws. Tokens left after a complete expression are reported: "x y"
  // gives "unexpected 'y' at position 3".
  int parseAll() {
    if (peek().kind == Tok::End) throw FormulaError("the formula is empty");
    const int root = expr();
    if (peek().kind != Tok::End) unexpected(peek());
    return root;
  }

 private:
  // peek clamps to the final End token, and next never moves past it, so lookahead beyond the text
  // always sees End.
  const Token& peek(int k = 0) const { return toks_[std::min(i_ + k, toks_.size() - 1)]; }
  const Token& next() { return toks_[i_ < toks_.size() - 1 ? i_++ : i_]; }
  bool isOp(const char* op, int k = 0) const { return peek(k).kind == Tok::Op && peek(k).text == op; }

  // Translates tokens of unsupported Python syntax (comparisons, bitwise operators, assignment,
  // slices, sets, tuples, keywords) into specific messages. Any other token gets the generic
  // message with its 1-based position.
  [[noreturn]] void unexpected(const Token& t) const {
    if (t.kind == Tok::End) throw FormulaError("the formula ends too early");
    if (t.kind == Tok::Op) {
      const std::string& o = t.text;
      if (o == "<" || o == ">" || o == "<=" || o == ">=" || o == "==" || o == "!=" || o == "->")
        throw FormulaError("comparisons are not part of formulas (" + quoted(o) + ")");
      if (o == "&" || o == "|" || o == "^" || o == "~" || o == "<<" || o == ">>")
        throw FormulaError("bitwise operators are not part of formulas (" + quoted(o) + ")");
      if (o == "=" || o == ":=") throw FormulaError("assignments are not part of formulas");
      if (o == ":") throw FormulaError("slices are not part of formulas");
      if (o == "{" || o == "}") throw FormulaError("sets and dictionaries are not part of formulas");
      if (o == ",") throw FormulaError("tuples are not part of formulas");
    }
    static const char* const keywords[] = {"and", "or", "not", "if", "else", "lambda", "in",
                                           "is", "for", "import", "yield", "await"};
    if (t.kind == Tok::Name)
      for (const char* k : keywords)
        if (t.text == k) throw FormulaError(quoted(t.text) + " is not part of formulas");
    throw FormulaError("unexpected " + quoted(t.text) + " at position " + std::to_string(t.pos + 1));
  }

  void expect(const char* op) {
    if (!isOp(op)) unexpected(peek());
    next();
  }

  // Bound the recursion of parsing and evaluating, whatever a stored file holds, so that it fits
  // any build's stack. A nesting level (a parenthesis, sign, power or call) takes the frames of
  // every parser function it passes through, up to some 12 KB in the sanitizer build (a call's):
  // 200 levels take some 2.5 MB of a thread's 8 MB. A tree grows deeper without nesting (a long
  // sum, a chain of indexing), and a walk of it takes under 2 KB a level: 1000 under 2 MB.
  static constexpr int kMaxNesting = 200;
  static constexpr int kMaxDepth = 1000;

  // A node's depth is one more than the deepest of its arguments, and arguments always have lower
  // indices, so their depths are already in depth_. A left-associative chain "x+x+…" has depth k+1
  // after k additions, so 1000 additions exceed kMaxDepth.
  int add(FormulaNode n) {
    int depth = 1;
    for (int a : n.args) depth = std::max(depth, depth_[size_t(a)] + 1);
    if (depth > kMaxDepth) throw FormulaError("the formula is nested too deeply");
    prog_.nodes.push_back(std::move(n));
    depth_.push_back(depth);
    return int(prog_.nodes.size()) - 1;
  }

  // Only factor calls this and undoes it afterwards. After a throw the count stays raised, but the
  // parser is then discarded.
  void enter() {
    if (++nesting_ > kMaxNesting) throw FormulaError("the formula is nested too deeply");
  }

  // op is the operator code passed to formulaOperator: 'f' stands for "//", '^' for "**", and 'n'
  // and 'p' for unary minus and plus.
  int binary(char op, int a, int b) {
    FormulaNode n;
    n.kind = FormulaNode::Elem;
    n.fn = formulaOperator(op);
    n.name = n.fn->name;
    n.args = {a, b};
    return add(std::move(n));
  }

  // Left-associative: "a-b-c" builds (a-b)-c.
  int expr() {
    int left = term();
    while (isOp("+") || isOp("-")) {
      const char op = next().text[0];
      left = binary(op, left, term());
    }
    return left;
  }

  // Same loop one precedence level tighter; "//" is stored under the single code 'f'.
  int term() {
    int left = factor();
    while (isOp("*") || isOp("/") || isOp("//") || isOp("%")) {
      const std::string op = next().text;
      left = binary(op == "//" ? 'f' : op[0], left, factor());
    }
    return left;
  }

  // Every operand of * and /, every sign, every exponent and every parenthesized expression passes
  // through here. "((x))" therefore counts three nesting levels and "---x" counts four.
  int factor() {
    enter();
    const int r = unaryOrPower();
    --nesting_;
    return r;
  }

  // A sign parses its operand with factor, which reaches power, so "-x**2" is -(x**2), as in
  // Python.
  int unaryOrPower() {
    if (isOp("-") || isOp("+")) {
      const char op = next().text[0] == '-' ? 'n' : 'p';
      const int operand = factor();
      FormulaNode n;
      n.kind = FormulaNode::Elem;
      n.fn = formulaOperator(op);
      n.name = n.fn->name;
      n.args = {operand};
      return add(std::move(n));
    }
    return power();
  }

  // The exponent is parsed by factor, so "2**3**2" is 2**(3**2) and "2**-1" is accepted.
  int power() {
    const int base = primary();
    if (isOp("**")) {
      next();
      return binary('^', base, factor());
    }
    return base;
  }

  // Handles postfix forms after an atom. Repeated indexing such as "x[0][1]" chains, and the outer
  // index fails only at evaluation, because a single number cannot be indexed. Slices, multiple
  // indices, calls on values and attribute access are rejected here.
  int primary() {
    int v = atom();
    for (;;) {
      if (isOp("[")) {
        next();
        if (isOp(":")) unexpected(peek());
        const int index = expr();
        if (isOp(":")) unexpected(peek());
        if (isOp(",")) throw FormulaError("indexing takes one whole number");
        expect("]");
        FormulaNode n;
        n.kind = FormulaNode::Index;
        n.name = "[]";
        n.args = {v, index};
        v = add(std::move(n));
      } else if (isOp("(")) {
        const FormulaNode& called = prog_.nodes[v];
        throw FormulaError((called.kind == FormulaNode::Input ? quoted(called.name) : std::string("this value")) +
                           " is not a function");
      } else if (isOp(".")) {
        const std::string attr = peek(1).kind == Tok::Name ? peek(1).text : std::string();
        throw FormulaError("attribute access is not part of formulas (" + quoted("." + attr) + ")");
      } else {
        return v;
      }
    }
  }

  // Reads a parenthesized argument list. "f()" gives no arguments, and "f(a,)" is accepted because
  // after a comma the loop checks for ")" again. A keyword argument is caught whether "=" follows
  // a bare name or a whole expression.
  std::vector<int> callArgs(const std::string& name) {
    expect("(");
    std::vector<int> args;
    while (!isOp(")")) {
      if (peek().kind == Tok::Name && isOp("=", 1))
        throw FormulaError("keyword arguments are not part of formulas (in " + quoted(name) + ")");
      args.push_back(expr());
      if (isOp("="))
        throw FormulaError("keyword arguments are not part of formulas (in " + quoted(name) + ")");
      if (isOp(",")) {
        next();
        continue;
      }
      if (!isOp(")")) unexpected(peek());
    }
    next();
    return args;
  }

  // Wording of an argument-count range: (1,1) gives "1 argument", (1,2) gives "1 or 2 arguments",
  // and (1,3) gives "1 to 3 arguments".
  static std::string argCountText(int lo, int hi) {
    auto n = [](int k) { return std::to_string(k) + (k == 1 ? " argument" : " arguments"); };
    if (lo == hi) return n(lo);
    if (hi == lo + 1) return std::to_string(lo) + " or " + n(hi);
    return std::to_string(lo) + " to " + n(hi);
  }

  // A function name must be followed by parentheses. The number of arguments is checked against
  // the function's range, and a function with a whole implementation becomes a Whole node,
  // otherwise an element-wise one.
  int call(const FormulaFunction* fn, const std::string& name) {
    if (!isOp("("))
      throw FormulaError(quoted(name) + " is a function: it needs its arguments in parentheses");
    std::vector<int> args = callArgs(name);
    const int count = int(args.size());
    if (count < fn->minArgs || count > fn->maxArgs)
      throw FormulaError(quoted(name) + " takes " + argCountText(fn->minArgs, fn->maxArgs) + ", not " +
                         std::to_string(count));
    FormulaNode n;
    n.kind = fn->whole ? FormulaNode::Whole : FormulaNode::Elem;
    n.fn = fn;
    n.name = name;
    n.args = std::move(args);
    return add(std::move(n));
  }

  // Parentheses return the inner node without adding one. np., math. and pyF. names are resolved
  // here: pyF needs its input bit, and its member becomes a PyCall looked up only at evaluation.
  // np. and math. names are tried as constants first, then as functions. Bare input names need
  // their mask bit.
  int atom() {
    const Token t = next();
    if (t.kind == Tok::Num) {
      FormulaNode n;
      n.kind = FormulaNode::Const;
      n.value = t.value;
      return add(std::move(n));
    }
    if (t.kind == Tok::Op && t.text == "(") {
      const int inner = expr();
      if (isOp(",")) throw FormulaError("tuples are not part of formulas");
      expect(")");
      return inner;
    }
    if (t.kind == Tok::Op && t.text == "[") throw FormulaError("lists are not part of formulas");
    if (t.kind != Tok::Name) unexpected(t);

    const std::string& name = t.text;
    const int slot = inputSlot(name);
    // "pyF" always takes this namespace branch, so it never becomes an Input node, even though it
    // has slot 6.
    if (name == "np" || name == "math" || name == "pyF") {
      if (name == "pyF" && !(mask_ & (1u << slot)))
        throw FormulaError(quoted(name) + " is not an input of this formula");
      if (!isOp(".") || peek(1).kind != Tok::Name)
        throw FormulaError(quoted(name) + " is a namespace: use it as " + name + ".name");
      next();
      const std::string member = next().text;
      const std::string full = name + "." + member;
      if (name == "pyF") {
        if (!isOp("(")) throw FormulaError(quoted(full) + " is a function: it needs its arguments in parentheses");
        FormulaNode n;
        n.kind = FormulaNode::PyCall;
        n.name = member;
        n.args = callArgs(full);
        return add(std::move(n));
      }
      if (const double* c = findFormulaConstant(full)) {
        if (isOp("(")) throw FormulaError(quoted(full) + " is a number, not a function");
        FormulaNode n;
        n.kind = FormulaNode::Const;
        n.value = *c;
        return add(std::move(n));
      }
      if (const FormulaFunction* fn = findFormulaFunction(full)) return call(fn, full);
      throw FormulaError("unknown name " + quoted(full));
    }
    if (slot >= 0) {
      if (!(mask_ & (1u << slot))) throw FormulaError(quoted(name) + " is not an input of this formula");
      FormulaNode n;
      n.kind = FormulaNode::Input;
      n.input = slot;
      n.name = name;
      return add(std::move(n));
    }
    if (const FormulaFunction* fn = findFormulaFunction(name)) return call(fn, name);
    unexpectedName(t);
  }

  // Same keyword messages as unexpected; any other name is reported as unknown.
  [[noreturn]] void unexpectedName(const Token& t) const {
    static const char* const keywords[] = {"and", "or", "not", "if", "else", "lambda", "in",
                                           "is", "for", "import", "yield", "await"};
    for (const char* k : keywords)
      if (t.text == k) throw FormulaError(quoted(t.text) + " is not part of formulas");
    throw FormulaError("unknown name " + quoted(t.text));
  }

  // Ends with the End token, which peek relies on.
  std::vector<Token> toks_;
  // Tree depth of each node, parallel to prog_.nodes.
  std::vector<int> depth_;
  int nesting_ = 0;
  size_t i_ = 0;
  // Bits of the inputs this formula may name, by slot.
  unsigned mask_;
  FormulaProgram& prog_;
};

// Builds the mask from input names: {"x","y"} gives 3. An unknown name throws
// std::invalid_argument rather than FormulaError.
unsigned maskOf(std::initializer_list<std::string_view> inputs) {
  unsigned m = 0;
  for (std::string_view n : inputs) {
    const int slot = inputSlot(n);
    if (slot < 0) throw std::invalid_argument("not a formula input: " + std::string(n));
    m |= 1u << slot;
  }
  return m;
}

}  // namespace

// ---- values and bindings

double FormulaValue::scalar() const {
  if (!isScalar()) throw FormulaError("the formula gives an array where a single number is needed");
  return std::get<double>(v_);
}

const Eigen::ArrayXd& FormulaValue::array() const {
  if (isScalar()) throw FormulaError("the formula gives a single number where an array is needed");
  return std::get<Eigen::ArrayXd>(v_);
}

Eigen::ArrayXd& FormulaValue::array() {
  if (isScalar()) throw FormulaError("the formula gives a single number where an array is needed");
  return std::get<Eigen::ArrayXd>(v_);
}

// Broadcasts a single number to n copies; an array comes back whole whatever n is.
Eigen::ArrayXd FormulaValue::spread(Eigen::Index n) const {
  if (isScalar()) return Eigen::ArrayXd::Constant(n, std::get<double>(v_));
  return std::get<Eigen::ArrayXd>(v_);
}

// Only a pointer to values is kept, so the array must outlive every evaluation that uses these
// bindings. Binding the same name again replaces the earlier value.
FormulaBindings& FormulaBindings::bind(std::string_view name, const Eigen::ArrayXd& values) {
  const int slot = inputSlot(name);
  if (slot < 0 || slot >= kSlots) throw std::invalid_argument("not a formula input: " + std::string(name));
  arrays_[slot] = &values;
  mask_ |= 1u << slot;
  return *this;
}

// Clearing the array pointer makes the number win over any earlier array binding of this name.
FormulaBindings& FormulaBindings::bind(std::string_view name, double value) {
  const int slot = inputSlot(name);
  if (slot < 0 || slot >= kSlots) throw std::invalid_argument("not a formula input: " + std::string(name));
  arrays_[slot] = nullptr;
  scalars_[slot] = value;
  mask_ |= 1u << slot;
  return *this;
}

// The pyF bit is set even for a null host, so a formula using pyF parses and then fails in pyCall
// with "no user function file is loaded".
FormulaBindings& FormulaBindings::bindPyF(PyFunctionHost* host) {
  pyF_ = host;
  mask_ |= 1u << int(FormulaInput::PyF);
  return *this;
}

// ---- evaluation

namespace {
// 512 doubles, 4 KB for each chunk buffer.
constexpr Eigen::Index kChunk = 512;
}

// Holds references to the program and bindings and is meant for a single evaluation; rootOut_ is
// optional.
class FormulaEvaluator {
 public:
  // rootOut: where the root's values go when it is an element-wise array as long as rootOut.
  FormulaEvaluator(const FormulaProgram& p, const FormulaBindings& b, Eigen::ArrayXd* rootOut = nullptr)
      : p_(p), b_(b), rootOut_(rootOut) {}

  // Recursive dispatch on node kind. An input with no binding fails here rather than at parse.
  // Whole functions get all their arguments fully evaluated first, and element-wise nodes are
  // handed to region.
  FVal eval(int id) {
    const FormulaNode& n = p_.nodes[id];
    switch (n.kind) {
      case FormulaNode::Const:
        return FVal::scalar(n.value);
      case FormulaNode::Input: {
        if (!(b_.mask_ & (1u << n.input))) throw FormulaError("no value is given for " + quoted(n.name));
        if (const Eigen::ArrayXd* a = b_.arrays_[n.input]) return FVal::borrow(*a);
        return FVal::scalar(b_.scalars_[n.input]);
      }
      case FormulaNode::Elem:
        return region(id);
      case FormulaNode::Whole: {
        std::vector<FVal> args;
        args.reserve(n.args.size());
        for (int a : n.args) args.push_back(eval(a));
        return n.fn->whole(args, n.name);
      }
      case FormulaNode::Index:
        return index(eval(n.args[0]), eval(n.args[1]));
      case FormulaNode::PyCall:
        return pyCall(n);
    }
    throw FormulaError("bad formula");
  }

 private:
  // Python-style indexing: on 5 values, -1 gives position 4, while 5 or -6 is out of range, and
  // 2.5 or an array index is rejected. Indices under 1e15 in size are printed as integers in the
  // message.
  static FVal index(const FVal& target, const FVal& i) {
    if (!target.isArray) throw FormulaError("a single number cannot be indexed");
    if (i.isArray) throw FormulaError("an index must be a whole number, not an array");
    const double v = i.s;
    if (!std::isfinite(v) || std::floor(v) != v)
      throw FormulaError("an index must be a whole number, not " + pyRepr(v));
    const double size = double(target.size());
    const double k = v < 0 ? v + size : v;
    if (k < 0 || k >= size)
      throw FormulaError("index " + (std::abs(v) < 1e15 ? std::to_string((long long)v) : pyRepr(v)) +
                         " is out of range for " +
                         std::to_string(target.size()) + " values");
    return FVal::scalar(target.data()[Eigen::Index(k)]);
  }

  // Evaluates the arguments and hands them to the host as FormulaValues. A FormulaError from the
  // host passes through unchanged; any other std::exception is rewrapped with the "pyF.name: "
  // prefix.
  FVal pyCall(const FormulaNode& n) {
    const std::string full = "pyF." + n.name;
    if (!b_.pyF_) throw FormulaError("no user function file is loaded for " + quoted(full));
    std::vector<FormulaValue> args;
    args.reserve(n.args.size());
    for (int a : n.args) {
      FVal v = eval(a);
      if (v.isArray)
        args.emplace_back(std::move(v).take());
      else
        args.emplace_back(v.s);
    }
    FormulaValue r;
    try {
      r = b_.pyF_->call(n.name, args);
    } catch (const FormulaError&) {
      throw;
    } catch (const std::exception& e) {
      throw FormulaError(full + ": " + e.what());
    }
    if (r.isScalar()) return FVal::scalar(r.scalar());
    return FVal::own(std::move(r.array()));
  }

  // leaf marks a node outside the element-wise region, which is evaluated whole before the chunk
  // loop.
  struct Item {
    int id;
    bool leaf;
  };

  // Post-order walk that stops at non-element-wise nodes. order therefore lists a region's
  // arguments before their users, and its last entry is the region root.
  void collect(int id, std::vector<Item>& order) const {
    const FormulaNode& n = p_.nodes[id];
    if (n.kind != FormulaNode::Elem) {
      order.push_back({id, true});
      return;
    }
    for (int a : n.args) collect(a, order);
    order.push_back({id, false});
  }

  // A region's nodes in evaluation order with their lengths (-1: a single number); the leaves
  // evaluated, and every node whose arguments are all single numbers computed at once.
  struct RegionPlan {
    std::vector<Item> order;
    std::vector<Eigen::Index> len;
    std::vector<double> sval;
    // Node id to its position in order.
    std::unordered_map<int, int> slotOf;
    std::vector<FVal> leaves;
    // Position in order to its entry in leaves; -1 for inner nodes.
    std::vector<int> leafOf;
  };

  // Evaluates every leaf first, which may run nested regions, then propagates lengths upward. A
  // node's length is the common length of its array arguments: arguments of lengths 3 and 4 throw,
  // and a scalarOnly function given an array throws. A node whose arguments are all single numbers
  // is computed at once with a kernel call of count 1.
  RegionPlan plan(int root) {
    RegionPlan r;
    collect(root, r.order);
    const size_t count = r.order.size();
    r.len.assign(count, -1);
    r.sval.assign(count, 0.0);
    std::vector<Item>& order = r.order;
    std::vector<Eigen::Index>& len = r.len;
    std::vector<double>& sval = r.sval;
    std::unordered_map<int, int>& slotOf = r.slotOf;
    for (size_t k = 0; k < count; ++k) slotOf[order[k].id] = int(k);

    std::vector<FVal>& leaves = r.leaves;
    r.leafOf.assign(count, -1);
    std::vector<int>& leafOf = r.leafOf;
    for (size_t k = 0; k < count; ++k) {
      if (!order[k].leaf) continue;
      leafOf[k] = int(leaves.size());
      leaves.push_back(eval(order[k].id));
      const FVal& v = leaves.back();
      if (v.isArray)
        len[k] = v.size();
      else
        sval[k] = v.s;
    }

    for (size_t k = 0; k < count; ++k) {
      if (order[k].leaf) continue;
      const FormulaNode& n = p_.nodes[order[k].id];
      Eigen::Index l = -1;
      for (int a : n.args) {
        const Eigen::Index la = len[slotOf[a]];
        if (la < 0) continue;
        if (n.fn->scalarOnly) throw FormulaError(quoted(n.name) + " takes single numbers, not arrays");
        if (l >= 0 && la != l) {
          const std::string what = n.fn->isOperator ? "the operands of " : "the arguments of ";
          throw FormulaError(what + quoted(n.name) + " have different lengths (" + std::to_string(l) + " and " +
                             std::to_string(la) + ")");
        }
        l = la;
      }
      len[k] = l;
      if (l < 0) {
        // Three pointers are enough only because element-wise functions take at most three
        // arguments, the same bound Step::arg keeps.
        const double* argp[3];
        for (size_t j = 0; j < n.args.size(); ++j) argp[j] = &sval[slotOf[n.args[j]]];
        kernelFor(n, sval, len, slotOf)(argp, &sval[k], 1);
      }
    }
    return r;
  }

  // An element-wise sub-tree is evaluated in chunks small enough to stay in cache, so a long
  // expression over a long array makes one pass over memory instead of one per operator.
  FVal region(int root) {
    RegionPlan r = plan(root);
    const std::vector<Item>& order = r.order;
    const std::vector<Eigen::Index>& len = r.len;
    const std::vector<double>& sval = r.sval;
    std::unordered_map<int, int>& slotOf = r.slotOf;
    const std::vector<FVal>& leaves = r.leaves;
    const std::vector<int>& leafOf = r.leafOf;
    const size_t count = order.size();
    const size_t rootSlot = count - 1;
    // An all-scalar region was already folded by plan.
    if (len[rootSlot] < 0) return FVal::scalar(sval[rootSlot]);
    const Eigen::Index total = len[rootSlot];

    // One chunk buffer for each array node inside the region and one broadcast buffer for each
    // single number that an array node reads.
    auto needsBuffer = [&](size_t k) { return len[k] < 0 || (!order[k].leaf && k != rootSlot); };
    // Example "x*2+1" with x of length 1000: order is x, 2, *, 1, +. Buffers go to 2 and 1
    // (broadcast) and to * (chunk), 3 × 512 doubles. The chunks run at 0 (512 values) and 512 (488
    // values), and + writes into out.
    std::vector<double*> buf(count, nullptr);
    size_t buffers = 0;
    for (size_t k = 0; k < count; ++k) buffers += needsBuffer(k);
    // Every chunk buffer is written before it is read, and no evaluation nests inside the chunk
    // loop below (the leaves are evaluated in the plan), so one scratch per thread serves all
    // regions: a fit evaluating its formula hundreds of times makes no heap traffic here.
    thread_local std::vector<double> store;
    if (store.size() < buffers * kChunk) store.resize(buffers * kChunk);
    size_t used = 0;
    for (size_t k = 0; k < count; ++k) {
      if (!needsBuffer(k)) continue;
      buf[k] = store.data() + kChunk * used++;
      // Broadcast buffers are filled once; kernels write only into array-node buffers, so these
      // stay valid across chunks.
      if (len[k] < 0) std::fill(buf[k], buf[k] + kChunk, sval[k]);
    }

    struct Step {
      FormulaKernel kernel;
      size_t slot;
      int nargs;
      int arg[3];
    };
    std::vector<Step> steps;
    for (size_t k = 0; k < count; ++k) {
      if (order[k].leaf || len[k] < 0) continue;
      const FormulaNode& n = p_.nodes[order[k].id];
      Step s{kernelFor(n, sval, len, slotOf), k, int(n.args.size()), {0, 0, 0}};
      for (size_t j = 0; j < n.args.size(); ++j) s.arg[j] = slotOf[n.args[j]];
      steps.push_back(s);
    }

    Eigen::ArrayXd owned;
    // Writing straight into the caller's array happens only for the program root and only when the
    // lengths match; otherwise a new array is filled.
    const bool intoRoot = root == p_.root && rootOut_ && rootOut_->size() == total;
    if (!intoRoot) owned.resize(total);
    Eigen::ArrayXd& out = intoRoot ? *rootOut_ : owned;
    const double* argp[3];
    for (Eigen::Index c = 0; c < total; c += kChunk) {
      const Eigen::Index m = std::min(kChunk, total - c);
      for (const Step& s : steps) {
        for (int j = 0; j < s.nargs; ++j) {
          const int a = s.arg[j];
          // Array leaves are read in place at the chunk offset; everything else reads its buffer.
          argp[j] = (order[a].leaf && len[a] >= 0) ? leaves[leafOf[a]].data() + c : buf[a];
        }
        s.kernel(argp, s.slot == rootSlot ? out.data() + c : buf[s.slot], m);
      }
    }
    if (intoRoot) return FVal::borrow(out);
    return FVal::own(std::move(owned));
  }

  // A power whose exponent is the single number 2 uses the square kernel; otherwise the kernel is
  // picked by argument count.
  FormulaKernel kernelFor(const FormulaNode& n, const std::vector<double>& sval, const std::vector<Eigen::Index>& len,
                          std::unordered_map<int, int>& slotOf) const {
    // x**2 is the common case: a product is both faster and exact.
    if (n.fn == formulaOperator('^')) {
      const int e = slotOf[n.args[1]];
      if (len[e] < 0 && sval[e] == 2.0) return formulaSquareKernel();
    }
    return n.fn->kernels[n.args.size()];
  }

  const FormulaProgram& p_;
  const FormulaBindings& b_;
  Eigen::ArrayXd* rootOut_ = nullptr;
};

// ---- Formula

Formula Formula::parse(std::string_view text, unsigned inputMask) {
  // The text is copied into the program, so the caller's view need not outlive the Formula.
  auto prog = std::make_shared<FormulaProgram>();
  prog->text = std::string(text);
  Parser parser(text, inputMask, *prog);
  prog->root = parser.parseAll();
  Formula f;
  f.prog_ = std::move(prog);
  return f;
}

Formula Formula::parse(std::string_view text, std::initializer_list<std::string_view> inputs) {
  return parse(text, maskOf(inputs));
}

// The UTF-8 temporary lives until the end of this full expression, long enough for parse to copy
// it.
Formula Formula::parse(const QString& text, std::initializer_list<std::string_view> inputs) {
  return parse(std::string_view(text.toStdString()), maskOf(inputs));
}

// A default-constructed Formula has no program and reports empty text.
const std::string& Formula::text() const {
  static const std::string none;
  return prog_ ? prog_->text : none;
}

// Allocation failures, including length_error from oversized arrays, become FormulaError so
// callers handle a single exception type.
FormulaValue Formula::evaluate(const FormulaBindings& bindings) const {
  if (!prog_) throw FormulaError("the formula is empty");
  try {
    FormulaEvaluator ev(*prog_, bindings);
    FVal v = ev.eval(prog_->root);
    if (!v.isArray) return FormulaValue(v.s);
    return FormulaValue(std::move(v).take());
  } catch (const std::bad_alloc&) {
    throw FormulaError("not enough memory to evaluate the formula");
  } catch (const std::length_error&) {
    throw FormulaError("not enough memory to evaluate the formula");
  }
}

// A scalar result fills out at its current size, so an empty out stays empty. A result already
// written in place needs no copy; a result of the same size is copied into out's storage, and
// otherwise out takes the result.
void Formula::evaluateInto(const FormulaBindings& bindings, Eigen::ArrayXd& out) const {
  if (!prog_) throw FormulaError("the formula is empty");
  try {
    FormulaEvaluator ev(*prog_, bindings, &out);
    FVal v = ev.eval(prog_->root);
    if (!v.isArray) {
      out.setConstant(v.s);
    } else if (v.ref != &out) {
      if (v.size() == out.size()) out = v.map();
      else out = std::move(v).take();
    }
  } catch (const std::bad_alloc&) {
    throw FormulaError("not enough memory to evaluate the formula");
  } catch (const std::length_error&) {
    throw FormulaError("not enough memory to evaluate the formula");
  }
}

// The mask is part of the key because it decides which names parse: "x+y" bound with only x fails
// to parse, and it is parsed again when y is bound. The cache is per thread, so it needs no lock;
// it is cleared whole at 256 entries, and a text that fails to parse is never stored.
FormulaValue evaluateFormula(std::string_view text, const FormulaBindings& bindings) {
  thread_local std::unordered_map<std::string, Formula> cache;
  std::string key(text);
  key += '\0';
  key += std::to_string(bindings.mask());
  auto it = cache.find(key);
  if (it == cache.end()) {
    Formula f = Formula::parse(text, bindings.mask());
    if (cache.size() >= 256) cache.clear();
    it = cache.emplace(std::move(key), std::move(f)).first;
  }
  return it->second.evaluate(bindings);
}

// The temporary string lives through the whole call, which copies it into the cache key before
// using it.
FormulaValue evaluateFormula(const QString& text, const FormulaBindings& bindings) {
  return evaluateFormula(std::string_view(text.toStdString()), bindings);
}

}  // namespace kv

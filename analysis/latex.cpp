/*
 * Turns formula text written as Python into LaTeX in three stages: a tokenizer that checks the
 * whole text (indentation, brackets, numbers, strings), a recursive-descent parser that builds a
 * tree for the value of the first statement only, and LatexVisitor, which renders that tree and
 * chooses parentheses by precedence. The parser keeps detail only for names, numbers, calls, unary
 * and binary operators; other forms it checks and then keeps as bare nodes of their kind, which
 * the visitor refuses by throwing LatexError. py2tex runs the stages in that order.
 */
#include "analysis/latex.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string_view>

#include "common/number_text.h"

namespace kv {

namespace {

// ---- tokens of Python source

enum class Tok { Name, Number, String, Op, Newline, End };

// String tokens carry only the text '' because a string's content is never rendered.
struct Token {
  Tok kind = Tok::End;
  std::string text;  // Name, Op: as written; Number: digits (Int) or clean float text
  PyNode::NumKind numKind = PyNode::NumKind::Int;
};

// Tokenizer and parser rejections share this message prefix; the empty-formula and no-value cases
// throw LatexError with their own messages.
[[noreturn]] void syntaxError(const std::string& what) { throw LatexError("Not a formula that can be shown: " + what); }

// Bytes at or above 0x80 count as name characters, so a UTF-8 identifier passes without being
// decoded.
bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }
// Bases 2, 8 and 10 compare against '0' + base; base 16 also accepts letters of either case.
bool isDigitOf(char c, int base) {
  if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  return c >= '0' && c < char('0' + base);
}
// Expects a digit that is valid for its base; letters map from 'a' = 10 upward.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Decimal digits of a whole number written in another base (Python whole numbers have no size limit).
std::string toDecimal(const std::string& digits, int base) {
  // Multiply-and-add on a decimal string: for each digit, every decimal digit is multiplied by
  // base and the carry is passed leftward. For "ff" in base 16 the first 'f' gives "15", and the
  // second gives 5*16+15 = 95 (digit 5, carry 9), then 1*16+9 = 25, which yields "255".
  std::string dec = "0";  // most significant digit first
  for (char c : digits) {
    int carry = digitValue(c);
    for (auto it = dec.rbegin(); it != dec.rend(); ++it) {
      const int v = (*it - '0') * base + carry;
      *it = char('0' + v % 10);
      carry = v / 10;
    }
    while (carry) {
      dec.insert(dec.begin(), char('0' + carry % 10));
      carry /= 10;
    }
  }
  // Digits that are all zero leave "0".
  const size_t nz = dec.find_first_not_of('0');
  return nz == std::string::npos ? "0" : dec.substr(nz);
}

// Reserved words of Python; used to refuse them as names, argument names and attribute names.
bool isKeyword(const std::string& s) {
  static const char* const kws[] = {"False", "None",   "True",    "and",      "as",     "assert", "async",
                                    "await", "break",  "class",   "continue", "def",    "del",    "elif",
                                    "else",  "except", "finally", "for",      "from",   "global", "if",
                                    "import", "in",    "is",      "lambda",   "nonlocal", "not",  "or",
                                    "pass",  "raise",  "return",  "try",      "while",  "with",   "yield"};
  return std::any_of(std::begin(kws), std::end(kws), [&](const char* k) { return s == k; });
}

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view s) : s_(s) {}

  std::vector<Token> run() {
    bool lineStart = true;
    while (i_ < s_.size()) {
      // Indentation is checked only outside brackets, as in Python, where lines inside brackets
      // may be indented freely.
      if (lineStart && depth() == 0) {
        lineStart = false;
        size_t j = i_;
        while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t' || s_[j] == '\f' || s_[j] == '\r')) ++j;
        // Blank lines and lines holding only a comment may be indented; any other indented line is
        // refused, because no statement blocks exist here.
        const bool blank = j >= s_.size() || s_[j] == '\n' || s_[j] == '#';
        if (!blank && j > i_) syntaxError("unexpected indent");
        i_ = j;
        continue;
      }
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\f' || c == '\r') {
        ++i_;
      } else if (c == '\n') {
        ++i_;
        if (depth() == 0) {
          // Newline tokens never lead the output and never repeat, and newlines inside brackets
          // produce none.
          if (!out_.empty() && out_.back().kind != Tok::Newline) out_.push_back({Tok::Newline, "\n"});
          lineStart = true;
        }
      } else if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '\\') {
        // A backslash continues a line only when a newline (optionally after \r) follows it; the
        // continued line's indentation is not checked.
        size_t j = i_ + 1;
        if (j < s_.size() && s_[j] == '\r') ++j;
        if (j >= s_.size() || s_[j] != '\n') syntaxError("unexpected character after line continuation");
        i_ = j + 1;
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
        number();
      } else if (c == '\'' || c == '"') {
        string();
      } else if (isNameStart(static_cast<unsigned char>(c))) {
        name();
      } else {
        op();
      }
    }
    // Every text ends with exactly one End token, which the parser's peek and next rely on to
    // stop.
    if (!brackets_.empty()) syntaxError("an opening bracket is never closed");
    out_.push_back({Tok::End, ""});
    return std::move(out_);
  }

 private:
  size_t depth() const { return brackets_.size(); }

  // digit (["_"] digit)*; the digits without the separators. Empty when no digit stands at i_.
  std::string digitPart(int base) {
    std::string d;
    while (i_ < s_.size()) {
      if (isDigitOf(s_[i_], base)) {
        d += s_[i_++];
      } else if (s_[i_] == '_' && !d.empty() && i_ + 1 < s_.size() && isDigitOf(s_[i_ + 1], base)) {
        ++i_;
      } else {
        break;
      }
    }
    return d;
  }

  void number() {
    Token t;
    t.kind = Tok::Number;
    // strchr also finds the string's terminating zero, hence the second test.
    if (s_[i_] == '0' && i_ + 1 < s_.size() && std::strchr("xXoObB", s_[i_ + 1]) && s_[i_ + 1] != '\0') {
      const char p = char(std::tolower(static_cast<unsigned char>(s_[i_ + 1])));
      const int base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      i_ += 2;
      // Python allows one underscore right after the base prefix, as in 0x_ff.
      if (i_ < s_.size() && s_[i_] == '_') ++i_;
      const std::string d = digitPart(base);
      if (d.empty()) syntaxError("invalid number");
      t.text = toDecimal(d, base);
    } else {
      const std::string whole = digitPart(10);
      std::string clean = whole;
      bool isFloat = false;
      if (i_ < s_.size() && s_[i_] == '.') {
        ++i_;
        isFloat = true;
        // The fraction may be empty: "1." becomes the text "1.".
        clean += "." + digitPart(10);
      }
      if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
        size_t j = i_ + 1;
        std::string sign;
        if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) sign = s_[j++];
        // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" are
        // refused.
        if (j >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[j]))) syntaxError("invalid number");
        i_ = j;
        clean += "e" + sign + digitPart(10);
        isFloat = true;
      }
      // A 'j' suffix makes the number imaginary; its text stays the float text without the suffix.
      if (i_ < s_.size() && (s_[i_] == 'j' || s_[i_] == 'J')) {
        ++i_;
        t.numKind = PyNode::NumKind::Complex;
      } else if (isFloat) {
        t.numKind = PyNode::NumKind::Float;
      } else if (whole.size() > 1 && whole[0] == '0') {
        if (whole.find_first_not_of('0') != std::string::npos) syntaxError("leading zeros in a whole number");
        clean.erase(1);  // zeros only: one stays
      }
      t.text = clean;
    }
    // A number directly followed by a name character is refused: "1x", or "0b12" once '2' stops
    // the binary digits.
    if (i_ < s_.size() && isNameChar(static_cast<unsigned char>(s_[i_]))) syntaxError("invalid number");
    out_.push_back(std::move(t));
  }

  void name() {
    size_t j = i_;
    while (j < s_.size() && isNameChar(static_cast<unsigned char>(s_[j]))) ++j;
    std::string id(s_.substr(i_, j - i_));
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const prefixes[] = {"r", "u", "b", "f", "br", "rb", "fr", "rf"};
    const bool prefix = std::any_of(std::begin(prefixes), std::end(prefixes), [&](const char* p) { return lower == p; });
    // A name that is exactly a string prefix in any case ("r", "Rb") and is followed by a quote
    // starts a prefixed string; otherwise it stays a Name.
    if (prefix && j < s_.size() && (s_[j] == '\'' || s_[j] == '"')) {
      i_ = j;
      string();
      return;
    }
    i_ = j;
    out_.push_back({Tok::Name, std::move(id)});
  }

  void string() {
    const char q = s_[i_];
    // Triple quotes are recognised only when all three quote characters are present at the
    // opening.
    const bool triple = i_ + 2 < s_.size() && s_[i_ + 1] == q && s_[i_ + 2] == q;
    i_ += triple ? 3 : 1;
    for (;;) {
      if (i_ >= s_.size()) syntaxError("a text is never closed");
      const char c = s_[i_];
      if (c == '\\') {
        // A backslash skips the next character, so escaped quotes and newlines never end the
        // string; a backslash at the very end leaves i_ past the text, which the check above then
        // reports.
        i_ += 2;
      } else if (c == q && (!triple || (i_ + 2 < s_.size() && s_[i_ + 1] == q && s_[i_ + 2] == q))) {
        i_ += triple ? 3 : 1;
        break;
      } else if (c == '\n' && !triple) {
        syntaxError("a text is never closed");
      } else {
        ++i_;
      }
    }
    out_.push_back({Tok::String, "''"});
  }

  void op() {
    static const char* const three[] = {"**=", "//=", ">>=", "<<=", "..."};
    static const char* const two[] = {"**", "//", "<<", ">>", "<=", ">=", "==", "!=", "->", ":=",
                                      "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "@="};
    std::string t;
    // Longest match first: three-character operators, then two, then one, so "**=" is never read
    // as "**" and "=".
    for (const char* o : three)
      if (s_.substr(i_, 3) == o) t = o;
    if (t.empty())
      for (const char* o : two)
        if (s_.substr(i_, 2) == o) t = o;
    if (t.empty()) {
      const char c = s_[i_];
      // Characters outside this set, such as '$', '?' or a lone '!', are refused.
      if (!std::strchr("+-*/%@&|^~<>()[]{},:.;=", c) || c == '\0') syntaxError("unexpected character");
      t = std::string(1, c);
    }
    if (t == "(" || t == "[" || t == "{") {
      brackets_.push_back(t[0]);
    } else if (t == ")" || t == "]" || t == "}") {
      const char open = t == ")" ? '(' : t == "]" ? '[' : '{';
      // A closing bracket must match the most recent opening one: "(]" is refused.
      if (brackets_.empty() || brackets_.back() != open) syntaxError("unmatched '" + t + "'");
      brackets_.pop_back();
    }
    i_ += t.size();
    out_.push_back({Tok::Op, std::move(t)});
  }

  // A view into the caller's UTF-8 bytes, which must stay alive while run() works.
  std::string_view s_;
  size_t i_ = 0;
  std::vector<char> brackets_;
  std::vector<Token> out_;
};

// ---- syntax tree of the first statement

PyNodePtr node(const char* kind) {
  // Nodes are told apart by their kind string, which visit() compares.
  auto n = std::make_shared<PyNode>();
  n->kind = kind;
  return n;
}

PyNodePtr binOp(PyNodePtr l, const char* op, PyNodePtr r) {
  auto n = node("BinOp");
  n->op = op;
  // visit_BinOp reads the left operand from args[0] and the right one from args[1].
  n->args = {std::move(l), std::move(r)};
  return n;
}

PyNodePtr unaryOp(const char* op, PyNodePtr operand) {
  auto n = node("UnaryOp");
  n->op = op;
  n->args = {std::move(operand)};
  return n;
}

// Recursive descent following Python's grammar levels from the statement down to atoms, over the
// tokens of the whole text.
class Parser {
 public:
  explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

  PyNodePtr firstValue() {
    while (peek().kind == Tok::Newline) next();
    if (peek().kind == Tok::End) throw LatexError("The formula is empty");
    // Statements such as import, def or return begin with a keyword that cannot start an
    // expression, so they have no value to show.
    if (peek().kind == Tok::Name && isKeyword(peek().text) && !startsExpression(peek().text))
      throw LatexError("The formula's first statement has no value");
    PyNodePtr value = starExpressions();
    if (isOp("=")) {
      // For "a = b = x**2" every side but the last must be assignable, and the last one is the
      // value.
      while (isOp("=")) {
        assignable(*value);
        next();
        value = starExpressions();
      }
    } else if (isAugAssign()) {
      if (value->kind != "Name" && value->kind != "Attribute" && value->kind != "Subscript")
        syntaxError("not a target of assignment");
      next();
      value = expression();
    } else if (isOp(":")) {
      if (value->kind != "Name" && value->kind != "Attribute" && value->kind != "Subscript")
        syntaxError("not a target of an annotation");
      next();
      expression();
      if (!isOp("=")) throw LatexError("The formula's first statement has no value");
      next();
      value = starExpressions();
    }
    // The later statements are not rendered; the tokenizer has already checked their brackets.
    if (!isOp(";") && peek().kind != Tok::Newline && peek().kind != Tok::End) syntaxError("unexpected '" + peek().text + "'");
    if (isOp(";") && (peek(1).kind == Tok::Op && peek(1).text == ";")) syntaxError("unexpected ';'");
    return value;
  }

 private:
  static bool startsExpression(const std::string& kw) {
    return kw == "not" || kw == "lambda" || kw == "await" || kw == "True" || kw == "False" || kw == "None" ||
           kw == "yield";
  }

  // Looking past the end reads the End token, since the index is clamped to the last token.
  const Token& peek(size_t k = 0) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
  // Never advances past End, so repeated calls at the end keep returning End.
  const Token& next() { return t_[i_ < t_.size() - 1 ? i_++ : i_]; }
  bool isOp(const char* o, size_t k = 0) const { return peek(k).kind == Tok::Op && peek(k).text == o; }
  bool isKw(const char* k, size_t at = 0) const { return peek(at).kind == Tok::Name && peek(at).text == k; }
  void expect(const char* o) {
    if (!isOp(o)) syntaxError(std::string("expected '") + o + "'");
    next();
  }
  bool isAugAssign() const {
    static const char* const ops[] = {"+=", "-=", "*=", "/=", "//=", "%=", "**=", ">>=", "<<=", "&=", "|=", "^=", "@="};
    return peek().kind == Tok::Op && std::any_of(std::begin(ops), std::end(ops), [&](const char* o) { return peek().text == o; });
  }
  // These tokens end a comma list, so a trailing comma is allowed ("x," is a Tuple).
  bool endsExpressionList() const {
    return peek().kind == Tok::End || peek().kind == Tok::Newline || isOp(")") || isOp("]") || isOp("}") ||
           isOp("=") || isOp(";") || isOp(":") || isAugAssign();
  }

  static void assignable(const PyNode& n) {
    if (n.kind == "Name" || n.kind == "Attribute" || n.kind == "Subscript" || n.kind == "Tuple" || n.kind == "List" ||
        n.kind == "Starred")
      return;
    syntaxError("not a target of assignment");
  }

  // Bounds the recursion, whatever a stored file holds (Python refuses deep nesting too).
  struct Depth {
    // Counts nesting while the guard lives; the 201st nested guarded level throws. expression,
    // factor, call, atom and each 'not' take a guard.
    explicit Depth(int& d) : d_(d) {
      if (++d_ > 200) syntaxError("the formula is nested too deeply");
    }
    ~Depth() { --d_; }
    int& d_;
  };

  // Tuple elements are parsed only to check them; the Tuple node keeps none, and rendering refuses
  // it.
  PyNodePtr starExpressions() {
    PyNodePtr first = starExpression();
    if (!isOp(",")) return first;
    while (isOp(",")) {
      next();
      if (endsExpressionList()) break;
      starExpression();
    }
    return node("Tuple");
  }

  PyNodePtr starExpression() {
    if (isOp("*")) {
      next();
      bitOr();
      return node("Starred");
    }
    if (isKw("yield")) syntaxError("'yield' is not rendered");
    return expression();
  }

  PyNodePtr expression() {
    Depth guard(depth_);
    if (isKw("lambda")) syntaxError("'lambda' is not rendered");
    PyNodePtr e = disjunction();
    // "a if c else b" is checked and then kept as a childless IfExp.
    if (isKw("if")) {
      next();
      disjunction();
      if (!isKw("else")) syntaxError("expected 'else'");
      next();
      expression();
      return node("IfExp");
    }
    return e;
  }

  PyNodePtr disjunction() {
    PyNodePtr e = conjunction();
    if (!isKw("or")) return e;
    while (isKw("or")) {
      next();
      conjunction();
    }
    return node("BoolOp");
  }

  PyNodePtr conjunction() {
    PyNodePtr e = inversion();
    if (!isKw("and")) return e;
    while (isKw("and")) {
      next();
      inversion();
    }
    return node("BoolOp");
  }

  PyNodePtr inversion() {
    if (isKw("not")) {
      Depth guard(depth_);
      next();
      return unaryOp("Not", inversion());
    }
    return comparison();
  }

  // Consumes one comparison operator, including the two-word forms "not in" and "is not".
  bool compareOp() {
    if (peek().kind == Tok::Op) {
      static const char* const ops[] = {"<", ">", "==", ">=", "<=", "!="};
      if (std::any_of(std::begin(ops), std::end(ops), [&](const char* o) { return peek().text == o; })) {
        next();
        return true;
      }
      return false;
    }
    if (isKw("in")) {
      next();
      return true;
    }
    if (isKw("not") && isKw("in", 1)) {
      next();
      next();
      return true;
    }
    if (isKw("is")) {
      next();
      if (isKw("not")) next();
      return true;
    }
    return false;
  }

  PyNodePtr comparison() {
    PyNodePtr e = bitOr();
    bool compared = false;
    while (compareOp()) {
      bitOr();
      compared = true;
    }
    // A Compare node appears only when at least one operator followed.
    return compared ? node("Compare") : e;
  }

  template <class Next>
  PyNodePtr leftChain(Next nextLevel, std::initializer_list<std::pair<const char*, const char*>> ops) {
    // Left-associative: "a-b-c" becomes Sub(Sub(a, b), c). Each level calls the next,
    // tighter-binding one for its operands.
    PyNodePtr left = (this->*nextLevel)();
    for (;;) {
      const char* name = nullptr;
      for (const auto& [text, opName] : ops)
        if (isOp(text)) name = opName;
      if (!name) return left;
      next();
      left = binOp(std::move(left), name, (this->*nextLevel)());
    }
  }

  // From here the levels bind ever tighter: |, ^, &, shifts, + and -, then *, /, //, % and @.
  PyNodePtr bitOr() { return leftChain(&Parser::bitXor, {{"|", "BitOr"}}); }
  PyNodePtr bitXor() { return leftChain(&Parser::bitAnd, {{"^", "BitXor"}}); }
  PyNodePtr bitAnd() { return leftChain(&Parser::shiftExpr, {{"&", "BitAnd"}}); }
  PyNodePtr shiftExpr() { return leftChain(&Parser::sum, {{"<<", "LShift"}, {">>", "RShift"}}); }
  PyNodePtr sum() { return leftChain(&Parser::term, {{"+", "Add"}, {"-", "Sub"}}); }
  PyNodePtr term() {
    return leftChain(&Parser::factor, {{"*", "Mult"}, {"/", "Div"}, {"//", "FloorDiv"}, {"%", "Mod"}, {"@", "MatMult"}});
  }

  PyNodePtr factor() {
    Depth guard(depth_);
    // Unary signs bind tighter than * but looser than **, because factor reaches power: "-x**2" is
    // USub(Pow(x, 2)).
    if (isOp("+") || isOp("-") || isOp("~")) {
      const std::string o = next().text;
      return unaryOp(o == "+" ? "UAdd" : o == "-" ? "USub" : "Invert", factor());
    }
    return power();
  }

  PyNodePtr power() {
    if (isKw("await")) syntaxError("'await' is not rendered");
    PyNodePtr base = primary();
    if (isOp("**")) {
      next();
      // The exponent is read by factor, so it may carry a sign ("x**-y") and chains to the right:
      // "a**b**c" is Pow(a, Pow(b, c)).
      return binOp(std::move(base), "Pow", factor());
    }
    return base;
  }

  PyNodePtr primary() {
    PyNodePtr v = atom();
    for (;;) {
      // Attribute and Subscript nodes keep nothing, so a call such as np.exp(x) gets a func that
      // rendering refuses.
      if (isOp(".")) {
        next();
        if (peek().kind != Tok::Name || isKeyword(peek().text)) syntaxError("expected a name after '.'");
        next();
        v = node("Attribute");
      } else if (isOp("(")) {
        v = call(std::move(v));
      } else if (isOp("[")) {
        next();
        subscriptList();
        expect("]");
        v = node("Subscript");
      } else {
        return v;
      }
    }
  }

  PyNodePtr call(PyNodePtr func) {
    Depth guard(depth_);
    expect("(");
    auto c = node("Call");
    c->func = std::move(func);
    // Positional values go to args and keyword values to keywords; visit_Call renders args only.
    // Starred arguments become childless Starred nodes.
    bool keywordSeen = false;
    while (!isOp(")")) {
      if (isOp("*")) {
        next();
        expression();
        c->args.push_back(node("Starred"));
      } else if (isOp("**")) {
        next();
        c->keywords.push_back(expression());
        keywordSeen = true;
      } else if (peek().kind == Tok::Name && isOp("=", 1)) {
        if (isKeyword(peek().text)) syntaxError("a keyword cannot name an argument");
        next();
        next();
        c->keywords.push_back(expression());
        keywordSeen = true;
      } else {
        if (keywordSeen) syntaxError("positional argument follows keyword argument");
        c->args.push_back(expression());
        if (isKw("for")) syntaxError("generators are not rendered");
      }
      if (isOp(",")) {
        next();
        continue;
      }
      // A trailing comma before ')' is allowed: "f(x,)".
      if (!isOp(")")) syntaxError("expected ',' or ')'");
    }
    next();
    return c;
  }

  // Checks subscripts, slices "a:b:c" with any part left out, and comma lists; nothing is kept.
  void subscriptList() {
    for (;;) {
      if (isOp("*")) {
        next();
        bitOr();
      } else {
        if (!isOp(":")) expression();
        if (isOp(":")) {
          next();
          if (!isOp(":") && !isOp(",") && !isOp("]")) expression();
          if (isOp(":")) {
            next();
            if (!isOp(",") && !isOp("]")) expression();
          }
        }
      }
      if (!isOp(",")) return;
      next();
      if (isOp("]")) return;
    }
  }

  // Elements of a list, tuple or set display up to the closing bracket.
  void displayElements(const char* close) {
    while (!isOp(close)) {
      starExpression();
      if (isKw("for")) syntaxError("comprehensions are not rendered");
      if (isOp(",")) {
        next();
        continue;
      }
      if (!isOp(close)) syntaxError(std::string("expected ',' or '") + close + "'");
    }
    next();
  }

  PyNodePtr atom() {
    Depth guard(depth_);
    const Token t = next();
    if (t.kind == Tok::Number) {
      auto n = node("Num");
      n->numKind = t.numKind;
      // Whole numbers keep their decimal text, so no size limit applies; floats and imaginary
      // numbers are read into a double.
      if (t.numKind == PyNode::NumKind::Int) {
        n->id = t.text;
      } else {
        const std::optional<double> v = pyFloat(std::string_view(t.text));
        if (!v) syntaxError("invalid number");
        n->value = *v;
      }
      return n;
    }
    if (t.kind == Tok::String) {
      while (peek().kind == Tok::String) next();
      return node("Constant");
    }
    if (t.kind == Tok::Name) {
      if (t.text == "True" || t.text == "False" || t.text == "None") return node("Constant");
      if (isKeyword(t.text)) syntaxError("unexpected '" + t.text + "'");
      auto n = node("Name");
      n->id = t.text;
      return n;
    }
    if (t.kind == Tok::Op && t.text == "...") return node("Constant");
    if (t.kind == Tok::Op && t.text == "(") {
      // "()" is an empty tuple; "(x)" returns x itself, so parentheses leave no node and rendering
      // derives them again from precedence.
      if (isOp(")")) {
        next();
        return node("Tuple");
      }
      if (isKw("yield")) syntaxError("'yield' is not rendered");
      PyNodePtr inner = starExpression();
      if (isKw("for")) syntaxError("generators are not rendered");
      if (isOp(",")) {
        next();
        displayElements(")");
        return node("Tuple");
      }
      if (inner->kind == "Starred") syntaxError("a starred expression cannot stand alone");
      expect(")");
      return inner;
    }
    if (t.kind == Tok::Op && t.text == "[") {
      displayElements("]");
      return node("List");
    }
    if (t.kind == Tok::Op && t.text == "{") {
      // A brace display is a Dict once any ':' or '**' appears, otherwise a Set.
      bool dict = false;
      while (!isOp("}")) {
        if (isOp("**")) {
          next();
          bitOr();
          dict = true;
        } else {
          starExpression();
          if (isOp(":")) {
            next();
            expression();
            dict = true;
          }
        }
        if (isKw("for")) syntaxError("comprehensions are not rendered");
        if (isOp(",")) {
          next();
          continue;
        }
        if (!isOp("}")) syntaxError("expected ',' or '}'");
      }
      next();
      return node(dict ? "Dict" : "Set");
    }
    if (t.kind == Tok::End || t.kind == Tok::Newline) syntaxError("the formula ends too early");
    syntaxError("unexpected '" + t.text + "'");
  }

  std::vector<Token> t_;
  size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

PyNodePtr firstStatementValue(const QString& text) {
  // The whole text is tokenized, so later statements must still have closed brackets and strings
  // although only the first is parsed for its value.
  const QByteArray utf8 = text.toUtf8();
  Parser p(Tokenizer(std::string_view(utf8.constData(), size_t(utf8.size()))).run());
  return p.firstValue();
}

// ---- rendering

std::string LatexVisitor::visit(const PyNode& n) const {
  // Dispatch on the kind string; every other kind goes to generic_visit, which throws.
  if (n.kind == "Name") return visit_Name(n);
  if (n.kind == "Num") return visit_Num(n);
  if (n.kind == "Call") return visit_Call(n);
  if (n.kind == "UnaryOp") return visit_UnaryOp(n);
  if (n.kind == "BinOp") return visit_BinOp(n);
  generic_visit(n);
}

int LatexVisitor::prec(const PyNode& n) const {
  // Names, calls and numbers rank 1000 and are never wrapped; kinds not rendered rank 0.
  if (n.kind == "Name" || n.kind == "Call" || n.kind == "Num") return 1000;
  if (n.kind == "UnaryOp" || n.kind == "BinOp") return operatorPrec(n.op);
  return 0;
}

int LatexVisitor::operatorPrec(const std::string& op) const {
  // Unary 800 > Pow 700 > Mod 500 > Mult, Div, FloorDiv 400 > Add, Sub 300; shifts, bitwise
  // operators and MatMult get 0.
  if (op == "UAdd" || op == "USub" || op == "Not" || op == "Invert") return 800;
  if (op == "Pow") return 700;
  if (op == "Mod") return 500;
  if (op == "Mult" || op == "Div" || op == "FloorDiv") return 400;
  if (op == "Add" || op == "Sub") return 300;
  return 0;
}

std::string LatexVisitor::operatorText(const std::string& op) const {
  if (op == "Add" || op == "UAdd") return "+";
  if (op == "Sub" || op == "USub") return "-";
  // A product is rendered as a space (\;) between its factors, with no multiplication sign.
  if (op == "Mult") return "\\;";
  if (op == "Mod") return "\\bmod";
  if (op == "LShift") return "\\operatorname{shiftLeft}";
  if (op == "RShift") return "\\operatorname{shiftRight}";
  if (op == "BitOr") return "\\operatorname{or}";
  if (op == "BitXor") return "\\operatorname{xor}";
  if (op == "BitAnd") return "\\operatorname{and}";
  if (op == "Invert") return "\\operatorname{invert}";
  if (op == "Not") return "\\neg";
  // MatMult and any other operator not listed throw; Div, FloorDiv and Pow are formed in
  // visit_BinOp without this text.
  throw LatexError("The operator " + op + " is not rendered");
}

namespace {

// p_0 stays p_0; a longer subscript is braced (p_{10}), and so on inward (a_{b_c}); an
// underscore with nothing on one side is a plain underscore.
std::string nameText(const std::string& id) {
  // The search starts at 1, so a leading underscore is plain: "_x" gives "\_x". "p_10" gives
  // "p_{10}", "a_b_c" gives "a_{b_c}", and "x_" gives "x\_".
  const size_t k = id.find('_', 1);
  if (k == std::string::npos || k + 1 >= id.size()) {
    std::string out;
    for (char c : id) out += c == '_' ? std::string("\\_") : std::string(1, c);
    return out;
  }
  const std::string base = nameText(id.substr(0, k)), rest = id.substr(k + 1);
  return base + (rest.size() == 1 ? "_" + rest : "_{" + nameText(rest) + "}");
}

}  // namespace

std::string LatexVisitor::visit_Name(const PyNode& n) const { return nameText(n.id); }

std::string LatexVisitor::visit_Num(const PyNode& n) const {
  switch (n.numKind) {
    case PyNode::NumKind::Int:
      return n.id;
    case PyNode::NumKind::Float:
      return pyRepr(n.value);
    case PyNode::NumKind::Complex: {
      std::string s = pyRepr(n.value);
      // An imaginary number drops an ending ".0" before 'j' is added.
      if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
      return s + "j";
    }
  }
  generic_visit(n);
}

std::string LatexVisitor::visit_Call(const PyNode& n) const {
  // The function is rendered first, so any function other than a name throws before its arguments
  // are looked at.
  const std::string func = visit(*n.func);
  std::string args;
  for (size_t i = 0; i < n.args.size(); ++i) args += (i ? ", " : "") + visit(*n.args[i]);
  // sqrt becomes a radical; every other function is an upright name with stretching parentheses.
  if (func == "sqrt") return "\\sqrt{" + args + "}";
  return "\\operatorname{" + func + "}\\left(" + args + "\\right)";
}

std::string LatexVisitor::visit_UnaryOp(const PyNode& n) const {
  const PyNode& operand = *n.args.at(0);
  const std::string op = operatorText(n.op);
  // The operand is wrapped when it ranks below 800: "-(a+b)" gives "- \left(a + b\right)", and
  // "-x**2" gives "- \left(x^{2}\right)".
  if (operatorPrec(n.op) > prec(operand)) return op + " \\left(" + visit(operand) + "\\right)";
  return op + " " + visit(operand);
}

std::string LatexVisitor::wrapped(const PyNode& operand, int parentPrec, bool wrapEqual) const {
  const int p = prec(operand);
  // wrapEqual also wraps an operand of equal rank; visit_BinOp sets it for right operands only.
  if (parentPrec > p || (wrapEqual && parentPrec == p)) return "\\left(" + visit(operand) + "\\right)";
  return visit(operand);
}

std::string LatexVisitor::visit_BinOp(const PyNode& n) const {
  const PyNode& left = *n.args.at(0);
  const PyNode& right = *n.args.at(1);
  const int p = operatorPrec(n.op);
  // Division and floor division need no parentheses, because the fraction's braces group both
  // sides.
  if (n.op == "Div") return "\\frac{" + visit(left) + "}{" + visit(right) + "}";
  if (n.op == "FloorDiv") return "\\left\\lfloor\\frac{" + visit(left) + "}{" + visit(right) + "}\\right\\rfloor";
  if (n.op == "Pow") {
    // A signed or raised base keeps its parentheses: (-x)**2 is not -x**2, and x^{y}^{z} cannot be typeset.
    const bool keepBase = left.kind == "UnaryOp" || (left.kind == "BinOp" && left.op == "Pow");
    // Otherwise the base is wrapped below rank 700: "(x+1)**2" gives "\left(x + 1\right)^{2}",
    // while a name base stays plain.
    const std::string base = keepBase ? "\\left(" + visit(left) + "\\right)" : wrapped(left, p);
    return base + "^{" + visit(right) + "}";
  }
  const std::string op = operatorText(n.op);
  // A right operand of the same precedence was grouped in the text: a-(b+c) is not a-b+c; a
  // signed one reads as two operators in a row without its parentheses: x*-1.
  const std::string r = right.kind == "UnaryOp" ? "\\left(" + visit(right) + "\\right)" : wrapped(right, p, true);
  // Left operands are wrapped only when they rank lower: "(a+b)*c" gives "\left(a + b\right) \;
  // c".
  return wrapped(left, p) + " " + op + " " + r;
}

std::string LatexVisitor::generic_visit(const PyNode& n) const {
  throw LatexError("The form " + n.kind + " is not rendered");
}

QString py2tex(const QString& expr) {
  // Either stage may throw LatexError; its message names what cannot be shown.
  const PyNodePtr value = firstStatementValue(expr);
  return QString::fromStdString(LatexVisitor().visit(*value));
}

}  // namespace kv

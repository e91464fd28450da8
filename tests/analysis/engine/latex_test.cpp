/*
 * Tests py2tex, which turns a formula written in Python expression syntax into LaTeX text. Tables
 * of input and expected output cover the forms it renders, how numbers are written back, which
 * parentheses stay, and how subscripts are braced. Other tables list the inputs refused with
 * LatexError, including very deep nesting.
 */
#include <gtest/gtest.h>

#include "analysis/latex.h"

namespace kv {
namespace {

// A Case pairs an input formula with the exact LaTeX expected for it.
struct Case {
  const char* formula;
  const char* latex;
};

TEST(Latex, RendersTheFormsItKnows) {
  // Keyword arguments are dropped, only the value of an assignment is shown, and only the first of
  // several statements is rendered. Comments, blank lines and line continuations are skipped or
  // joined.
  const Case cases[] = {
      {"p_0*exp(-x/p_1)", R"(p_0 \; \operatorname{exp}\left(\frac{- x}{p_1}\right))"},
      {"(p_0+p_1)*x", R"(\left(p_0 + p_1\right) \; x)"},
      {"p_0+p_1*x", R"(p_0 + p_1 \; x)"},
      {"2*x**2", R"(2 \; x^{2})"},
      {"x+1", "x + 1"},
      {"-x**2", R"(- \left(x^{2}\right))"},
      {"-(x+1)", R"(- \left(x + 1\right))"},
      {"x/2", R"(\frac{x}{2})"},
      {"x//2", R"(\left\lfloor\frac{x}{2}\right\rfloor)"},
      {"a*b%c", R"(\left(a \; b\right) \bmod c)"},
      {"sqrt(x+1)", R"(\sqrt{x + 1})"},
      {"f(x, y=2)", R"(\operatorname{f}\left(x\right))"},
      {"f(x, **kw)", R"(\operatorname{f}\left(x\right))"},
      {"f(x, y=[1, 'a'])", R"(\operatorname{f}\left(x\right))"},
      {"atan2(x, p_1)", R"(\operatorname{atan2}\left(x, p_1\right))"},
      {"f()", R"(\operatorname{f}\left(\right))"},
      {"y = 2*x", R"(2 \; x)"},
      {"a = b = x", "x"},
      {"y += 1", "1"},
      {"x; y", "x"},
      {"x\ny", "x"},
      {"# note\n\nx", "x"},
      {"x + \\\n 1", "x + 1"},
      {"(x +\n 1)", "x + 1"},
      {"x**-1", "x^{- 1}"},
      {"x**y**z", "x^{y^{z}}"},
      {"not x", R"(\neg x)"},
      {"~x", R"(\operatorname{invert} x)"},
      {"+x", "+ x"},
      {"a<<b", R"(a \operatorname{shiftLeft} b)"},
      {"a>>b", R"(a \operatorname{shiftRight} b)"},
      {"a|b", R"(a \operatorname{or} b)"},
      {"a^b", R"(a \operatorname{xor} b)"},
      {"a&b", R"(a \operatorname{and} b)"},
      {"a-b-c", "a - b - c"},
      {"2*-3", R"(2 \; \left(- 3\right))"},
      {"p_0*x  ", R"(p_0 \; x)"},
      {"NaN", "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(py2tex(QString::fromUtf8(c.formula)).toStdString(), c.latex) << c.formula;
}

TEST(Latex, NumbersReadBackAsTheSameValue) {
  // Numbers are normalised: 1e3 becomes 1000.0, hex, octal and binary become decimal, large
  // integers stay exact, and 1e400 overflows to inf.
  const Case cases[] = {
      {"2", "2"},         {"0.5", "0.5"},        {"1e3", "1000.0"},     {"1e-5", "1e-05"},
      {"1e16", "1e+16"},  {"1.", "1.0"},         {".25", "0.25"},       {"1_000", "1000"},
      {"0x1F", "31"},     {"0o17", "15"},        {"0b101", "5"},        {"000", "0"},
      {"2j", "2j"},       {"2.5j", "2.5j"},      {"1e20j", "1e+20j"},   {"1e400", "inf"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"0xFFFFFFFFFFFFFFFFFF", "4722366482869645213695"},
  };
  for (const Case& c : cases) EXPECT_EQ(py2tex(QString::fromUtf8(c.formula)).toStdString(), c.latex) << c.formula;
}

// Where the text's grouping would be lost, the parentheses stay.
TEST(Latex, KeepsGroupingThatTheTextNeeds) {
  // Parentheses stay wherever dropping them would change how the rendered text groups, such as a
  // sum after a minus sign or a negative factor.
  const Case cases[] = {
      {"a-(b+c)", R"(a - \left(b + c\right))"},
      {"a/(b*c)", R"(\frac{a}{b \; c})"},
      {"a*(b/c)", R"(a \; \left(\frac{b}{c}\right))"},
      {"(-x)**2", R"(\left(- x\right)^{2})"},
      {"(x**y)**z", R"(\left(x^{y}\right)^{z})"},
      {"x*-1", R"(x \; \left(- 1\right))"},
      {"a-+b", R"(a - \left(+ b\right))"},
      {"x**-1", "x^{- 1}"},
      {"-x*2", R"(- x \; 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(py2tex(QString::fromUtf8(c.formula)).toStdString(), c.latex) << c.formula;
}

// A subscript of more than one character is braced, so that all of it is lowered.
TEST(Latex, SubscriptsKeepAllTheirCharacters) {
  // Single-character subscripts need no braces, and a leading or trailing underscore is escaped
  // instead of lowering anything.
  const Case cases[] = {
      {"p_10*x", R"(p_{10} \; x)"},
      {"p_0", "p_0"},
      {"sigma_12+p_1", "sigma_{12} + p_1"},
      {"a_b_c", "a_{b_c}"},
      {"x_", R"(x\_)"},
      {"_x", R"(\_x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(py2tex(QString::fromUtf8(c.formula)).toStdString(), c.latex) << c.formula;
}

TEST(Latex, RefusesWhatItCannotRender) {
  // Indexing p[0] and pyF calls have no rule, so fit formulas written with them cannot be
  // rendered.
  const char* refused[] = {
      // forms without a rule
      "pyF.elliot_ex(x,p)", "p[0]", "x > 0", "x and y", "x if y else z", "'text'", "True", "None", "(x, y)",
      "[x]", "{x}", "{x: 1}", "f(*x)", "a@b", "...",
      // no statement, or one without a value
      "", "   ", "\n\n", "# only a note", "pass", "import os", "del x",
      // syntax errors
      "x +", "(x", "x)", "2x", "01", "1__0", "1e", "x ! y", " x", "x\n  y", "x;;y", "2 = x", "f(y=1, x)",
      "lambda: 1", "\"open",
  };
  for (const char* f : refused) EXPECT_THROW(py2tex(QString::fromUtf8(f)), LatexError) << f;
}

TEST(Latex, DeepNestingIsRefusedNotACrash) {
  // 5000 nested parentheses or 5000 unary minus signs are refused with LatexError.
  EXPECT_THROW(py2tex(QString(5000, QLatin1Char('(')) + "x" + QString(5000, QLatin1Char(')'))), LatexError);
  EXPECT_THROW(py2tex(QString(5000, QLatin1Char('-')) + "x"), LatexError);
  QString longSum = "x";
  for (int i = 0; i < 2000; ++i) longSum += "+x";
  // A flat sum of 2001 terms still renders, so the limit applies to depth, not to length.
  EXPECT_NO_THROW(py2tex(longSum));
}

}  // namespace
}  // namespace kv

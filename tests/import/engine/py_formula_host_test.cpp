#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QFile>
#include <QTemporaryDir>

#include "common/paths.h"
#include "import/py_formula_host.h"
#include "tests/support/fresh_home.h"

namespace kv {
namespace {

void writeFile(const QString& path, const char* text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

Eigen::ArrayXd evalWith(const QString& py, const char* formula, const Eigen::ArrayXd& x, const Eigen::ArrayXd& p) {
  PyFormulaHost host(PyHost::instance().load(py));
  FormulaBindings b;
  b.bind("x", x).bind("p", p).bindPyF(&host);
  return evaluateFormula(formula, b).spread(x.size());
}

TEST(PyFormulaHost, FormulasCallTheUsersFunctionsAndSeeEdits) {
  unsetenv("PYTHONDONTWRITEBYTECODE");
  QTemporaryDir dir;
  const QString py = dir.filePath("funs.py");
  writeFile(py, "from numpy import exp\ndef gauss(x, p):\n    return p[0]*exp(-(x-p[1])**2/(2*p[2]**2))\n"
                "shift = lambda x, p: x - p[0]\n");
  Eigen::ArrayXd x(3), p(3);
  x << 0, 1, 2;
  p << 2, 1, 1;
  const Eigen::ArrayXd g = evalWith(py, "pyF.gauss(x,p)", x, p);
  EXPECT_DOUBLE_EQ(g[0], 1.2130613194252668);
  EXPECT_DOUBLE_EQ(g[1], 2.0);
  EXPECT_DOUBLE_EQ(g[2], 1.2130613194252668);
  EXPECT_DOUBLE_EQ(evalWith(py, "pyF.shift(x,p)+1", x, p)[2], 1.0);

  // Same size, same second: only the text tells the versions apart.
  writeFile(py, "from numpy import exp\ndef gauss(x, p):\n    return p[0]*exp(-(x-p[1])**2/(2*p[2]**2))*0+7\n"
                "shift = lambda x, p: x - p[0]\n");
  EXPECT_DOUBLE_EQ(evalWith(py, "pyF.gauss(x,p)", x, p)[0], 7.0);
}

TEST(PyFormulaHost, FailuresEndTheEvaluationCleanly) {
  QTemporaryDir dir;
  const QString py = dir.filePath("funs.py");
  writeFile(py, "def f(x, p):\n    return x\n");
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(3, 0, 2), p = Eigen::ArrayXd::Zero(1);
  EXPECT_THROW(evalWith(py, "pyF.f(x)", x, p), FormulaError);
  EXPECT_THROW(evalWith(py, "pyF.missing(x,p)", x, p), FormulaError);
  FormulaBindings none;
  none.bind("x", x).bind("p", p).bindPyF(nullptr);
  EXPECT_THROW(evaluateFormula("pyF.f(x,p)", none), FormulaError);

  writeFile(py, "def f(x, p):\n    return x +\n");
  try {
    PyHost::instance().load(py);
    FAIL() << "a syntax error loaded";
  } catch (const PyFunError& e) {
    EXPECT_NE(std::string(e.what()).find("SyntaxError"), std::string::npos) << e.what();
    EXPECT_NE((std::string(e.what()) + e.traceback()).find("line 2"), std::string::npos) << e.what() << e.traceback();
  }
}

TEST(PyFormulaHost, ExampleFileGivesTheExcitonModel) {
  const QString py = getResourcePath("funs/funs_fit.py");
  Eigen::ArrayXd x(1), p(5), p4(4);
  x << 1.98;
  p << 2, 0.02, 0.01, 1, 0;
  p4 << 2, 0.02, 0.01, 1;
  // 0.0030435841914 to its last printed digit; the full value from the sum of the three states.
  const double v = evalWith(py, "pyF.elliot_ex(x,p)", x, p)[0];
  EXPECT_NEAR(v, 0.0030435841914, 5e-14);
  EXPECT_NEAR(v, 0.0030435841914445367, 0.0030435841914445367 * 1e-12);
  EXPECT_NO_THROW(evalWith(py, "pyF.elliot_ex(x,p)", x, p4));
  EXPECT_THROW(evalWith(py, "pyF.elliot_cont(x,p)", x, p4), FormulaError);
}

}  // namespace
}  // namespace kv

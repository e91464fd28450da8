// links: kv_app
// Calls of the user's code that a fit costs: the Fit button of a project window's tab fitting a
// user function file whose functions count their calls from outside (each call appends one
// byte to a file, since every evaluation runs the file anew), beside scipy's curve_fit (method
// 'trf', its default tolerances) fitting the same functions of the same file to the same data
// from the same starts within the same bounds, counted the same way. For each problem: points,
// parameters, our calls, scipy's, their ratio, and the largest relative differences of our
// values and errors from scipy's at tolerances of 1e-15 (a value's relative to the larger of its
// magnitude and its error, as one on a bound may be 0); then the ratio of the sums. Without
// scipy the bench fails.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "bench/bench_support.h"
#include "common/number_text.h"
#include "import/widgets/formulas_area.h"
#include "import/widgets/fun_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "workspace/core_window.h"

namespace {

struct Problem {
  QString name;
  QString function;  // its name in the user function file
  QString body;      // the model over x and p, for numpy
  Eigen::ArrayXd x, y;
  std::vector<std::array<double, 3>> parameters;  // start, lower, upper
  bool targeted = false;  // one of the four the targets are set on
};

// A fixed, irregular "noise" so that both programs fit the same numbers.
Eigen::ArrayXd noise(Eigen::Index n, double amplitude) {
  Eigen::ArrayXd e(n);
  for (Eigen::Index i = 0; i < n; ++i) e[i] = amplitude * std::sin(12.9898 * double(i) + 78.233 * std::sin(0.7 * double(i)));
  return e;
}

Eigen::ArrayXd erfcOf(const Eigen::ArrayXd& a) { return a.unaryExpr([](double v) { return std::erfc(v); }); }

std::vector<double> numbers(const QJsonValue& v) {
  std::vector<double> out;
  for (const QJsonValue& e : v.toArray()) out.push_back(e.toDouble());
  return out;
}

// A NIST StRD problem from NIST's start s (1 or 2), within bounds too wide to bind, as the suite
// fits it.
Problem nist(const QString& name, int s) {
  QFile f(QStringLiteral(KV_SOURCE_DIR "/tests/analysis/engine/nist/") + name + QStringLiteral(".json"));
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "no NIST file for %s\n", qPrintable(name));
    std::exit(2);
  }
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  const std::vector<double> x = numbers(o["x"]), y = numbers(o["y"]), certified = numbers(o["certified"]);
  const std::vector<double> start = numbers(o[s == 1 ? "start1" : "start2"]);
  Problem p{name + QStringLiteral(" (NIST, start ") + QString::number(s) + QStringLiteral(")"), name.toLower(),
            o["model"].toString(), Eigen::Map<const Eigen::ArrayXd>(x.data(), Eigen::Index(x.size())),
            Eigen::Map<const Eigen::ArrayXd>(y.data(), Eigen::Index(y.size())), {}};
  for (size_t i = 0; i < start.size(); ++i) {
    const double scale = std::max(std::abs(start[i]), std::abs(certified[i]));
    p.parameters.push_back({start[i], -1e6 * scale, 1e6 * scale});
  }
  return p;
}

std::vector<Problem> problems() {
  std::vector<Problem> out;
  {
    const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(200, -5, 5);
    out.push_back({"Gaussian + offset", "gauss", "p[0]*np.exp(-(x-p[1])**2/(2*p[2]**2))+p[3]", x,
                   3 * (-(x - 0.3).square() / (2 * 0.8 * 0.8)).exp() + 0.5 + noise(200, 0.05),
                   {{2, 0, 10}, {0, -5, 5}, {1, 0.1, 5}, {0, -2, 2}}, true});
  }
  {
    const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(245, 0, 12);
    out.push_back({"exponential decay + offset", "decay", "p[0]*np.exp(-x/p[1])+p[2]", x,
                   4 * (-x / 2.2).exp() + 0.3 + noise(245, 0.03), {{1, 0, 20}, {1, 0.1, 20}, {0, -5, 5}}, true});
  }
  {
    const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(300, 0, 20);
    out.push_back({"damped sine", "dsine", "p[0]*np.exp(-x/p[1])*np.sin(p[2]*x+p[3])", x,
                   2 * (-x / 6).exp() * (1.3 * x + 0.4).sin() + noise(300, 0.05),
                   {{1.5, 0, 10}, {4, 0.5, 50}, {1.25, 0.5, 3}, {0, -3.2, 3.2}}, true});
  }
  {
    // A decay of time constant p[3] from t0 = p[1], seen through a Gaussian response of width p[2].
    const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(273, -2, 25);
    const double a = 5, t0 = 1, s = 0.4, tau = 4;
    const Eigen::ArrayXd u = x - t0;
    out.push_back({"exponential convolved with a Gaussian (erfc)", "conv",
                   "p[0]/2*np.exp(p[2]**2/(2*p[3]**2)-(x-p[1])/p[3])*erfc((p[2]/p[3]-(x-p[1])/p[2])/np.sqrt(2))", x,
                   a / 2 * (s * s / (2 * tau * tau) - u / tau).exp() * erfcOf((s / tau - u / s) / std::sqrt(2.0)) +
                       noise(273, 0.02),
                   {{3, 0, 20}, {0.5, -2, 5}, {0.3, 0.05, 3}, {2, 0.2, 20}}, true});
  }
  out.push_back(nist(QStringLiteral("Misra1a"), 1));
  out.push_back(nist(QStringLiteral("Chwirut2"), 1));
  out.push_back(nist(QStringLiteral("Eckerle4"), 2));
  out.push_back(nist(QStringLiteral("Rat43"), 2));
  out.push_back(nist(QStringLiteral("MGH09"), 2));
  out.push_back(nist(QStringLiteral("Thurber"), 1));
  {
    // The offset's best value lies below its lower bound 0.
    const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(120, 0, 10);
    out.push_back({"decay, offset on its lower bound", "bounded", "p[0]*np.exp(-x/p[1])+p[2]", x,
                   2 * (-x / 1.5).exp() - 0.2 + noise(120, 0.05), {{1, 0, 10}, {1, 0.1, 10}, {0.5, 0, 5}}});
  }
  return out;
}

// The user function file: one function per problem, each appending a byte to the file COUNT at
// every call.
QString functionFile(const std::vector<Problem>& all, const QString& countPath) {
  QString s = QStringLiteral("import numpy as np\nfrom numpy import exp, sin, cos, arctan, log, sqrt, pi\n"
                             "from scipy.special import erfc\n\nCOUNT = %1\n\n"
                             "def _count():\n    with open(COUNT, 'a') as f:\n        f.write('.')\n")
                  .arg(QStringLiteral("'") + countPath + QStringLiteral("'"));
  for (const Problem& p : all)
    s += QStringLiteral("\ndef %1(x, p):\n    _count()\n    return %2\n").arg(p.function, p.body);
  return s;
}

// For each problem (a line of its data file, its function and its starts and bounds): the calls
// curve_fit makes at its default tolerances, then the values and errors at 1e-15.
const char* kPython = R"PY(
import json, os, sys, warnings
import numpy as np
from scipy.optimize import curve_fit
source, count, jobs = sys.argv[1], sys.argv[2], json.load(open(sys.argv[3]))
ns = {}
exec(compile(open(source).read(), source, "exec"), ns)
ns["COUNT"] = count
out = []
for job in jobs:
    data = np.loadtxt(job["data"], delimiter=",")
    x, y = data[:, 0].copy(), data[:, 1].copy()
    model = ns[job["function"]]
    f = lambda x, *p: model(x, np.array(p))
    p0, lb, ub = job["start"], job["lower"], job["upper"]
    open(count, "w").close()
    curve_fit(f, x, y, p0=p0, bounds=(lb, ub), method="trf")
    calls = os.path.getsize(count)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        popt, pcov = curve_fit(f, x, y, p0=p0, bounds=(lb, ub), method="trf", ftol=1e-15, xtol=1e-15, gtol=1e-15,
                               max_nfev=100000)
    out.append({"calls": calls, "popt": [float(v) for v in popt],
                "perr": [float(v) for v in np.sqrt(np.diag(pcov))]})
print(json.dumps(out))
)PY";

struct Ours {
  int calls = -1;
  std::vector<double> popt, perr;
};

std::vector<double> numbersOf(const QString& text) {
  std::vector<double> out;
  for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) out.push_back(kv::pyFloat(piece).value_or(NAN));
  return out;
}

// The largest |a - b| relative to the larger of |b| and floor.
double worstRelative(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& floor) {
  if (a.size() != b.size() || b.size() != floor.size()) return INFINITY;
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]) / std::max(std::abs(b[i]), floor[i]));
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  kvbench::WindowsHome home;
  QApplication app(argc, argv);

  const std::vector<Problem> all = problems();
  const QString countPath = home.filePath(QStringLiteral("calls"));
  const QString source = home.filePath(QStringLiteral("models.py"));
  {
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    f.write(functionFile(all, countPath).toUtf8());
  }

  kv::projectWindow pw(&app, nullptr, QStringLiteral("Project"));
  pw.resize(1600, 1000);
  pw.show();
  kv::coreWindow* ws = pw.tbw->wdg;
  ws->formulas().funw->pyfileloc->setText(source);
  ws->fitter->trigger();  // Tools > 1. Fit...: the page becomes a tab of the project window
  kv::fitWindow* fw = ws->fitw;
  fw->ydatabox->setCurrentText(QStringLiteral("yleft"));
  for (QCheckBox* b : {fw->nonecb, fw->simulatecb, fw->trycb, fw->fitcb}) b->setChecked(b == fw->fitcb);
  QEventLoop settle;
  QTimer::singleShot(300, &settle, &QEventLoop::quit);
  settle.exec();

  std::vector<Ours> ours(all.size());
  for (size_t k = 0; k < all.size(); ++k) {
    const Problem& p = all[k];
    kv::Axes* left = ws->figures().axdyn;
    left->clear();
    left->plot(std::span<const double>(p.x.data(), size_t(p.x.size())), std::span<const double>(p.y.data(), size_t(p.y.size())));
    const QString term = QStringLiteral("pyF.") + p.function + QStringLiteral("(x,p)");
    fw->fList->clear();
    fw->fList->addItem(term);
    fw->fValue->setText(term);
    fw->parsValue->setText(QString::number(p.parameters.size()));
    ws->addremparam();
    for (size_t i = 0; i < p.parameters.size(); ++i) {
      kv::sliderObj* s = ws->fit().psliders[qsizetype(i)];
      // Widest first, so that no field is refused for lying outside the others.
      s->slmax->setText(kv::qpyRepr(p.parameters[i][2]));
      s->slmin->setText(kv::qpyRepr(p.parameters[i][1]));
      s->slval->setText(kv::qpyRepr(p.parameters[i][0]));
    }
    QFile(countPath).resize(0);
    ws->fit().popt.clear();
    fw->fitSubmitBtn->click();
    QApplication::processEvents();
    if (pw.statusBar()->currentMessage().startsWith(QStringLiteral("Fit failed")) ||
        ws->fit().popt.size() != p.parameters.size()) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(p.name), qPrintable(pw.statusBar()->currentMessage()));
      continue;
    }
    ours[k].calls = int(QFileInfo(countPath).size());
    ours[k].popt = ws->fit().popt;
    ours[k].perr = numbersOf(fw->optErrPars->text());
  }

  // The peer runs after every fit of ours: on these machines a process that has started another
  // runs its own allocations several times slower afterwards.
  QJsonArray jobs;
  for (size_t k = 0; k < all.size(); ++k) {
    const Problem& p = all[k];
    const QString data = home.filePath(QStringLiteral("data%1.csv").arg(k));
    QFile f(data);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    for (Eigen::Index i = 0; i < p.x.size(); ++i)
      f.write((kv::qpyRepr(p.x[i]) + QLatin1Char(',') + kv::qpyRepr(p.y[i]) + QLatin1Char('\n')).toUtf8());
    QJsonArray start, lower, upper;
    for (const auto& q : p.parameters) {
      start.append(q[0]);
      lower.append(q[1]);
      upper.append(q[2]);
    }
    jobs.append(QJsonObject{{"data", data}, {"function", p.function}, {"start", start}, {"lower", lower}, {"upper", upper}});
  }
  const QString jobsPath = home.filePath(QStringLiteral("jobs.json"));
  {
    QFile f(jobsPath);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    f.write(QJsonDocument(jobs).toJson());
  }
  QProcess proc;
  proc.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kPython), source,
                                                  home.filePath(QStringLiteral("scipy-calls")), jobsPath});
  if (!proc.waitForFinished(300000) || proc.exitCode() != 0) {
    std::fprintf(stderr, "scipy's curve_fit could not run, so there is no comparison: %s\n",
                 proc.readAllStandardError().right(600).constData());
    return 1;
  }
  const QJsonArray theirs = QJsonDocument::fromJson(proc.readAllStandardOutput()).array();
  if (theirs.size() != qsizetype(all.size())) {
    std::fprintf(stderr, "scipy's answer is incomplete\n");
    return 1;
  }

  std::printf("%-46s %6s %5s %6s %6s %6s %10s %10s\n", "problem", "points", "pars", "ours", "scipy", "ratio",
              "values", "errors");
  bool met = true;
  int oursTargeted = 0, theirsTargeted = 0, oursAll = 0, theirsAll = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    const Problem& p = all[k];
    const QJsonObject t = theirs[qsizetype(k)].toObject();
    const int calls = t["calls"].toInt();
    const std::vector<double> errorsThere = numbers(t["perr"]);
    const double values = worstRelative(ours[k].popt, numbers(t["popt"]), errorsThere);
    const double errors = worstRelative(ours[k].perr, errorsThere, std::vector<double>(errorsThere.size(), 0.0));
    const double ratio = double(ours[k].calls) / calls;
    std::printf("%-46s %6d %5d %6d %6d %6.2f %10.1e %10.1e%s\n", qPrintable(p.name), int(p.x.size()),
                int(p.parameters.size()), ours[k].calls, calls, ratio, values, errors, p.targeted ? "" : "  (no target)");
    if (ours[k].calls < 0) {
      met = false;
      continue;
    }
    oursAll += ours[k].calls;
    theirsAll += calls;
    if (p.targeted) {
      oursTargeted += ours[k].calls;
      theirsTargeted += calls;
      met = met && ratio <= 1.5 && values <= 1e-6;
    }
  }
  const double summed = double(oursTargeted) / theirsTargeted;
  std::printf("summed over the first four: %d against %d, ratio %.2f (targets: each <= 1.5, summed <= 1.25, "
              "values within 1e-6)\nsummed over all: %d against %d, ratio %.2f\n",
              oursTargeted, theirsTargeted, summed, oursAll, theirsAll, double(oursAll) / theirsAll);
  return met && summed <= 1.25 ? 0 : 3;
}

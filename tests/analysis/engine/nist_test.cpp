// The NIST StRD nonlinear regression problems (certified values and standard deviations) from
// both of NIST's starts, through the fit run, with bounds too wide to bind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "analysis/fit_run.h"
#include "common/number_text.h"

namespace kv {
namespace {

struct Problem {
  QString name, model;
  std::vector<std::vector<double>> starts;
  std::vector<double> certified, certifiedSd;
  Eigen::ArrayXd x, y;
};

std::vector<double> numbers(const QJsonValue& v) {
  std::vector<double> out;
  for (const QJsonValue& e : v.toArray()) out.push_back(e.toDouble());
  return out;
}

Eigen::ArrayXd array(const QJsonValue& v) {
  const std::vector<double> n = numbers(v);
  return Eigen::Map<const Eigen::ArrayXd>(n.data(), Eigen::Index(n.size()));
}

std::vector<Problem> problems() {
  std::vector<Problem> out;
  const QDir dir(QStringLiteral(KV_SOURCE_DIR "/tests/analysis/engine/nist"));
  for (const QString& file : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(file));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    out.push_back({o["name"].toString(), o["model"].toString(), {numbers(o["start1"]), numbers(o["start2"])},
                   numbers(o["certified"]), numbers(o["certified_sd"]), array(o["x"]), array(o["y"])});
  }
  return out;
}

// What the fit cannot reach, and why. Lanczos1's certified residuals (RSS 1.4e-25) lie below
// double-precision rounding, so its standard deviations, which scale with the RSS, cannot be
// reproduced; two far starts need more than 100 evaluations per parameter (about 1 370 and 930)
// and must then fail, never return a result.
struct Miss {
  const char* name;
  int start;
  double minLre, minLreSd;  // NaN: the fit must fail
};
constexpr double kFails = std::numeric_limits<double>::quiet_NaN();
const Miss kMisses[] = {{"Lanczos1", 1, 6, 2.5}, {"Lanczos1", 2, 6, 2.5}, {"Bennett5", 1, kFails, kFails},
                        {"MGH17", 1, kFails, kFails}};

// The fit from NIST's start s (0 or 1), within bounds too wide to bind.
FitRequest requestFor(const Problem& p, size_t s) {
  FitRequest request;
  request.formula = p.model;
  request.x = p.x;
  request.y = p.y;
  for (size_t i = 0; i < p.starts[s].size(); ++i) {
    const double scale = std::max(std::abs(p.starts[s][i]), std::abs(p.certified[i]));
    request.parameters.push_back({p.starts[s][i], -1e6 * scale, 1e6 * scale});
  }
  return request;
}

// The log relative error: the number of agreeing significant digits.
double lre(double value, double certified) {
  if (value == certified) return 15;
  return std::min(15.0, -std::log10(std::abs(value - certified) / std::abs(certified)));
}

TEST(Nist, CertifiedValuesFromBothStarts) {
  const std::vector<Problem> all = problems();
  ASSERT_EQ(all.size(), 26u);
  for (const Problem& p : all) {
    for (size_t s = 0; s < p.starts.size(); ++s) {
      const FitRequest request = requestFor(p, s);
      double worst = 15, worstSd = 15;
      int evaluations = 0;
      QString failure;
      try {
        const FitOutcome r = runFit(request);
        evaluations = r.fit.evaluations;
        for (size_t i = 0; i < p.certified.size(); ++i) {
          worst = std::min(worst, lre(r.fit.popt[i], p.certified[i]));
          worstSd = std::min(worstSd, lre(r.fit.perr[i], p.certifiedSd[i]));
        }
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        worst = worstSd = -99;
      }
      std::printf("%-9s start %zu: %4d evaluations, LRE %5.1f, LRE sd %5.1f %s\n", qPrintable(p.name), s + 1,
                  evaluations, worst, worstSd, qPrintable(failure));
      double minLre = 6, minLreSd = 4;
      for (const Miss& miss : kMisses)
        if (p.name == QLatin1String(miss.name) && int(s) + 1 == miss.start) {
          minLre = miss.minLre;
          minLreSd = miss.minLreSd;
        }
      if (std::isnan(minLre)) {
        EXPECT_TRUE(failure.contains("did not converge")) << qPrintable(p.name) << " start " << s + 1;
        continue;
      }
      EXPECT_TRUE(failure.isEmpty()) << qPrintable(p.name) << " start " << s + 1 << ": " << qPrintable(failure);
      EXPECT_GE(worst, minLre) << qPrintable(p.name) << " start " << s + 1;
      EXPECT_GE(worstSd, minLreSd) << qPrintable(p.name) << " start " << s + 1;
    }
  }
}

// Every fit above as this solver gives it (nist_fits.json: values, errors, trial evaluations and
// failures): a change to the solver's arithmetic, such as a buffer reused wrongly, shows here
// long before it costs a certified digit.
TEST(Nist, TheSolversOwnResultsStayTheSame) {
  QFile file(QStringLiteral(KV_SOURCE_DIR "/tests/analysis/engine/nist_fits.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonArray expected = QJsonDocument::fromJson(file.readAll()).array();
  const std::vector<Problem> all = problems();
  ASSERT_EQ(expected.size(), qsizetype(2 * all.size()));
  const auto values = [](const QJsonValue& v) {
    std::vector<double> out;
    for (const QJsonValue& e : v.toArray()) out.push_back(pyFloat(e.toString()).value());
    return out;
  };
  for (const QJsonValue& entry : expected) {
    const QJsonObject e = entry.toObject();
    const auto p = std::find_if(all.begin(), all.end(), [&](const Problem& q) { return q.name == e["nist"].toString(); });
    ASSERT_NE(p, all.end()) << qPrintable(e["nist"].toString());
    const size_t s = size_t(e["start"].toInt() - 1);
    const std::string what = e["nist"].toString().toStdString() + " start " + std::to_string(s + 1);
    try {
      const FitOutcome r = runFit(requestFor(*p, s));
      ASSERT_FALSE(e.contains("failure")) << what << " now converges";
      EXPECT_EQ(r.fit.evaluations, e["evaluations"].toInt()) << what;
      const std::vector<double> popt = values(e["popt"]), perr = values(e["perr"]);
      for (size_t i = 0; i < popt.size(); ++i) {
        EXPECT_NEAR(r.fit.popt[i], popt[i], 1e-12 * std::abs(popt[i])) << what << " p" << i;
        EXPECT_NEAR(r.fit.perr[i], perr[i], 1e-10 * std::abs(perr[i])) << what << " error of p" << i;
      }
    } catch (const Error& failure) {
      EXPECT_EQ(QString::fromUtf8(failure.what()), e["failure"].toString()) << what;
    }
  }
}

}  // namespace
}  // namespace kv

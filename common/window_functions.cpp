/*
 * Computes the named symmetric windows as Eigen arrays. windowFunction checks the name and the
 * length and answers one point with a single 1. Otherwise it builds the window from cosineSum
 * (cosine terms over t from -pi to pi), from overUnitSpan (a shape over u from -1 to 1) or from
 * its own loop. The only state is the static name list.
 */
#include "common/window_functions.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "common/errors.h"

namespace kv {

namespace {

constexpr double kPi = std::numbers::pi;

// Sum of a_k cos(k t) with t running evenly from -pi to pi over the window.
Eigen::ArrayXd cosineSum(std::initializer_list<double> a, Eigen::Index m) {
  Eigen::ArrayXd w(m);
  for (Eigen::Index i = 0; i < m; ++i) {
    // The last sample takes pi itself, not the computed value, whose product and quotient may
    // round, so it mirrors the first; hann's {0.5, 0.5} then gives 0 at both ends and 1 at the
    // centre.
    const double t = i == m - 1 ? kPi : -kPi + 2 * kPi * double(i) / double(m - 1);
    double s = 0;
    int k = 0;
    for (double c : a) s += c * std::cos(double(k++) * t);
    w[i] = s;
  }
  return w;
}

// f of the position u = 2 i / (m - 1) - 1, running from -1 to 1 over the window.
template <class F>
Eigen::ArrayXd overUnitSpan(Eigen::Index m, F f) {
  Eigen::ArrayXd w(m);
  // Needs m of at least two; for m = 5, u takes -1, -0.5, 0, 0.5, 1.
  for (Eigen::Index i = 0; i < m; ++i) w[i] = f(2.0 * double(i) / double(m - 1) - 1.0);
  return w;
}

}  // namespace

const std::vector<QString>& windowNames() {
  static const std::vector<QString> names = {
      QStringLiteral("boxcar"),  QStringLiteral("triang"),         QStringLiteral("bartlett"),
      QStringLiteral("hann"),    QStringLiteral("hamming"),        QStringLiteral("blackman"),
      QStringLiteral("blackmanharris"), QStringLiteral("nuttall"), QStringLiteral("flattop"),
      QStringLiteral("bohman"),  QStringLiteral("parzen"),         QStringLiteral("barthann"),
      QStringLiteral("cosine")};
  return names;
}

Eigen::ArrayXd windowFunction(const QString& name, Eigen::Index points) {
  const Eigen::Index m = points;
  bool known = false;
  // The name is checked before the length, so an unknown name with zero points reports the name.
  for (const QString& n : windowNames()) known = known || n == name;
  if (!known) throw Error(QStringLiteral("Unknown window function: %1").arg(name));
  if (m < 1) throw Error(QStringLiteral("The %1 window needs at least one point").arg(name));
  // One point is 1 for every window, even those that are zero at their ends; from here on m is at
  // least two, which the helpers and d divide by.
  if (m == 1) return Eigen::ArrayXd::Ones(1);
  const double d = double(m - 1);

  if (name == QLatin1String("boxcar")) return Eigen::ArrayXd::Ones(m);
  if (name == QLatin1String("triang")) {
    // Never zero at the ends, unlike the Bartlett window.
    Eigen::ArrayXd w(m);
    for (Eigen::Index i = 0; i < m; ++i) {
      const double k = double(std::min(i, m - 1 - i) + 1);
      // For m = 4, k runs 1, 2, 2, 1 and the weights are 0.25, 0.75, 0.75, 0.25; for m = 5 they
      // are 1/3, 2/3, 1, 2/3, 1/3.
      w[i] = m % 2 == 0 ? (2 * k - 1) / double(m) : 2 * k / double(m + 1);
    }
    return w;
  }
  if (name == QLatin1String("bartlett")) return overUnitSpan(m, [](double u) { return 1 - std::abs(u); });
  if (name == QLatin1String("hann")) return cosineSum({0.5, 0.5}, m);
  if (name == QLatin1String("hamming")) return cosineSum({0.54, 0.46}, m);
  if (name == QLatin1String("blackman")) return cosineSum({0.42, 0.5, 0.08}, m);
  if (name == QLatin1String("blackmanharris")) return cosineSum({0.35875, 0.48829, 0.14128, 0.01168}, m);
  if (name == QLatin1String("nuttall")) return cosineSum({0.3635819, 0.4891775, 0.1365995, 0.0106411}, m);
  if (name == QLatin1String("flattop"))
    return cosineSum({0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, m);
  if (name == QLatin1String("bohman")) {
    Eigen::ArrayXd w = overUnitSpan(m, [](double u) {
      const double a = std::abs(u);
      return (1 - a) * std::cos(kPi * a) + std::sin(kPi * a) / kPi;
    });
    // At |u| = 1 the formula leaves sin(pi) / pi, a rounding residue, so both ends are set to
    // zero.
    w[0] = w[m - 1] = 0;
    return w;
  }
  if (name == QLatin1String("parzen")) {
    // Cubic pieces in the distance from the centre, in units of half the length.
    Eigen::ArrayXd w(m);
    for (Eigen::Index i = 0; i < m; ++i) {
      const double n = std::abs(double(i) - d / 2);
      const double r = n / (double(m) / 2);
      // For m = 5, d / 4 is 1 and r is n / 2.5: the centre gives 1, n = 1 gives 0.424, and the
      // ends give 2 * 0.2^3 = 0.016.
      w[i] = n <= d / 4 ? 1 - 6 * r * r + 6 * r * r * r : 2 * std::pow(1 - r, 3);
    }
    return w;
  }
  if (name == QLatin1String("barthann")) {
    Eigen::ArrayXd w(m);
    for (Eigen::Index i = 0; i < m; ++i) {
      const double f = std::abs(double(i) / d - 0.5);
      // f runs from 0.5 at the ends to 0 at the centre: the ends give 0.62 - 0.24 - 0.38 = 0, the
      // centre 1.
      w[i] = 0.62 - 0.48 * f + 0.38 * std::cos(2 * kPi * f);
    }
    return w;
  }
  // cosine
  Eigen::ArrayXd w(m);
  // Divides by m, not m - 1, so the ends are not zero: two points both give sin(pi / 4), about
  // 0.707.
  for (Eigen::Index i = 0; i < m; ++i) w[i] = std::sin(kPi / double(m) * (double(i) + 0.5));
  return w;
}

}  // namespace kv

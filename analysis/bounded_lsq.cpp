#include "analysis/bounded_lsq.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <Eigen/Cholesky>
#include <Eigen/QR>
#include <Eigen/SVD>

#include "common/errors.h"
#include "common/number_text.h"

namespace kv {

namespace {

using Vec = Eigen::VectorXd;
using Mat = Eigen::MatrixXd;

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kSqrtEps = std::sqrt(kEps);
const double kCbrtEps = std::cbrt(kEps);

struct Problem {
  const ResidualFunction& f;
  int m = 0;
  Vec lb, ub;
  Vec typical;  // the smallest magnitude a difference step is scaled to
  int evaluations = 0;

  void eval(const Vec& x, Vec& r) const {
    r.resize(m);
    f(x, r);
  }
  double step(const Vec& x, Eigen::Index j, double rel) const { return rel * std::max(std::abs(x[j]), typical[j]); }
  // The largest change z makes to a parameter at x, relative to its magnitude.
  double relativeSize(const Vec& z, const Vec& x) const {
    double worst = 0;
    for (Eigen::Index i = 0; i < z.size(); ++i)
      worst = std::max(worst, std::abs(z[i]) / std::max(std::abs(x[i]), typical[i]));
    return worst;
  }

  [[noreturn]] void notFinite(const Vec& x, Eigen::Index j) const {
    throw Error("The formula gives NaN or infinite values next to p[" + std::to_string(j) + "] = " + noteNumber(x[j]));
  }
};

// The buffers of one solve, sized once from the numbers of residuals and parameters: the
// iterations reuse them, so no array as long as the residuals is allocated (or freed) inside.
struct Workspace {
  Workspace(Eigen::Index m, Eigen::Index n)
      : xa(n), xb(n), a(m), b(m), fTrial(m), mv(m), mv2(m), rhs(m), negF(m), model(m), Jh(m, n), central(m, n),
        plus(size_t(n), Vec(m)), minus(size_t(n), Vec(m)), hPlus(n), hMinus(n), xJ(n), fJ(m),
        forward(size_t(n), Vec(m)), qr(m + n, n), qtf(m + n), svdR(n, n, Eigen::ComputeFullU | Eigen::ComputeFullV) {}
  Vec xa, xb;         // points beside x
  Vec a, b;           // residuals there
  Vec fTrial;         // residuals at a trial point
  Vec mv, mv2;        // products of a Jacobian with a step
  Vec rhs, negF;      // right-hand sides of the linear subproblems
  Vec model;          // the model's values, residuals plus data
  Mat Jh;             // the scaled Jacobian of an iteration
  // Central differences (second-order one-sided ones beside a bound), with the residuals at
  // x + h and x - h of each central column for the second derivatives.
  Mat central;
  std::vector<Vec> plus, minus;
  Vec hPlus, hMinus;  // 0 where the column is not central
  // The point a central Jacobian was carried to (first where it was taken), the residuals there
  // and at xJ + hPlus in each parameter.
  Vec xJ, fJ;
  std::vector<Vec> forward;
  Eigen::HouseholderQR<Mat> qr;  // of the augmented Jacobian
  Vec qtf;
  Eigen::JacobiSVD<Mat> svdR;    // of its R factor
  Mat Af;                        // the free columns of a bounded linear subproblem
  Eigen::JacobiSVD<Mat> svdAf;
};

// How the residuals depend on a parameter, learnt by comparing the Jacobians of two points that
// differ in every parameter: through differences only; linearly, with a column that stays the
// same wherever the parameters are (an offset, a term p*g(x)); or in proportion, the model less
// its constant columns being p times the column (an amplitude). A linear column costs no call:
// a constant one keeps its value, a proportional one is the model over p.
enum class Dependence { differenced, constant, proportional };

struct LinearParameters {
  const Vec* data = nullptr;  // without it no parameter is found proportional
  std::vector<Dependence> kind;
  Mat previousJ;              // the last Jacobian, at previousX with residuals previousF
  Vec previousX, previousF;
  bool havePrevious = false;

  LinearParameters(const Vec* y, Eigen::Index m, Eigen::Index n)
      : data(y), kind(size_t(n), Dependence::differenced), previousJ(m, n), previousX(n), previousF(m) {}

  // Whether column j at x is differenced (a proportional one too where p[j] = 0).
  bool differenced(const Vec& x, Eigen::Index j) const {
    return kind[size_t(j)] == Dependence::differenced || (kind[size_t(j)] == Dependence::proportional && x[j] == 0);
  }

  // The model at x less its constant columns, into W.model.
  void proportionalPart(const Vec& x, const Vec& f, const Mat& J, Workspace& W) const {
    W.model = f + *data;
    for (Eigen::Index k = 0; k < x.size(); ++k)
      if (kind[size_t(k)] == Dependence::constant) W.model -= x[k] * J.col(k);
  }

  // The proportional columns of J at x from the model there.
  void fill(const Vec& x, const Vec& f, Mat& J, Workspace& W) const {
    bool any = false;
    for (Eigen::Index j = 0; j < x.size(); ++j) any = any || (kind[size_t(j)] == Dependence::proportional && x[j] != 0);
    if (!any) return;
    proportionalPart(x, f, J, W);
    for (Eigen::Index j = 0; j < x.size(); ++j)
      if (kind[size_t(j)] == Dependence::proportional && x[j] != 0) J.col(j) = W.model / x[j];
  }

  // Compares the Jacobian J at x with the previous one; then J becomes the previous one. A column
  // is linear when it agrees to 1e-6 (forward differences are good to about 1e-8), the points
  // differing by at least 1e-3 in every parameter for a constant one.
  void learn(const Problem& P, const Vec& x, const Vec& f, const Mat& J, Workspace& W) {
    const Eigen::Index n = x.size();
    constexpr double kAgree = 1e-6;
    bool apart = havePrevious;
    for (Eigen::Index i = 0; i < n; ++i)
      apart = apart && P.relativeSize(Vec::Unit(n, i) * (x[i] - previousX[i]), x) >= 1e-3;
    for (Eigen::Index j = 0; j < n; ++j) {
      const double norm = J.col(j).norm();
      if (apart && kind[size_t(j)] == Dependence::differenced && norm > 0 &&
          (J.col(j) - previousJ.col(j)).norm() <= kAgree * norm)
        kind[size_t(j)] = Dependence::constant;
    }
    if (data && havePrevious)
      for (Eigen::Index j = 0; j < n; ++j) {
        if (kind[size_t(j)] != Dependence::differenced || x[j] == 0 || previousX[j] == 0) continue;
        proportionalPart(x, f, J, W);
        if ((J.col(j) - W.model / x[j]).norm() > kAgree * J.col(j).norm()) continue;
        proportionalPart(previousX, previousF, previousJ, W);
        if ((previousJ.col(j) - W.model / previousX[j]).norm() > kAgree * previousJ.col(j).norm()) continue;
        kind[size_t(j)] = Dependence::proportional;
      }
    previousJ = J;
    previousX = x;
    previousF = f;
    havePrevious = true;
  }

  // After a step the model predicted badly every column is differenced again.
  void forget() { kind.assign(kind.size(), Dependence::differenced); }
};

// One forward-difference column into col, stepping backward where the upper bound is too near.
void forwardColumn(const Problem& P, const Vec& x, const Vec& f0, Eigen::Index j, Workspace& W, Eigen::Ref<Vec> col,
                   double rel = kSqrtEps) {
  double h = P.step(x, j, rel);
  if (x[j] + h > P.ub[j]) h = x[j] - h >= P.lb[j] ? -h : (P.ub[j] - x[j] >= x[j] - P.lb[j] ? P.ub[j] - x[j] : P.lb[j] - x[j]);
  Vec& xp = W.xa;
  xp = x;
  xp[j] = x[j] + h;
  h = xp[j] - x[j];
  if (h == 0) {
    col.setZero();
    return;
  }
  Vec& r = W.a;
  P.eval(xp, r);
  if (!r.allFinite()) {
    // The other side may still be defined (a square root near zero, say).
    xp[j] = x[j] - h;
    if (xp[j] < P.lb[j] || xp[j] > P.ub[j]) P.notFinite(x, j);
    h = xp[j] - x[j];
    P.eval(xp, r);
    if (!r.allFinite()) P.notFinite(x, j);
  }
  col = (r - f0) / h;
}

// Forward differences into J (a constant column keeps its value), then the linear columns.
void forwardJacobian(const Problem& P, const LinearParameters& L, const Vec& x, const Vec& f0, Mat& J, Workspace& W) {
  for (Eigen::Index j = 0; j < x.size(); ++j)
    if (L.differenced(x, j)) forwardColumn(P, x, f0, j, W, J.col(j));
  L.fill(x, f0, J, W);
}

// Central differences into W.central, W.plus, W.minus, W.hPlus and W.hMinus; a constant column
// by one difference over the central step (exact but for rounding), a proportional one from the
// model.
void centralJacobian(const Problem& P, const LinearParameters& L, const Vec& x, const Vec& f0, Workspace& W) {
  const Eigen::Index n = x.size();
  Mat& J = W.central;
  W.hPlus.setZero();
  W.hMinus.setZero();
  Vec &a = W.a, &b = W.b, &xa = W.xa, &xb = W.xb;
  for (Eigen::Index j = 0; j < n; ++j) {
    if (!L.differenced(x, j)) {
      if (L.kind[size_t(j)] == Dependence::constant) forwardColumn(P, x, f0, j, W, J.col(j), kCbrtEps);
      continue;
    }
    const double h = P.step(x, j, kCbrtEps);
    xa = x;
    xb = x;
    if (x[j] - h >= P.lb[j] && x[j] + h <= P.ub[j]) {
      xa[j] = x[j] + h;
      xb[j] = x[j] - h;
      P.eval(xa, a);
      P.eval(xb, b);
      if (a.allFinite() && b.allFinite()) {
        J.col(j) = (a - b) / (xa[j] - xb[j]);
        W.hPlus[j] = xa[j] - x[j];
        W.hMinus[j] = x[j] - xb[j];
        W.plus[size_t(j)] = a;
        W.minus[size_t(j)] = b;
        continue;
      }
    }
    const double s = x[j] + 2 * h <= P.ub[j] ? 1.0 : (x[j] - 2 * h >= P.lb[j] ? -1.0 : 0.0);
    if (s != 0) {
      xa[j] = x[j] + s * h;
      xb[j] = x[j] + 2 * s * h;
      P.eval(xa, a);
      P.eval(xb, b);
      if (a.allFinite() && b.allFinite()) {
        J.col(j) = (4 * a - 3 * f0 - b) / (2 * (xa[j] - x[j]));
        continue;
      }
    }
    // The box is narrower than the step, or the formula is undefined beyond one side.
    forwardColumn(P, x, f0, j, W, J.col(j));
  }
  L.fill(x, f0, J, W);
}

// The second-order part sum_i r_i Hess(r_i) of the Hessian of the cost, over the free
// parameters, from the central differences in W taken at x; false when a free differenced
// column was not central. A constant column has no second derivatives, and a proportional one
// p[j] the mixed ones column(l) / p[j] (none in p[j] itself).
bool secondOrderTerm(const Problem& P, const LinearParameters& L, const Vec& x, const Vec& f, Workspace& W,
                     const std::vector<Eigen::Index>& freeSet, Mat& S) {
  for (Eigen::Index j : freeSet)
    if (L.differenced(x, j) && W.hPlus[j] == 0) return false;
  const Eigen::Index k = Eigen::Index(freeSet.size());
  S.setZero(k, k);
  Vec& r = W.a;
  const Mat& J = W.central;
  const auto kindOf = [&](Eigen::Index j) { return L.differenced(x, j) ? Dependence::differenced : L.kind[size_t(j)]; };
  for (Eigen::Index a = 0; a < k; ++a) {
    const Eigen::Index j = freeSet[size_t(a)];
    if (kindOf(j) != Dependence::differenced) {
      for (Eigen::Index b = 0; b < k; ++b) {
        const Eigen::Index l = freeSet[size_t(b)];
        if (b == a || kindOf(j) == Dependence::constant || kindOf(l) == Dependence::constant) continue;
        S(a, b) = S(b, a) = f.dot(J.col(l)) / x[j];
      }
      continue;
    }
    const double hp = W.hPlus[j], hm = W.hMinus[j];
    // Second differences over unequal steps.
    S(a, a) = f.dot(2 * (hm * W.plus[size_t(j)] - (hp + hm) * f + hp * W.minus[size_t(j)]) / (hp * hm * (hp + hm)));
    for (Eigen::Index b = 0; b < a; ++b) {
      const Eigen::Index l = freeSet[size_t(b)];
      if (kindOf(l) != Dependence::differenced) continue;
      Vec& xjl = W.xa;
      xjl = x;
      xjl[j] += hp;
      xjl[l] += W.hPlus[l];
      P.eval(xjl, r);
      if (!r.allFinite()) return false;
      S(a, b) = S(b, a) = f.dot(r - W.plus[size_t(j)] - W.plus[size_t(l)] + f) / (hp * W.hPlus[l]);
    }
  }
  return S.allFinite();
}

// Inside the box: a start on a bound moves in by a relative 1e-10, a trial point on a bound by
// one representable number.
Vec strictlyFeasible(const Vec& x, const Vec& lb, const Vec& ub, double rstep) {
  Vec out = x;
  for (Eigen::Index i = 0; i < x.size(); ++i) {
    if (rstep == 0) {
      if (x[i] <= lb[i]) out[i] = std::nextafter(lb[i], ub[i]);
      else if (x[i] >= ub[i]) out[i] = std::nextafter(ub[i], lb[i]);
    } else {
      const double lowDist = x[i] - lb[i], upDist = ub[i] - x[i];
      if (std::isfinite(lb[i]) && lowDist <= std::min(upDist, rstep * std::max(1.0, std::abs(lb[i]))))
        out[i] = lb[i] + rstep * std::max(1.0, std::abs(lb[i]));
      else if (std::isfinite(ub[i]) && upDist <= std::min(lowDist, rstep * std::max(1.0, std::abs(ub[i]))))
        out[i] = ub[i] - rstep * std::max(1.0, std::abs(ub[i]));
    }
    if (out[i] < lb[i] || out[i] > ub[i]) out[i] = 0.5 * (lb[i] + ub[i]);
  }
  return out;
}

// Coleman-Li scaling: the distance to the bound the negative gradient points at (1 where that
// bound is infinite), and the sign of that bound.
void clScaling(const Vec& x, const Vec& g, const Vec& lb, const Vec& ub, Vec& v, Vec& dv) {
  v.setOnes(x.size());
  dv.setZero(x.size());
  for (Eigen::Index i = 0; i < x.size(); ++i) {
    if (g[i] < 0 && std::isfinite(ub[i])) {
      v[i] = ub[i] - x[i];
      dv[i] = -1;
    } else if (g[i] > 0 && std::isfinite(lb[i])) {
      v[i] = x[i] - lb[i];
      dv[i] = 1;
    }
  }
}

// The room toward a bound in units free of those of p and y: the change of the residuals that
// reaching the bound would make, relative to the residuals (v then says how far the bound is
// and dv how fast that changes). A bound farther than that is treated as absent, so that far
// bounds do not distort the scaling.
void scaledRoom(Vec& v, Vec& dv, const Vec& scaleInv, double fnorm) {
  for (Eigen::Index i = 0; i < v.size(); ++i) {
    if (dv[i] == 0) continue;
    const double room = fnorm > 0 ? v[i] * scaleInv[i] / fnorm : kInf;
    if (room >= 1) {
      v[i] = 1;
      dv[i] = 0;
    } else {
      v[i] = room;
      dv[i] /= fnorm;
    }
  }
}

// The optimality measure, free of the units of p and of y: for each parameter the cosine
// between its Jacobian column and the residuals, shrunk by the room left toward the bound the
// gradient points at.
double relativeGradient(const Mat& J, const Vec& f, const Vec& g, const Vec& v, const Vec& dv) {
  const double fnorm = f.norm();
  if (fnorm == 0) return 0;
  double worst = 0;
  for (Eigen::Index i = 0; i < g.size(); ++i) {
    const double cn = J.col(i).norm();
    if (cn == 0) continue;
    double c = std::abs(g[i]) / (cn * fnorm);
    if (dv[i] != 0) c *= std::min(1.0, v[i] * cn / fnorm);
    worst = std::max(worst, c);
  }
  return worst;
}

bool inBounds(const Vec& x, const Vec& lb, const Vec& ub) {
  return ((x.array() >= lb.array()) && (x.array() <= ub.array())).all();
}

// The step length along s from x to the first bound, and which components reach it (their signs).
std::pair<double, Eigen::VectorXi> stepSizeToBound(const Vec& x, const Vec& s, const Vec& lb, const Vec& ub) {
  Vec steps = Vec::Constant(x.size(), kInf);
  for (Eigen::Index i = 0; i < x.size(); ++i)
    if (s[i] != 0) steps[i] = std::max((lb[i] - x[i]) / s[i], (ub[i] - x[i]) / s[i]);
  const double minStep = steps.size() ? steps.minCoeff() : kInf;
  Eigen::VectorXi hits = Eigen::VectorXi::Zero(x.size());
  for (Eigen::Index i = 0; i < x.size(); ++i)
    if (steps[i] == minStep) hits[i] = s[i] > 0 ? 1 : (s[i] < 0 ? -1 : 0);
  return {minStep, hits};
}

// The two t where ||x + t s|| = delta (x inside).
std::pair<double, double> intersectTrustRegion(const Vec& x, const Vec& s, double delta) {
  const double a = s.squaredNorm();
  if (a == 0) return {0, 0};
  const double b = x.dot(s), c = x.squaredNorm() - delta * delta;
  const double d = std::sqrt(std::max(0.0, b * b - a * c));
  const double q = -(b + std::copysign(d, b));
  if (q == 0) return {0, 0};
  const double t1 = q / a, t2 = c / q;
  return t1 < t2 ? std::make_pair(t1, t2) : std::make_pair(t2, t1);
}

// 0.5 ||J s||^2 + 0.5 s' diag s + g' s; Js receives J s.
double evaluateQuadratic(const Mat& J, const Vec& g, const Vec& s, const Vec& diag, Vec& Js) {
  Js.noalias() = J * s;
  return 0.5 * (Js.squaredNorm() + s.dot(diag.cwiseProduct(s))) + s.dot(g);
}

struct Quad1d {
  double a = 0, b = 0, c = 0;
};

// The quadratic model along s0 + t s as a t^2 + b t + c; v and u receive J s and J s0.
Quad1d quadratic1d(const Mat& J, const Vec& g, const Vec& s, const Vec& diag, Vec& v, Vec& u,
                   const Vec* s0 = nullptr) {
  v.noalias() = J * s;
  Quad1d q;
  q.a = 0.5 * (v.squaredNorm() + s.dot(diag.cwiseProduct(s)));
  q.b = g.dot(s);
  if (s0) {
    u.noalias() = J * *s0;
    q.b += u.dot(v) + s0->dot(diag.cwiseProduct(s));
    q.c = 0.5 * (u.squaredNorm() + s0->dot(diag.cwiseProduct(*s0))) + g.dot(*s0);
  }
  return q;
}

std::pair<double, double> minimizeQuadratic1d(const Quad1d& q, double lo, double hi) {
  double best = lo, value = lo * (q.a * lo + q.b) + q.c;
  const auto consider = [&](double t) {
    const double y = t * (q.a * t + q.b) + q.c;
    if (y < value) {
      best = t;
      value = y;
    }
  };
  consider(hi);
  if (q.a != 0) {
    const double t = -0.5 * q.b / q.a;
    if (lo < t && t < hi) consider(t);
  }
  return {best, value};
}

// The trust-region subproblem in the space of the SVD J = U diag(s) V' (More's iteration on
// the Levenberg-Marquardt parameter alpha).
Vec solveTrustRegion(Eigen::Index m, const Vec& uf, const Vec& s, const Mat& V, double delta, double& alpha) {
  const Eigen::Index n = s.size();
  const Vec suf = s.cwiseProduct(uf);
  const bool fullRank = m >= n && n > 0 && s[n - 1] > kEps * double(m) * s[0];
  if (fullRank) {
    const Vec p = -V * uf.cwiseQuotient(s);
    if (p.norm() <= delta) {
      alpha = 0;
      return p;
    }
  }
  if (suf.norm() == 0) {
    alpha = 0;
    return Vec::Zero(n);
  }
  const auto phiAndDerivative = [&](double a, double& phi, double& phiPrime) {
    const Vec denom = s.array().square() + a;
    const double pnorm = suf.cwiseQuotient(denom).norm();
    phi = pnorm - delta;
    phiPrime = -(suf.array().square() / denom.array().cube()).sum() / pnorm;
  };
  double alphaUpper = suf.norm() / delta, alphaLower = 0;
  if (fullRank) {
    double phi, phiPrime;
    phiAndDerivative(0, phi, phiPrime);
    alphaLower = -phi / phiPrime;
  }
  if (!fullRank && alpha == 0) alpha = std::max(0.001 * alphaUpper, std::sqrt(alphaLower * alphaUpper));
  for (int it = 0; it < 10; ++it) {
    if (alpha < alphaLower || alpha > alphaUpper) alpha = std::max(0.001 * alphaUpper, std::sqrt(alphaLower * alphaUpper));
    double phi, phiPrime;
    phiAndDerivative(alpha, phi, phiPrime);
    if (phi < 0) alphaUpper = alpha;
    const double ratio = phi / phiPrime;
    alphaLower = std::max(alphaLower, alpha - ratio);
    alpha -= (phi + delta) * ratio / delta;
    if (std::abs(phi) < 0.01 * delta) break;
  }
  Vec p = -V * suf.cwiseQuotient((s.array().square() + alpha).matrix());
  const double pn = p.norm();
  if (pn > 0) p *= delta / pn;
  return p;
}

struct Step {
  Vec step, stepH;
  double predicted = 0;
};

// The trust-region reflective choice among the step cut at the bound (and stepped back by
// theta), its reflection off that bound, and the scaled gradient step.
Step selectStep(const Vec& x, const Mat& Jh, const Vec& diagH, const Vec& gH, Vec p, Vec pH, const Vec& d,
                double delta, const Vec& lb, const Vec& ub, double theta, Workspace& W) {
  if (inBounds(x + p, lb, ub)) return {p, pH, -evaluateQuadratic(Jh, gH, pH, diagH, W.mv)};
  const auto [pStride, hits] = stepSizeToBound(x, p, lb, ub);
  Vec rH = pH;
  for (Eigen::Index i = 0; i < rH.size(); ++i)
    if (hits[i] != 0) rH[i] = -rH[i];
  Vec r = d.cwiseProduct(rH);
  p *= pStride;
  pH *= pStride;
  const Vec xOnBound = x + p;
  const double toTr = intersectTrustRegion(pH, rH, delta).second;
  const double toBound = stepSizeToBound(xOnBound, r, lb, ub).first;
  double rStride = std::min(toBound, toTr), rStrideL = 0, rStrideU = -1;
  if (rStride > 0) {
    rStrideL = (1 - theta) * pStride / rStride;
    rStrideU = rStride == toBound ? theta * toBound : toTr;
  }
  double rValue = kInf;
  if (rStrideL <= rStrideU) {
    const auto [t, value] = minimizeQuadratic1d(quadratic1d(Jh, gH, rH, diagH, W.mv, W.mv2, &pH), rStrideL, rStrideU);
    rValue = value;
    rH = pH + t * rH;
    r = d.cwiseProduct(rH);
  }
  p *= theta;
  pH *= theta;
  const double pValue = evaluateQuadratic(Jh, gH, pH, diagH, W.mv);
  Vec agH = -gH;
  Vec ag = d.cwiseProduct(agH);
  const double agNorm = agH.norm();
  const double toTrG = agNorm > 0 ? delta / agNorm : 0;
  const double toBoundG = stepSizeToBound(x, ag, lb, ub).first;
  const double agStride0 = toBoundG < toTrG ? theta * toBoundG : toTrG;
  const auto [agStride, agValue] = minimizeQuadratic1d(quadratic1d(Jh, gH, agH, diagH, W.mv, W.mv2), 0, agStride0);
  agH *= agStride;
  ag *= agStride;
  if (pValue < rValue && pValue < agValue) return {p, pH, -pValue};
  if (rValue < pValue && rValue < agValue) return {r, rH, -rValue};
  return {ag, agH, -agValue};
}

std::pair<double, double> updateRadius(double delta, double actual, double predicted, double stepNorm, bool boundHit) {
  double ratio = 0;
  if (predicted > 0) ratio = actual / predicted;
  else if (predicted == actual && actual == 0) ratio = 1;
  if (ratio < 0.25) delta = 0.25 * stepNorm;
  else if (ratio > 0.75 && boundHit) delta *= 2;
  return {delta, ratio};
}

// The bounded linear least-squares problem min ||A z - b|| with lo <= z <= hi (lo <= 0 <= hi),
// by an active-set method; state is -1/+1 for a component held on its lower/upper bound.
Vec boundedLinearLsq(const Mat& A, const Vec& b, const Vec& lo, const Vec& hi, std::vector<int>& state, Workspace& W) {
  const Eigen::Index n = A.cols();
  Vec z = Vec::Zero(n);
  state.assign(size_t(n), 0);
  for (Eigen::Index i = 0; i < n; ++i) state[size_t(i)] = lo[i] == 0 ? -1 : (hi[i] == 0 ? 1 : 0);
  const Vec colNorms = A.colwise().norm();
  const double bnorm = b.norm();
  for (int it = 0; it < 10 * int(n) + 10; ++it) {
    std::vector<Eigen::Index> freeSet;
    for (Eigen::Index i = 0; i < n; ++i)
      if (state[size_t(i)] == 0) freeSet.push_back(i);
    Vec target = z;
    if (!freeSet.empty()) {
      // Sized anew only when the number of free components changes.
      Mat& Af = W.Af;
      Af.resize(A.rows(), Eigen::Index(freeSet.size()));
      Vec& rhs = W.rhs;
      rhs = b;
      for (Eigen::Index i = 0; i < n; ++i)
        if (state[size_t(i)] != 0) rhs -= A.col(i) * z[i];
      for (size_t k = 0; k < freeSet.size(); ++k) Af.col(Eigen::Index(k)) = A.col(freeSet[k]);
      Eigen::JacobiSVD<Mat>& svd = W.svdAf;
      svd.compute(Af, Eigen::ComputeThinU | Eigen::ComputeThinV);
      svd.setThreshold(kEps * double(std::max(Af.rows(), Af.cols())));
      const Vec zf = svd.solve(rhs);
      for (size_t k = 0; k < freeSet.size(); ++k) target[freeSet[k]] = zf[Eigen::Index(k)];
    }
    double alpha = 1;
    Eigen::Index blocking = -1;
    for (Eigen::Index i : freeSet) {
      const double dz = target[i] - z[i];
      if (target[i] > hi[i] && dz > 0 && (hi[i] - z[i]) / dz < alpha) {
        alpha = (hi[i] - z[i]) / dz;
        blocking = i;
      } else if (target[i] < lo[i] && dz < 0 && (lo[i] - z[i]) / dz < alpha) {
        alpha = (lo[i] - z[i]) / dz;
        blocking = i;
      }
    }
    if (blocking >= 0) {
      z += alpha * (target - z);
      for (Eigen::Index i : freeSet) {
        if (i == blocking || z[i] >= hi[i] || z[i] <= lo[i]) {
          const bool upper = z[i] >= hi[i] || (i == blocking && target[i] > hi[i]);
          z[i] = upper ? hi[i] : lo[i];
          state[size_t(i)] = upper ? 1 : -1;
        }
      }
      continue;
    }
    z = target;
    // Free the held component whose bound keeps the most from the fit, if any does.
    W.mv.noalias() = A * z;
    W.mv2 = b - W.mv;
    const Vec w = A.transpose() * W.mv2;
    Eigen::Index best = -1;
    double most = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
      const double gain = -state[size_t(i)] * w[i];
      if (state[size_t(i)] != 0 && gain > 1e-12 * colNorms[i] * bnorm && gain > most) {
        most = gain;
        best = i;
      }
    }
    if (best < 0) break;
    state[size_t(best)] = 0;
  }
  return z;
}

// Relative step sizes (per parameter, of its magnitude). A step below kRoundingStep is rounding
// of the differences: it is not worth a call, and a Jacobian serves the covariance of the point
// it leads to. Forward differences over the central steps carry a central Jacobian to a point
// up to kCarryReach from where it was taken, their errors cancelling below the central ones.
// Steps that stop shrinking after one that lowered the sum of squares by less than
// kRoundingGain (relatively; its rounding is about 1e-14) are the noise of the differences.
constexpr double kRoundingStep = 1e-10, kCarryReach = 1e-7, kRoundingGain = 1e-13;

// The rounding of the sum of squares f'f: each residual is the model less the data, both rounded
// to a few units of the last place (without the data, the residuals' own).
double sumOfSquaresRounding(const Vec& f, const Vec* data) {
  const double scale =
      data ? (f + *data).cwiseAbs().dot(f.cwiseAbs()) + data->cwiseAbs().dot(f.cwiseAbs()) : f.squaredNorm();
  return 8 * kEps * scale;
}

// The central Jacobian J at W.xJ carried to x: J(x) = J(xJ) + F(x) - F(xJ), F the forward
// differences over the central steps, in the differenced columns; a call each where central
// differences cost two. False when such a column was not central, a step leaves the box or the
// formula is undefined there (J is then to be taken anew).
bool carryJacobian(const Problem& P, const LinearParameters& L, const Vec& x, const Vec& f, Mat& J, Workspace& W) {
  const Eigen::Index n = x.size();
  for (Eigen::Index j = 0; j < n; ++j)
    if (L.differenced(x, j) && (W.hPlus[j] == 0 || x[j] + W.hPlus[j] > P.ub[j])) return false;
  Vec &xa = W.xa, &a = W.a;
  for (Eigen::Index j = 0; j < n; ++j) {
    if (!L.differenced(x, j)) continue;
    xa = x;
    xa[j] = x[j] + W.hPlus[j];
    P.eval(xa, a);
    if (!a.allFinite()) return false;
    J.col(j) += (a - f) / (xa[j] - x[j]) - (W.forward[size_t(j)] - W.fJ) / W.hPlus[j];
    W.forward[size_t(j)] = a;
  }
  L.fill(x, f, J, W);
  W.xJ = x;
  W.fJ = f;
  return true;
}

// Bounded Gauss-Newton steps on a central-difference Jacobian from a converged point: they take
// the parameters the trust region left a hair inside their bounds onto them, and the free ones
// to the zero-gradient point. Where Gauss-Newton converges slowly (large residuals), Newton
// steps with the second-order term take over. A step is kept only when it does not raise the
// sum of squares beyond rounding; after it the Jacobian is carried along. On return J is the
// Jacobian at x, or within rounding of it.
void polish(const Problem& P, const LinearParameters& L, Vec& x, Vec& f, Mat& J, Workspace& W) {
  double cost = f.squaredNorm();
  double previous = kInf, previousGain = kInf;  // the size of the last step taken, and what it gained
  Vec xC, fC;              // where the central differences were taken, and the residuals there
  Mat S;                   // the second-order term there, over the parameters in freeS
  std::vector<Eigen::Index> freeS;
  bool haveS = false;
  const auto takeCentral = [&] {
    centralJacobian(P, L, x, f, W);
    J = W.central;
    xC = x;
    fC = f;
    W.xJ = x;
    W.fJ = f;
    for (Eigen::Index j = 0; j < x.size(); ++j) W.forward[size_t(j)] = W.plus[size_t(j)];
    haveS = false;
    return J.allFinite();
  };
  if (!takeCentral()) return;
  for (int it = 0; it < 8; ++it) {
    std::vector<int> state;
    W.negF = -f;
    const Vec zGn = boundedLinearLsq(J, W.negF, P.lb - x, P.ub - x, state, W);
    bool ontoBound = false;
    for (Eigen::Index i = 0; i < x.size(); ++i)
      ontoBound = ontoBound || (state[size_t(i)] < 0 && x[i] != P.lb[i]) || (state[size_t(i)] > 0 && x[i] != P.ub[i]);
    const double size = P.relativeSize(zGn, x);
    if (size < kRoundingStep && !ontoBound) break;
    std::vector<Vec> steps;
    if (it > 0 && size > 0.05 * previous) {
      std::vector<Eigen::Index> freeSet;
      for (Eigen::Index i = 0; i < x.size(); ++i)
        if (state[size_t(i)] == 0) freeSet.push_back(i);
      // The second-order term of the central differences' point serves the points nearby.
      if (!haveS || freeS != freeSet) {
        freeS = freeSet;
        haveS = !freeSet.empty() && secondOrderTerm(P, L, xC, fC, W, freeSet, S);
      }
      if (haveS) {
        const Eigen::Index k = Eigen::Index(freeSet.size());
        Mat H(k, k);
        Vec g(k), zHeld = zGn;
        for (Eigen::Index a = 0; a < k; ++a) {
          g[a] = J.col(freeSet[size_t(a)]).dot(f);
          for (Eigen::Index b = 0; b < k; ++b) H(a, b) = J.col(freeSet[size_t(a)]).dot(J.col(freeSet[size_t(b)])) + S(a, b);
        }
        const Eigen::LLT<Mat> llt(H);
        if (llt.info() == Eigen::Success) {
          const Vec zf = llt.solve(-g);
          for (Eigen::Index a = 0; a < k; ++a) zHeld[freeSet[size_t(a)]] = zf[a];
          if (inBounds(x + zHeld, P.lb, P.ub)) steps.push_back(zHeld);
        }
      }
    }
    steps.push_back(zGn);
    const double first = P.relativeSize(steps.front(), x);
    if (it > 0 && !ontoBound && first > 0.5 * previous && previousGain < kRoundingGain) break;
    bool taken = false;
    for (const Vec& z : steps) {
      Vec xNew = x + z;
      for (Eigen::Index i = 0; i < x.size(); ++i) {
        if (state[size_t(i)] < 0) xNew[i] = P.lb[i];
        else if (state[size_t(i)] > 0) xNew[i] = P.ub[i];
        xNew[i] = std::clamp(xNew[i], P.lb[i], P.ub[i]);
      }
      if (xNew == x) break;
      Vec& fNew = W.fTrial;
      P.eval(xNew, fNew);
      const double costNew = fNew.squaredNorm();
      if (!fNew.allFinite() || costNew > cost * (1 + 1e-12) + sumOfSquaresRounding(f, L.data)) continue;
      previous = P.relativeSize(z, x);
      previousGain = (cost - costNew) / cost;
      x = xNew;
      f.swap(fNew);
      cost = costNew;
      taken = true;
      break;
    }
    if (!taken) break;
    if (P.relativeSize(x - W.xJ, x) < kRoundingStep) continue;
    if (P.relativeSize(x - xC, x) <= kCarryReach && carryJacobian(P, L, x, f, J, W)) continue;
    if (!takeCentral()) return;
  }
}

void checkArguments(int residualCount, const Vec& start, const Vec& lower, const Vec& upper) {
  const Eigen::Index n = start.size();
  if (n == 0) throw Error("A fit needs at least one parameter");
  if (lower.size() != n || upper.size() != n) throw Error("Every parameter needs a lower and an upper bound");
  if (residualCount <= 0) throw Error("There are no points to fit");
  for (Eigen::Index i = 0; i < n; ++i) {
    if (!(lower[i] < upper[i]))
      throw Error("The lower bound " + noteNumber(lower[i]) + " of p[" + std::to_string(i) +
                  "] is not below its upper bound " + noteNumber(upper[i]));
    if (!(start[i] >= lower[i] && start[i] <= upper[i]))
      throw Error("The start value " + noteNumber(start[i]) + " of p[" + std::to_string(i) + "] lies outside its bounds " +
                  noteNumber(lower[i]) + " to " + noteNumber(upper[i]));
  }
}

// One iteration's scaled problem: the augmented Jacobian's SVD (through its R factor) and what
// the step selection needs of it; the scaled Jacobian is W.Jh. A and fAug are the iterations'
// shared buffers.
struct Subproblem {
  Vec d, diagH, gH, s, uf, qtf;
  Mat R, V;
};

void subproblem(const Mat& J, const Vec& f, const Vec& g, const Vec& dv, const Vec& d, const Vec& scale, Mat& A,
                Vec& fAug, Workspace& W, Subproblem& sp) {
  const Eigen::Index m = J.rows(), n = J.cols();
  sp.d = d;
  sp.diagH = g.cwiseProduct(dv).cwiseProduct(scale);
  sp.gH = d.cwiseProduct(g);
  W.Jh.noalias() = J * d.asDiagonal();
  A.topRows(m) = W.Jh;
  A.bottomRows(n).setZero();
  A.bottomRows(n).diagonal() = sp.diagH.cwiseMax(0).cwiseSqrt();
  fAug.head(m) = f;
  fAug.tail(n).setZero();
  W.qr.compute(A);
  sp.R = W.qr.matrixQR().topRows(n).triangularView<Eigen::Upper>();
  W.qtf = fAug;
  W.qr.householderQ().adjoint().applyThisOnTheLeft(W.qtf);
  W.svdR.compute(sp.R, Eigen::ComputeFullU | Eigen::ComputeFullV);
  sp.s = W.svdR.singularValues();
  sp.V = W.svdR.matrixV();
  sp.qtf = W.qtf.head(n);
  sp.uf.noalias() = W.svdR.matrixU().transpose() * sp.qtf;
}

// Where one trial of an iteration ended: the cost's decrease (not above 0 while none was found);
// its residuals are in W.fTrial.
struct Trial {
  double actual = -1, cost = 0, ratio = 0;
  Vec x;
  bool converged = false;
};

// Trial steps, the radius shrinking, until one lowers the cost, a tolerance is met or the
// evaluations run out; the radius and the damping carry over to the next iteration.
Trial trySteps(const Problem& P, const Vec& x, double cost, const Subproblem& sp, double theta, const Vec& scaleInv,
               const LsqOptions& options, int maxEvaluations, int& evaluations, double& delta, double& alpha,
               Workspace& W) {
  const Eigen::Index m = W.Jh.rows();
  Trial t{-1, cost, 0, x};
  Vec& tf = W.fTrial;
  while (t.actual <= 0 && evaluations < maxEvaluations) {
    const Vec pH = solveTrustRegion(m, sp.uf, sp.s, sp.V, delta, alpha);
    const Vec p = sp.d.cwiseProduct(pH);
    const Step st = selectStep(x, W.Jh, sp.diagH, sp.gH, p, pH, sp.d, delta, P.lb, P.ub, theta, W);
    t.x = strictlyFeasible(x + st.step, P.lb, P.ub, 0);
    P.eval(t.x, tf);
    ++evaluations;
    const double stepHNorm = st.stepH.norm();
    if (!tf.allFinite()) {
      delta = 0.25 * stepHNorm;
      continue;
    }
    t.cost = 0.5 * tf.squaredNorm();
    t.actual = cost - t.cost;
    const auto [deltaNew, ratio] = updateRadius(delta, t.actual, st.predicted, stepHNorm, stepHNorm > 0.95 * delta);
    t.ratio = ratio;
    const double stepNorm = st.step.cwiseProduct(scaleInv).norm();
    const double xNorm = x.cwiseProduct(scaleInv).norm();
    const bool ftol = t.actual < options.ftol * cost && ratio > 0.25;
    const bool xtol = stepNorm < options.xtol * (options.xtol + xNorm);
    if (ftol || xtol) {
      t.converged = true;
      break;
    }
    if (deltaNew > 0) alpha *= delta / deltaNew;
    delta = deltaNew;
  }
  return t;
}

// The scale only grows with the Jacobian's column norms, never shrinks.
void widenScale(const Mat& J, Vec& scaleInv) {
  const Vec norms = J.colwise().norm().transpose();
  for (Eigen::Index i = 0; i < scaleInv.size(); ++i)
    if (std::isfinite(norms[i])) scaleInv[i] = std::max(scaleInv[i], norms[i]);
}

LsqSolution solutionAt(const Vec& x, const Vec& f, const Mat& J, int evaluations, const Vec& lower, const Vec& upper) {
  const Eigen::Index n = x.size();
  LsqSolution out;
  out.x = x;
  out.r = f;
  out.jac = J;
  out.ss = f.squaredNorm();
  out.evaluations = evaluations;
  out.active.assign(size_t(n), 0);
  for (Eigen::Index i = 0; i < n; ++i) {
    const double tolL = 1e-10 * std::max(1.0, std::abs(lower[i])), tolU = 1e-10 * std::max(1.0, std::abs(upper[i]));
    if (x[i] - lower[i] <= tolL) out.active[size_t(i)] = -1;
    else if (upper[i] - x[i] <= tolU) out.active[size_t(i)] = 1;
  }
  return out;
}

}  // namespace

LsqSolution solveBoundedLsq(const ResidualFunction& fun, int residualCount, const Eigen::VectorXd& start,
                            const Eigen::VectorXd& lower, const Eigen::VectorXd& upper, const LsqOptions& options) {
  checkArguments(residualCount, start, lower, upper);
  const Eigen::Index n = start.size();
  const int maxEvaluations = options.maxEvaluations > 0 ? options.maxEvaluations : 100 * int(n);

  Problem P{fun, residualCount, lower, upper, Vec(n)};
  for (Eigen::Index i = 0; i < n; ++i) P.typical[i] = start[i] != 0 ? 1e-3 * std::abs(start[i]) : 1.0;

  Workspace W(residualCount, n);
  Vec x = strictlyFeasible(start, lower, upper, 1e-10);
  Vec f(residualCount);
  P.eval(x, f);
  int evaluations = 1;
  if (!f.allFinite()) throw Error("The formula gives NaN or infinite values at the start values");
  Mat J(residualCount, n);
  LinearParameters L(options.data && options.data->size() == residualCount ? options.data : nullptr, residualCount, n);
  forwardJacobian(P, L, x, f, J, W);
  L.learn(P, x, f, J, W);
  double cost = 0.5 * f.squaredNorm();
  Vec g = J.transpose() * f;
  Vec scaleInv = J.colwise().norm().transpose();
  for (Eigen::Index i = 0; i < n; ++i)
    if (scaleInv[i] == 0 || !std::isfinite(scaleInv[i])) scaleInv[i] = 1;
  Vec scale = scaleInv.cwiseInverse();

  Vec v, dv;
  clScaling(x, g, lower, upper, v, dv);
  scaledRoom(v, dv, scaleInv, f.norm());
  double delta = x.cwiseProduct(scaleInv).cwiseQuotient(v.cwiseSqrt()).norm();
  if (delta == 0 || !std::isfinite(delta)) delta = 1;

  const Eigen::Index m = residualCount;
  Mat A(m + n, n);
  Vec fAug = Vec::Zero(m + n);
  Subproblem sp;
  double alpha = 0;
  bool converged = false;
  while (true) {
    clScaling(x, g, lower, upper, v, dv);
    const double gRel = relativeGradient(J, f, g, v, dv);
    if (cost == 0 || gRel < options.gtol) converged = true;
    if (converged || evaluations >= maxEvaluations) break;
    scaledRoom(v, dv, scaleInv, f.norm());
    subproblem(J, f, g, dv, v.cwiseSqrt().cwiseProduct(scale), scale, A, fAug, W, sp);
    const double theta = std::max(0.995, 1 - gRel);
    const Trial t = trySteps(P, x, cost, sp, theta, scaleInv, options, maxEvaluations, evaluations, delta, alpha, W);
    const double actual = t.actual;
    if (t.converged) converged = true;
    if (actual > 0) {
      x = t.x;
      f.swap(W.fTrial);
      cost = t.cost;
      if (!converged) {
        if (t.ratio < 0.25) L.forget();
        forwardJacobian(P, L, x, f, J, W);
        L.learn(P, x, f, J, W);
        g.noalias() = J.transpose() * f;
        widenScale(J, scaleInv);
        scale = scaleInv.cwiseInverse();
      }
    }
    if (converged) break;
  }
  if (!converged)
    throw Error("The fit did not converge within " + std::to_string(maxEvaluations) + " evaluations (100 per parameter)");

  polish(P, L, x, f, J, W);
  return solutionAt(x, f, J, evaluations, lower, upper);
}

Eigen::MatrixXd covarianceFromJacobian(const Eigen::MatrixXd& jac, double ss) {
  const Eigen::Index m = jac.rows(), n = jac.cols();
  Mat cov = Mat::Constant(n, n, kInf);
  if (m <= n || !jac.allFinite()) return cov;
  // In units of each column's norm, so that the rank test sees the accuracy of the difference
  // Jacobian (about 1e-10 of each column) and not the units of the parameters.
  Vec norms = jac.colwise().norm().transpose();
  std::vector<bool> undetermined(size_t(n), false);
  for (Eigen::Index i = 0; i < n; ++i)
    if (norms[i] == 0) {
      undetermined[size_t(i)] = true;
      norms[i] = 1;
    }
  Eigen::JacobiSVD<Mat> svd(jac * norms.cwiseInverse().asDiagonal(), Eigen::ComputeThinV);
  const Vec s = svd.singularValues();
  const Mat& V = svd.matrixV();
  Vec inv2 = Vec::Zero(s.size());
  for (Eigen::Index k = 0; k < s.size(); ++k) {
    if (s[k] > 1e-8) {
      inv2[k] = 1 / (s[k] * s[k]);
      continue;
    }
    for (Eigen::Index i = 0; i < n; ++i)
      if (std::abs(V(i, k)) > 1e-6) undetermined[size_t(i)] = true;
  }
  const Vec dInv = norms.cwiseInverse();
  cov = dInv.asDiagonal() * (V * inv2.asDiagonal() * V.transpose()) * dInv.asDiagonal() * (ss / double(m - n));
  for (Eigen::Index i = 0; i < n; ++i)
    if (undetermined[size_t(i)]) {
      cov.row(i).setConstant(kInf);
      cov.col(i).setConstant(kInf);
    }
  return cov;
}

}  // namespace kv

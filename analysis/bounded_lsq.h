#pragma once
// Bounded non-linear least squares: a trust-region reflective method (Coleman-Li scaling, steps
// kept strictly inside the box) on forward-difference Jacobians, followed by a few bounded
// Gauss-Newton steps on a central-difference Jacobian, so that the result meets the optimality
// conditions to rounding: a zero gradient in every free parameter and an outward gradient at
// every bound that holds one. Every residual evaluation may be costly (a user's code run anew),
// so the Jacobians difference only the parameters the residuals are not found to be linear in.
#include <functional>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace kv {

// r = residuals at p (r is already sized); throw to abort the solve with that failure.
using ResidualFunction = std::function<void(const Eigen::VectorXd& p, Eigen::VectorXd& r)>;

struct LsqOptions {
  // Trial evaluations allowed (those of the finite-difference Jacobians are not counted);
  // 0 means 100 per parameter. Reaching it without convergence is a failure.
  int maxEvaluations = 0;
  // The trust region's tolerances; the Gauss-Newton steps after it take the rest.
  double ftol = 1e-10, xtol = 1e-12, gtol = 1e-12;
  // The data y, where the residuals are a model less y (null: unknown). With it a parameter the
  // model is proportional to is recognised, and its Jacobian column taken from the model.
  const Eigen::VectorXd* data = nullptr;
};

struct LsqSolution {
  Eigen::VectorXd x;    // the constrained optimum
  Eigen::VectorXd r;    // residuals there
  Eigen::MatrixXd jac;  // central-difference Jacobian at x (one-sided beside a bound; exact in a linear parameter)
  double ss = 0;        // sum of squared residuals
  int evaluations = 0;  // trial evaluations
  std::vector<int> active;  // -1 on the lower bound, +1 on the upper bound, 0 free
};

// Throws kv::Error: sizes that differ, a lower bound not below its upper bound, a start value
// outside its bounds, residuals that are not finite at the start, no convergence within the
// evaluation limit. A failure thrown by f passes through.
LsqSolution solveBoundedLsq(const ResidualFunction& f, int residualCount, const Eigen::VectorXd& start,
                            const Eigen::VectorXd& lower, const Eigen::VectorXd& upper, const LsqOptions& options = {});

// Parameter covariance from the Jacobian at the optimum: the inverse of J^T J times ss / (m - n).
// A parameter with weight in a direction the residuals do not depend on (to the accuracy of a
// difference Jacobian) gets an infinite variance (its row and column are inf); m <= n gives inf
// throughout.
Eigen::MatrixXd covarianceFromJacobian(const Eigen::MatrixXd& jac, double ss);

}  // namespace kv

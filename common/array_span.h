#pragma once
// An array's values as a span, for the calls that take any run of doubles.
#include <cstddef>
#include <span>

#include <Eigen/Core>

namespace kv {

inline std::span<const double> spanOf(const Eigen::ArrayXd& a) { return {a.data(), static_cast<std::size_t>(a.size())}; }

}  // namespace kv

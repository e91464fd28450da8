#pragma once
// Room for a busy machine in a timed expectation: the suite runs its programs side by side (and
// under sanitizers in their own build), so a bound is this many times the time it stands for.
namespace kvtest {

inline constexpr double kBusyMachineRoom = 3;

}  // namespace kvtest

#pragma once
// Work split over short-lived helper threads inside one synchronous call: the program otherwise
// runs on the GUI thread, so nothing here outlives the call that started it.
#include <cstddef>
#include <functional>
#include <vector>

namespace kv {

// Runs the tasks side by side, the first on the calling thread, and rethrows the first failure
// once all have ended.
void sideBySide(const std::vector<std::function<void()>>& tasks);

// The cores a split may use.
size_t coresForSplit();

// How many ranges inRanges splits [0, n) into: at most one per core, none shorter than grain
// (one when n is below two grains).
size_t rangeCount(size_t n, size_t grain);

// Runs part(k, begin, end) for the k-th of the rangeCount(n, grain) ranges of [0, n), side by side.
void inRanges(size_t n, size_t grain, const std::function<void(size_t k, size_t begin, size_t end)>& part);

// Asks the system to back [p, p + bytes) with huge pages where it can: a large array written for
// the first time then costs one page fault per 2 MB instead of one per 4 kB. Nothing else changes.
void adviseHugePages(void* p, size_t bytes);

}  // namespace kv

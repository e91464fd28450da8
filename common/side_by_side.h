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

// How many pieces inPieces splits [0, n) into: a few per core, none shorter than grain (one when
// n is below two grains).
size_t pieceCount(size_t n, size_t grain);

// Runs part(k, begin, end) for each of the pieceCount(n, grain) pieces of [0, n), k in order from
// 0, on up to one thread per core that take the next piece as they finish one: a thread the
// machine holds back leaves the rest of the work to the others.
void inPieces(size_t n, size_t grain, const std::function<void(size_t k, size_t begin, size_t end)>& part);

// Runs task(k) for k in [0, count) on up to one thread per core, taking them in turn as inPieces
// does; thread(t) is the calling team member's index (0 on the calling thread).
void eachInTurn(size_t count, const std::function<void(size_t k, size_t thread)>& task);

// Asks the system to back [p, p + bytes) with huge pages where it can, for arrays of 8 MB or more:
// written for the first time, such an array then costs one page fault per 2 MB instead of one per
// 4 kB. Nothing else changes.
void adviseHugePages(void* p, size_t bytes);

}  // namespace kv

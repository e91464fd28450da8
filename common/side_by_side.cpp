/*
 * Runs work on helper threads that all end before the call returns: inPieces cuts a range into
 * pieces, eachInTurn deals them out through a shared counter, and sideBySide runs the first task
 * itself, joins the rest and rethrows a failure.
 */
#include "common/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kv {

void sideBySide(const std::vector<std::function<void()>>& tasks) {
  // A single task, or a machine reporting under two cores (0 when unknown), runs everything in
  // order here.
  if (tasks.size() < 2 || std::thread::hardware_concurrency() < 2) {
    for (const auto& t : tasks) t();
    return;
  }
  std::vector<std::exception_ptr> failures(tasks.size());
  std::vector<std::thread> team;
  team.reserve(tasks.size() - 1);
  for (size_t i = 1; i < tasks.size(); ++i)
    team.emplace_back([&, i] {
      try {
        tasks[i]();
      } catch (...) {  // thread boundary: the failure is handed to the calling thread
        failures[i] = std::current_exception();
      }
    });
  try {
    tasks[0]();
  } catch (...) {  // thread boundary: the other tasks are joined before any failure goes on
    failures[0] = std::current_exception();
  }
  // All helpers are joined before any rethrow; the first failure in task order wins, not the first
  // in time.
  for (std::thread& t : team) t.join();
  for (const auto& f : failures)
    if (f) std::rethrow_exception(f);
}

size_t coresForSplit() { return std::max(1u, std::thread::hardware_concurrency()); }

size_t pieceCount(size_t n, size_t grain) {
  // For example, n = 1000 and grain = 100 on 8 cores give min(32, 10) = 10 pieces.
  return std::max<size_t>(1, std::min(4 * coresForSplit(), n / std::max<size_t>(grain, 1)));
}

void eachInTurn(size_t count, const std::function<void(size_t, size_t)>& task) {
  const size_t threads = std::min(coresForSplit(), count);
  if (threads <= 1) {
    for (size_t k = 0; k < count; ++k) task(k, 0);
    return;
  }
  std::atomic<size_t> next{0};
  std::vector<std::function<void()>> team;
  team.reserve(threads);
  for (size_t t = 0; t < threads; ++t)
    team.emplace_back([&, t] {
      for (size_t k = next++; k < count; k = next++) task(k, t);
    });
  sideBySide(team);
}

void inPieces(size_t n, size_t grain, const std::function<void(size_t, size_t, size_t)>& part) {
  const size_t pieces = pieceCount(n, grain);
  if (pieces == 1) {
    part(0, 0, n);
    return;
  }
  // For example, n = 10 in 3 pieces gives [0,3), [3,6), [6,10), with no gaps.
  eachInTurn(pieces, [&](size_t k, size_t) { part(k, n * k / pieces, n * (k + 1) / pieces); });
}

void adviseHugePages(void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Smaller arrays gain little, and may lie in the heap, whose mapping the advice would split.
  if (bytes < (size_t(8) << 20)) return;
  constexpr uintptr_t kPage = 4096;
  // Rounded inward to whole pages, so only pages wholly inside the array get the advice.
  const uintptr_t b = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
  if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace kv

#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvik::base {
namespace {

constexpr unsigned maxThreads = 8;

unsigned threadCount(std::size_t count, std::size_t perThread) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(
      std::min<std::size_t>({cores, maxThreads, count / std::max<std::size_t>(perThread, 1) + 1}));
}

}  // namespace

void forEachIndex(std::size_t count, std::size_t perThread, const std::function<void(std::size_t)>& work) {
  // Pieces are taken in runs of neighbours, which keeps the threads apart in
  // what they touch.
  constexpr std::size_t run = 32;
  std::atomic<std::size_t> next{0};
  auto takeAll = [&] {
    for (std::size_t start = next.fetch_add(run); start < count; start = next.fetch_add(run)) {
      for (std::size_t i = start; i < std::min(start + run, count); ++i) work(i);
    }
  };
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threadCount(count, perThread); ++t) {
    try {
      helpers.emplace_back(takeAll);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the others share the work
    }
  }
  takeAll();
}  // the helpers are joined here, before the caller reads what they wrote

}  // namespace tolvik::base

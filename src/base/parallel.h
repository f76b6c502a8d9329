#pragma once

#include <cstddef>
#include <functional>

// Spreading independent pieces of work over the machine's cores.
namespace tolvik::base {

// Calls `work(i)` once for every i in [0, count), on up to all cores (at most
// eight threads, and one for every `perThread` pieces), and returns when every
// call has returned. Each thread takes the next piece not yet taken, so a slow
// piece holds up nothing else. Calls for different pieces run at the same
// time: `work` must keep what it writes apart by piece. When no thread can be
// started, the calling thread does all the work.
void forEachIndex(std::size_t count, std::size_t perThread, const std::function<void(std::size_t)>& work);

}  // namespace tolvik::base

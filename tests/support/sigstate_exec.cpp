// Starts a program with signals blocked or ignored, the way a careless parent
// can leave them:  sigstate_exec [block N | ignore N]... -- PROGRAM [ARG...]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  sigset_t blocked;
  sigemptyset(&blocked);
  int i = 1;
  for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    const int signal = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "block") == 0) {
      sigaddset(&blocked, signal);
    } else {
      std::signal(signal, SIG_IGN);
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: sigstate_exec [block N | ignore N]... -- PROGRAM [ARG...]\n");
    return 2;
  }
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  execv(argv[i + 1], argv + i + 1);
  std::perror("execv");
  return 127;
}

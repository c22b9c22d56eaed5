/*
 * Makes chosen system calls fail for one function by running it in a forked child under a seccomp
 * filter. The public functions build the filter's tests, and UnderFilter adds the final allow,
 * forks and passes the result back as the exit status. Since a filter cannot be taken off again,
 * the child keeps it away from the test process. Changes the function makes to memory stay in the
 * child.
 */
#include "support/RefusedCalls.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace {

// The action sits in the high bits and the errno in the low 16, hence the mask.
sock_filter Refusal(int error) {
  return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA));
}

// Runs the function in a child under the filter (which ends by allowing).
int UnderFilter(std::vector<sock_filter> filter, const std::function<int()>& function) {
  // Calls that no test refused fall through to this; a filter has to end in a return.
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // Without the no-new-privileges flag, an unprivileged process may not install a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      _exit(255);
    }
    // _exit ends the child here without running exit handlers or flushing stdio buffers inherited
    // from the parent.
    _exit(function() & 0xFF);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

int WithCallsRefused(const std::vector<std::pair<long, int>>& refused, const std::function<int()>& function) {
  // The call number is loaded once; the comparisons leave it in the accumulator.
  std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const auto& [call, error] : refused) {
    // A match goes on to the refusal, anything else skips that one instruction. The first entry
    // for a call decides.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    filter.push_back(Refusal(error));
  }
  return UnderFilter(std::move(filter), function);
}

int WithCallRefusedWhere(long call, int argument, unsigned value, int error, const std::function<int()>& function) {
  // The argument's low 32 bits (little-endian).
  const auto argumentAt = static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * static_cast<unsigned>(argument));
  // Another call skips three instructions to the allow, another value skips one. Arguments take 8
  // bytes each from offset 16, so argument 2 is loaded from offset 32.
  return UnderFilter({BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 3),
                      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentAt),
                      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1), Refusal(error)},
                     function);
}

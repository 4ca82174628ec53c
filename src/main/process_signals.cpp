#include "quorvane/main/process_signals.hpp"

#include <signal.h>

namespace quorvane::main {

void set_process_signals() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace quorvane::main

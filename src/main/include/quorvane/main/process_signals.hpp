#pragma once

namespace quorvane::main {

// Signal dispositions of every program of ours, set first thing in main.
// SIGXFSZ is ignored: a write past the file-size limit (ulimit -f) then fails
// with EFBIG, which the writer answers as its failure and cleans up after,
// instead of killing the process with the temporary file left behind.
void set_process_signals();

}  // namespace quorvane::main

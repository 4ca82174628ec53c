#pragma once
#include <cstdint>
#include <string>

namespace quorvane::main {

// Signal dispositions of every program of ours, set first thing in main.
// SIGXFSZ is ignored: a write past the file-size limit (ulimit -f) then fails
// with EFBIG, which the writer answers as its failure and cleans up after,
// instead of killing the process with the temporary file left behind.
void set_process_signals();

// The least file-size limit under which the window still works. WebKit hands a
// large message between its processes in shared memory that it sizes with
// ftruncate, which the file-size limit bounds as well: a message that does not fit
// is dropped without a word and its caller waits for ever, and a frame of the
// window that does not fit (1280 x 800 at 4 bytes a pixel: 4 MB) is not drawn.
// The largest message is a restore's, the hex text of a backup at two characters
// a byte: one candidate's three life photos of up to 5 MB make that about 40 MB.
inline constexpr std::uint64_t kLeastFileSizeLimit = std::uint64_t{64} << 20;

// The window's program, before it starts any process: raises the soft file-size
// limit to the hard one, for itself and the web view's processes, which inherit
// it. Answers a one-line warning when the limit stays below kLeastFileSizeLimit,
// else the empty text. (quorvane-invoke keeps the limit it was given: it starts
// no web view, and its writes past the limit answer their failure.)
std::string raise_file_size_limit();

// The warning for a file-size limit of `bytes` that cannot be raised further.
std::string file_size_limit_warning(std::uint64_t bytes);

}  // namespace quorvane::main

#pragma once
#include <string>

namespace quorvane::resume {

// Seals `content` into the SealedResume file `filename` for the SM2 public
// key in `pemfile`. False when the file can't be created or fully written.
bool write_resume(const std::string& filename, const std::string& content,
                  const std::string& pemfile);

}  // namespace quorvane::resume

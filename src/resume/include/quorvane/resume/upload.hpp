#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quorvane/json/json.hpp"

namespace quorvane::resume {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Streams `filename` to `url` as a one-part multipart POST. Exactly one of the
// callbacks is called, possibly from another thread and after this returns:
// resolve with the UploadReply, or reject (e.g. the local file is missing).
void upload_file(std::string url, std::string filename, Headers headers,
                 std::function<void(Json)> resolve, std::function<void(std::string)> reject);

// {"progress": bytes sent so far, "total": size of the file being uploaded}
Json query_upload_progress();

}  // namespace quorvane::resume

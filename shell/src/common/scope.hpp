#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "quorvane/shell/app_context.hpp"

namespace quorvane::shell {

// Glob: "**" matches any text, "?" one character, "*" any text within one
// path component when literal_separator is set (paths), else any text (URLs).
// The whole text must match.
bool glob_match(std::string_view pattern, std::string_view text, bool literal_separator = true);

// The folders that "$RESOURCE" and "$DOCUMENT" at the start of a path pattern
// stand for. An empty one is unknown: its patterns match nothing.
struct ScopeRoots {
  std::filesystem::path resource;
  std::filesystem::path documents;
};

// True when the resolved path matches an allow pattern and no deny pattern. A
// pattern that starts with a placeholder matches below that folder taken
// literally (its name may hold "*"), the rest of the pattern as a glob.
bool path_in_scope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                   const ScopeRoots& roots, const std::filesystem::path& resolved);

// What an absolute path names, as the system would find it: links followed and
// ".." taken where they stand, through the part that exists; the rest (a new
// file, say) appended as written. A link that leads nowhere yet is followed too,
// since a write would create its target. Empty with ec set when the system
// cannot tell (no permission to look, a loop of links).
std::filesystem::path resolve_target(const std::filesystem::path& path, std::error_code& ec);

// Reading covers exists and the reads; writing covers reading too.
enum class Access { read, write };

// Which paths a service may touch: patterns over resolved paths, and the exact
// targets the user picked in a dialog of this run. Copies share the picks, and
// every call may come from any thread.
class PathScope {
 public:
  struct Rules {
    std::vector<std::string> read_write;
    std::vector<std::string> read_only;
    std::vector<std::string> deny;
  };
  PathScope(Rules rules, ScopeRoots roots);

  // Throws ServiceError, naming the path as given, unless access to what it
  // resolves to is allowed. The caller then opens the path as given: where a
  // part of it does not exist the system fails, whatever the check took it for.
  void check(const std::filesystem::path& path, Access access) const;

  // From now on admits the target that path resolves to now, for access (a
  // save dialog's new file: what its folder resolves to, and the name). A path
  // that cannot be resolved is not admitted.
  void admit(const std::filesystem::path& path, Access access);

 private:
  struct Picks {
    std::mutex mutex;
    std::map<std::filesystem::path, Access> targets;
  };
  // The roots as last resolved; one never resolved yet is empty.
  struct ResolvedRoots {
    std::mutex mutex;
    ScopeRoots roots;
  };
  bool picked(const std::filesystem::path& target, Access access) const;
  bool allowed(const std::filesystem::path& target, Access access, const ScopeRoots& roots) const;

  Rules rules_;
  ScopeRoots roots_;
  std::shared_ptr<Picks> picks_ = std::make_shared<Picks>();
  std::shared_ptr<ResolvedRoots> resolved_ = std::make_shared<ResolvedRoots>();
};

// The scopes of the page's file calls and of local-file URLs, made of the
// application context's lists.
PathScope file_call_scope(const Scopes& scopes, ScopeRoots roots);
PathScope local_file_scope(const Scopes& scopes, ScopeRoots roots);

// Empty when the system handler may open target, else the refusal text.
// pattern: ECMAScript regex that the whole target must match; the target must
// also be an http(s) URL or an absolute file path, and hold no NUL.
std::string opener_refusal(const std::string& pattern, const std::string& target);

// Empty when an http request to url is in scope, else the refusal text.
std::string http_refusal(const std::vector<std::string>& allow, const std::string& url);

}  // namespace quorvane::shell

#include "common/bridge_message.hpp"

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quorvane::shell {

bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text, std::string_view key) {
  Json msg = parse_json_or_discarded(json_text);
  if (msg.is_discarded() || !msg.is_object()) return std::string("bridge message is not a JSON object");
  auto k = msg.find("key");
  if (key.empty() || k == msg.end() || !k->is_string() || !same_key(k->get_ref<const std::string&>(), key)) {
    return std::string("bridge message refused: not from the page the shell loaded");
  }
  auto c = msg.find("cmd");
  if (c == msg.end() || !c->is_string()) return std::string("bridge message has no command name");
  BridgeMessage out{c->get<std::string>(), Json::object()};
  if (auto a = msg.find("args"); a != msg.end() && !a->is_null()) out.args = *a;
  return out;
}

std::string uri_origin(std::string_view uri) {
  auto colon = uri.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(uri.substr(0, colon));
  for (char ch : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != '-' && ch != '.') return {};
  }
  auto rest = uri.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  std::string authority(rest.substr(0, end));
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string out = scheme + "://" + authority;
  for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

Route route_of(const std::string& name) {
  auto bar = name.find('|');
  if (bar == std::string::npos) return {{}, name};
  return {name.substr(0, bar), name.substr(bar + 1)};
}

std::string make_bridge_key() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("getrandom failed: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

}  // namespace quorvane::shell

/*
 * Tests the hardware identity functions against a scripted MachinePlatform and, on Linux, against
 * the live machine. FakePlatform answers with the registry GUID, adapter hardware addresses and
 * per-adapter unicast addresses that each test sets, and it can make the adapter or address query
 * throw. The cases cover decoding of registry string data and the client id as a keyless HMAC-SM3
 * of the GUID text or else of the adapter bytes. They also cover address formatting and filtering
 * and the compact JSON of get_hardware_info. The Linux cases read sysfs, the machine-id files and
 * getifaddrs directly and compare them with the default platform.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>

#include "linux_platform.hpp"
#include "quorvane/crypto/bytes.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/hardware/identity.hpp"
#include "quorvane/hardware/machine_identity.hpp"
#include "quorvane/json/json.hpp"

namespace quorvane::hardware {
namespace {

// Lays out each UTF-16 code unit as two bytes, low byte first, which is the form registry string
// data takes. For example, u"ab" becomes 61 00 62 00.
std::vector<std::uint8_t> utf16le(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// Returns whatever each test stores in its fields. adapters_fail and addresses_fail make the
// matching query throw PlatformError instead.
struct FakePlatform : MachinePlatform {
  std::optional<RegistryValue> guid;
  std::vector<HardwareAddress> adapters;
  std::vector<std::vector<UnicastAddress>> unicast;
  bool adapters_fail = false;
  bool addresses_fail = false;

  std::optional<RegistryValue> machine_guid_value() override { return guid; }
  std::vector<HardwareAddress> adapter_hardware_addresses() override {
    if (adapters_fail) throw PlatformError("adapters unavailable");
    return adapters;
  }
  std::vector<std::vector<UnicastAddress>> unicast_addresses() override {
    if (addresses_fail) throw PlatformError("addresses unavailable");
    return unicast;
  }
};

// Builds an IPv4 unicast entry that is preferred unless a test passes another duplicate-address
// state.
UnicastAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                  DadState state = DadState::preferred) {
  return {AddressFamily::ipv4, {a, b, c, d}, state};
}

// Keyless HMAC-SM3 in hex, the form get_client_id is expected to produce for a given message.
std::string hmac_hex(const std::vector<std::uint8_t>& message) {
  return crypto::to_hex(crypto::hmac_sm3({}, message));
}

using namespace std::literals;

const std::u16string kGuid = u"8f3a1c2e-4b5d-4e6f-9a0b-1c2d3e4f5a6b"s;
const std::string kGuidText = "8f3a1c2e-4b5d-4e6f-9a0b-1c2d3e4f5a6b";

TEST(HardwareRegistryText, DecodesStringTypesAndRefusesOthers) {
  struct Case {
    const char* what;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    std::optional<std::string> expected;
  };
  // Two whole code units plus one stray byte make five bytes, and the last half unit must be
  // dropped.
  auto odd = utf16le(u"ab"s);
  odd.push_back(0x41);
  const std::vector<Case> cases = {
      {"REG_SZ with its terminator", reg_sz, utf16le(u"abc\0"s), "abc"},
      {"several trailing U+0000", reg_sz, utf16le(u"abc\0\0\0"s), "abc"},
      {"REG_SZ without terminator", reg_sz, utf16le(u"abc"s), "abc"},
      {"inner U+0000 of REG_SZ kept", reg_sz, utf16le(u"a\0b\0"s), "a\0b"s},
      {"REG_EXPAND_SZ is not expanded", reg_expand_sz, utf16le(u"%SystemRoot%\\x\0"s),
       "%SystemRoot%\\x"},
      {"REG_MULTI_SZ joins with line breaks", reg_multi_sz, utf16le(u"one\0two\0\0"s), "one\ntwo"},
      {"REG_MULTI_SZ empty strings kept inside", reg_multi_sz, utf16le(u"a\0\0b\0\0"s), "a\n\nb"},
      {"non-ASCII and a surrogate pair", reg_sz, utf16le(u"中\U0001F600\0"s), "中\U0001F600"},
      {"unpaired high surrogate", reg_sz, utf16le(u"a\xD800z"s), "a\uFFFDz"},
      {"unpaired low surrogate", reg_sz, utf16le(u"\xDC00"s), "\uFFFD"},
      {"an odd last byte is ignored", reg_sz, odd, "ab"},
      {"empty data", reg_sz, {}, ""},
      {"only terminators", reg_sz, utf16le(u"\0\0"s), ""},
      {"REG_DWORD", reg_dword, {1, 0, 0, 0}, std::nullopt},
      {"REG_BINARY", 3, utf16le(u"abc"s), std::nullopt},
      {"REG_NONE", 0, utf16le(u"abc"s), std::nullopt},
  };
  // Expected results: trailing U+0000 units are stripped while inner ones stay, and REG_MULTI_SZ
  // strings are joined with line feeds. Unpaired surrogates become U+FFFD, and non-string types
  // give no text.
  for (const auto& c : cases) {
    EXPECT_EQ(decode_registry_text(c.type, c.data), c.expected) << c.what;
  }
}

TEST(HardwareMachineGuid, IsReadFromTheRegistryValueAndAbsentOtherwise) {
  FakePlatform platform;
  // Neither a missing value nor a REG_DWORD gives a GUID, because only string data is decoded into
  // one.
  EXPECT_EQ(read_machine_guid(platform), std::nullopt);
  platform.guid = RegistryValue{reg_dword, {1, 2, 3, 4}};
  EXPECT_EQ(read_machine_guid(platform), std::nullopt);
  platform.guid = RegistryValue{reg_sz, utf16le(kGuid + u"\0"s)};
  EXPECT_EQ(read_machine_guid(platform), kGuidText);
}

TEST(HardwareClientId, IsTheKeylessHmacOfTheGuidTextAsRead) {
  FakePlatform platform;
  platform.adapters = {{1, 2, 3, 4, 5, 6}};
  // The two terminators are stripped before hashing, so the id matches the HMAC of the bare text.
  platform.guid = RegistryValue{reg_sz, utf16le(kGuid + u"\0\0"s)};
  const std::string id = get_client_id(platform);
  EXPECT_EQ(id, hmac_hex({kGuidText.begin(), kGuidText.end()}));
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{64}")));
  // An empty key is 64 zero bytes.
  EXPECT_EQ(id, crypto::to_hex(crypto::hmac_sm3(std::vector<std::uint8_t>(64, 0),
                                                crypto::as_bytes(kGuidText))));

  FakePlatform upper = platform;
  std::u16string shouted = kGuid;
  // Upper-casing touches only the hex letters a to f. The id still changes, so the text is not
  // case-folded before hashing.
  for (auto& c : shouted) c = static_cast<char16_t>(std::toupper(c));
  upper.guid = RegistryValue{reg_sz, utf16le(shouted)};
  EXPECT_NE(get_client_id(upper), id) << "the GUID text must be used exactly as read";
}

TEST(HardwareClientId, FallsBackToTheAdapterAddressesInOrder) {
  FakePlatform platform;
  // With neither source the message is empty, and the id is the HMAC of zero bytes.
  EXPECT_EQ(get_client_id(platform), hmac_hex({})) << "no GUID and no adapter";

  platform.adapters = {{0, 0, 0, 0, 0, 0}, {0x02, 0xFC, 0, 0, 0, 1}};
  const std::string two = get_client_id(platform);
  // Adapter addresses are concatenated six bytes each, in platform order and including all-zero
  // addresses, which gives twelve bytes here.
  EXPECT_EQ(two, hmac_hex({0, 0, 0, 0, 0, 0, 0x02, 0xFC, 0, 0, 0, 1}));
  std::swap(platform.adapters[0], platform.adapters[1]);
  EXPECT_NE(get_client_id(platform), two) << "reordered";
  platform.adapters.pop_back();
  EXPECT_NE(get_client_id(platform), two) << "removed";

  // An adapter query failure reaches the caller only while the GUID is missing. Once a GUID is
  // present, the call no longer throws.
  platform.adapters_fail = true;
  EXPECT_THROW(get_client_id(platform), PlatformError);
  platform.guid = RegistryValue{reg_sz, utf16le(kGuid)};
  EXPECT_NO_THROW(get_client_id(platform)) << "adapters are not needed when the GUID is there";
}

TEST(HardwareAdapterAddresses, AreUpperCaseHexGroupsOnePerAdapter) {
  FakePlatform platform;
  EXPECT_TRUE(list_adapter_addresses(platform).empty());
  EXPECT_TRUE(adapter_address_bytes(platform).empty());
  platform.adapters = {{0, 0, 0, 0, 0, 0}, {0xea, 0x35, 0x2c, 0xf5, 0x37, 0x0f},
                       {0xea, 0x35, 0x2c, 0xf5, 0x37, 0x0f}};
  // Each address is written as six upper-case two-digit hex groups joined by colons, and a
  // duplicate is listed each time it appears.
  EXPECT_EQ(list_adapter_addresses(platform),
            (std::vector<std::string>{"00:00:00:00:00:00", "EA:35:2C:F5:37:0F",
                                      "EA:35:2C:F5:37:0F"}));
  // Three adapters of six bytes each give 18 bytes.
  EXPECT_EQ(adapter_address_bytes(platform).size(), 18u);
}

TEST(HardwareIpv4Addresses, KeepOnlyPreferredNonLinkLocalIpv4InAdapterOrder) {
  FakePlatform platform;
  const UnicastAddress v6{AddressFamily::ipv6, std::vector<std::uint8_t>(16, 1), DadState::preferred};
  platform.unicast = {
      {v4(169, 254, 7, 9), v6, v4(192, 168, 1, 5)},
      {},
      {v4(10, 0, 0, 1, DadState::tentative), v4(10, 0, 0, 2, DadState::duplicate),
       v4(10, 0, 0, 3, DadState::deprecated), v4(10, 0, 0, 4, DadState::invalid),
       v4(127, 0, 0, 1), v4(169, 253, 0, 1), v4(1, 2, 3, 4), v4(1, 2, 3, 4)},
  };
  EXPECT_EQ(list_ipv4_addresses(platform),
            (std::vector<std::string>{"192.168.1.5", "127.0.0.1", "169.253.0.1", "1.2.3.4",
                                      "1.2.3.4"}));
  // Octets print as plain decimal from 0 to 255, with no padding.
  platform.unicast = {{v4(0, 0, 0, 0), v4(255, 255, 255, 255), v4(10, 20, 100, 200)}};
  EXPECT_EQ(list_ipv4_addresses(platform),
            (std::vector<std::string>{"0.0.0.0", "255.255.255.255", "10.20.100.200"}));
}

TEST(HardwareInfo, IsCompactJsonInMemberOrder) {
  FakePlatform platform;
  // The quote and backslash in the GUID must come out escaped, and its terminator must be dropped.
  platform.guid = RegistryValue{reg_sz, utf16le(u"id \"quoted\"\\\0"s)};
  platform.adapters = {{0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 0xAB}};
  platform.unicast = {{v4(127, 0, 0, 1)}, {v4(169, 254, 1, 1), v4(192, 0, 2, 2)}};
  EXPECT_EQ(get_hardware_info(platform),
            R"({"id":"id \"quoted\"\\","mac_addresses":["00:00:00:00:00:00","01:02:03:04:05:AB"],)"
            R"("ip_addresses":["127.0.0.1","192.0.2.2"]})");
  // Empty lists still appear as [] in the same member order.
  platform.adapters.clear();
  platform.unicast.clear();
  EXPECT_EQ(get_hardware_info(platform),
            R"({"id":"id \"quoted\"\\","mac_addresses":[],"ip_addresses":[]})");
}

TEST(HardwareInfo, FailsWholeWhenAPieceIsMissing) {
  FakePlatform platform;
  platform.adapters = {{1, 2, 3, 4, 5, 6}};
  // A missing GUID fails the whole call with std::runtime_error even though adapters are present.
  EXPECT_THROW(get_hardware_info(platform), std::runtime_error) << "no GUID";
  // A REG_MULTI_SZ GUID decodes, so the next two throws come from the adapter query and then the
  // address query.
  platform.guid = RegistryValue{reg_multi_sz, utf16le(kGuid + u"\0\0"s)};
  platform.adapters_fail = true;
  EXPECT_THROW(get_hardware_info(platform), PlatformError);
  platform.adapters_fail = false;
  platform.addresses_fail = true;
  EXPECT_THROW(get_hardware_info(platform), PlatformError);
}

// The Linux backend on this machine, checked against what the kernel says through
// other ways in: sysfs for the adapters, getifaddrs for the IPv4 addresses.
struct SysfsAdapter {
  int ifindex = 0;
  std::string name;
  // Value-initialised to zeros, so bytes past addr_len stay 0.
  HardwareAddress address{};
};

// Returns the first line of the file, or empty when the file cannot be opened.
std::string read_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// /sys/class/net in interface-index order: the system's order of the adapters.
std::vector<SysfsAdapter> sysfs_adapters() {
  std::vector<SysfsAdapter> adapters;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
    // Entries without an ifindex file are skipped.
    if (!std::filesystem::exists(entry.path() / "ifindex")) continue;  // bonding_masters
    SysfsAdapter adapter;
    adapter.name = entry.path().filename().string();
    adapter.ifindex = std::stoi(read_line(entry.path() / "ifindex"));
    // "aa:bb:..." of addr_len bytes: the first six, padded with zeros.
    const std::string text = read_line(entry.path() / "address");
    const std::size_t length = std::stoul(read_line(entry.path() / "addr_len"));
    for (std::size_t i = 0; i < std::min<std::size_t>(length, 6); ++i) {
      // Byte i sits at offset 3i in "aa:bb:...", since each byte takes two hex digits and a colon.
      adapter.address[i] = static_cast<std::uint8_t>(std::stoul(text.substr(3 * i, 2), nullptr, 16));
    }
    adapters.push_back(adapter);
  }
  // Sorting by ifindex gives the adapter order independent of the order the directory listing
  // returns.
  std::sort(adapters.begin(), adapters.end(),
            [](const SysfsAdapter& a, const SysfsAdapter& b) { return a.ifindex < b.ifindex; });
  return adapters;
}

std::string address_text(const HardwareAddress& address) {
  // Six groups of two digits, five colons and the terminating NUL fill exactly 18 chars.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2],
                address[3], address[4], address[5]);
  return text;
}

TEST(HardwareLinuxMachine, TheIdIsTheMachineIdFile) {
  std::string expected;
  // The first file whose first line is 32 characters long gives the expected id. A missing file or
  // a line of another length is cleared and the next file is tried.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    if (std::getline(in, expected) && expected.size() == 32) break;
    expected.clear();
  }
  if (expected.empty()) {
    // Without one the hardware facts fail whole and the client id falls back to the adapters.
    EXPECT_THROW(get_hardware_info(), std::runtime_error);
    std::vector<std::uint8_t> addresses;
    for (const auto& adapter : sysfs_adapters()) {
      addresses.insert(addresses.end(), adapter.address.begin(), adapter.address.end());
    }
    // The fallback hashes the sysfs addresses concatenated in ifindex order.
    EXPECT_EQ(get_client_id(), hmac_hex(addresses));
    return;
  }
  const Json info = Json::parse(get_hardware_info());
  EXPECT_EQ(info["id"], expected);
  EXPECT_EQ(info.begin().key(), "id");
  EXPECT_EQ(get_client_id(), hmac_hex({expected.begin(), expected.end()}));
}

TEST(HardwareLinuxMachine, AdaptersMatchSysClassNet) {
  const auto adapters = sysfs_adapters();
  std::vector<std::string> expected;
  for (const auto& adapter : adapters) expected.push_back(address_text(adapter.address));
  // The loopback adapter is required so that an empty or unreadable sysfs listing cannot pass as a
  // match.
  ASSERT_TRUE(std::any_of(adapters.begin(), adapters.end(), [](const SysfsAdapter& a) { return a.name == "lo"; }))
      << "every machine has a loopback adapter";
  // The platform's own list: get_hardware_info also needs a machine id, which a fresh container may lack.
  EXPECT_EQ(list_adapter_addresses(system_platform()), expected);
}

TEST(HardwareLinuxMachine, AddressesMatchGetifaddrs) {
  std::map<std::string, int> order;
  // Maps interface names to ifindex so that getifaddrs entries can be sorted into adapter order.
  for (const auto& adapter : sysfs_adapters()) order[adapter.name] = adapter.ifindex;
  ifaddrs* list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  std::vector<std::pair<int, std::string>> found;  // (adapter, address) in the system's order
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    // An address with a label ("eth0:1") belongs to the adapter before the colon.
    const std::string name = entry->ifa_name;
    // order.at throws if getifaddrs names an interface that sysfs did not list.
    found.emplace_back(order.at(name.substr(0, name.find(':'))), text);
  }
  ::freeifaddrs(list);
  // The stable sort groups addresses by ifindex while keeping getifaddrs' own order among one
  // adapter's addresses.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // IPv4 has no duplicate-address detection here; a deprecated address (preferred_lft 0)
  // is set by hand only, and this check would then name it.
  std::vector<std::string> expected;
  for (const auto& [adapter, text] : found) {
    // Link-local addresses are dropped, as list_ipv4_addresses is expected to do.
    if (!text.starts_with("169.254.")) expected.push_back(text);
  }
  EXPECT_NE(std::find(expected.begin(), expected.end(), "127.0.0.1"), expected.end());
  EXPECT_EQ(list_ipv4_addresses(system_platform()), expected);
}

}  // namespace
}  // namespace quorvane::hardware

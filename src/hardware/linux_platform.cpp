// The machine identity on Linux: the systemd/D-Bus machine id stands in for
// the machine GUID; getifaddrs lists the adapters; a netlink address dump
// gives every address with its interface and its DAD flags.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <system_error>

#include "quorvane/files/input_file.hpp"

#include "linux_platform.hpp"
#include "quorvane/files/unique_fd.hpp"

namespace quorvane::hardware {
namespace {

// Turns an errno value into the system's message text, which is appended to each PlatformError
// text below.
std::string errno_text(int error) { return std::system_category().message(error); }

// machine-id(5): 32 lower-case hex digits and a line break.
std::optional<std::string> read_machine_id_file(const std::string& path) {
  std::string text;
  try {
    // A ReadError makes this path yield nothing, so the caller moves on to the next path.
    text = files::read_regular_file(path, files::small_file_limit);
  } catch (const files::ReadError&) {
    return std::nullopt;
  }
  // Only trailing line breaks, carriage returns and spaces are stripped, so a 33-byte file ending
  // in "\n" leaves 32 characters.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  // Upper-case hex digits are rejected, as is any length other than 32.
  const bool well_formed = text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  if (!well_formed) return std::nullopt;  // empty, "uninitialized", damaged
  return text;
}

// Flags are checked in priority order, so flags holding both IFA_F_TENTATIVE and IFA_F_DEPRECATED
// give tentative. None of the three flags means preferred.
DadState dad_state_of(std::uint32_t flags) {
  if (flags & IFA_F_DADFAILED) return DadState::duplicate;
  if (flags & IFA_F_TENTATIVE) return DadState::tentative;
  if (flags & IFA_F_DEPRECATED) return DadState::deprecated;
  return DadState::preferred;
}

// One address from the dump, tagged with its kernel interface index so unicast_addresses can group
// it under its adapter.
struct NetlinkAddress {
  int ifindex;
  UnicastAddress address;
};

// Sends one RTM_GETADDR dump request for every family and collects the RTM_NEWADDR replies until
// NLMSG_DONE. Throws PlatformError on a socket, send or receive failure, or on a kernel error
// reply.
std::vector<NetlinkAddress> dump_addresses() {
  files::UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (fd.get() < 0) throw PlatformError("cannot open a netlink socket: " + errno_text(errno));
  // Header and ifaddrmsg are laid out back to back so a single sendto carries the whole message.
  struct {
    nlmsghdr header;
    ifaddrmsg message;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  request.header.nlmsg_type = RTM_GETADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  // Every reply is checked against this sequence number, and messages with any other number are
  // skipped.
  request.header.nlmsg_seq = 1;
  request.message.ifa_family = AF_UNSPEC;
  // A zeroed sockaddr_nl has port id 0, which addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), &request, request.header.nlmsg_len, 0,
               reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    throw PlatformError("cannot ask for the address list: " + errno_text(errno));
  }

  std::vector<NetlinkAddress> addresses;
  // A dump can span several recv calls, each holding one or more messages, so the loop keeps
  // reading until NLMSG_DONE arrives.
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
    if (n < 0) {
      // A receive interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      throw PlatformError("cannot read the address list: " + errno_text(errno));
    }
    // NLMSG_NEXT lowers length as it walks, and NLMSG_OK stops at a truncated tail.
    auto length = static_cast<unsigned>(n);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      if (header->nlmsg_seq != request.header.nlmsg_seq) continue;
      if (header->nlmsg_type == NLMSG_DONE) return addresses;
      if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        // nlmsgerr.error holds a negated errno, so it is negated back before it becomes text.
        throw PlatformError("the address list was refused: " + errno_text(-error->error));
      }
      if (header->nlmsg_type != RTM_NEWADDR) continue;
      const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
      // The 8-bit ifa_flags is the default. An IFA_FLAGS attribute of at least four bytes, when
      // present, replaces it with the full 32-bit set.
      std::uint32_t flags = message->ifa_flags;
      const rtattr* local = nullptr;
      const rtattr* address = nullptr;
      auto attributes_length = static_cast<unsigned>(IFA_PAYLOAD(header));
      for (auto* attribute = IFA_RTA(message); RTA_OK(attribute, attributes_length);
           attribute = RTA_NEXT(attribute, attributes_length)) {
        if (attribute->rta_type == IFA_LOCAL) local = attribute;
        if (attribute->rta_type == IFA_ADDRESS) address = attribute;
        if (attribute->rta_type == IFA_FLAGS && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
          std::memcpy(&flags, RTA_DATA(attribute), sizeof flags);
        }
      }
      // On point-to-point links IFA_ADDRESS is the peer; IFA_LOCAL is ours.
      const rtattr* own = local != nullptr ? local : address;
      // An address with neither IFA_LOCAL nor IFA_ADDRESS is dropped.
      if (own == nullptr) continue;
      NetlinkAddress entry{static_cast<int>(message->ifa_index), {}};
      entry.address.family = message->ifa_family == AF_INET    ? AddressFamily::ipv4
                             : message->ifa_family == AF_INET6 ? AddressFamily::ipv6
                                                               : AddressFamily::other;
      const auto* data = static_cast<const std::uint8_t*>(RTA_DATA(own));
      // The byte count is the attribute's payload length as the kernel sends it.
      // list_ipv4_addresses later insists on exactly 4.
      entry.address.bytes.assign(data, data + RTA_PAYLOAD(own));
      entry.address.dad_state = dad_state_of(flags);
      addresses.push_back(std::move(entry));
    }
  }
}

}  // namespace

// Skips entries with no address and entries of other families, such as the IPv4 and IPv6 entries.
// Throws PlatformError if getifaddrs fails.
std::vector<LinuxAdapter> list_linux_adapters() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) throw PlatformError("cannot list the network adapters: " + errno_text(errno));
  std::vector<LinuxAdapter> adapters;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    LinuxAdapter adapter;
    adapter.name = entry->ifa_name;
    adapter.ifindex = link->sll_ifindex;
    // Addresses shorter than six bytes (tunnels: none at all) are padded with zeros.
    const std::size_t length = std::min<std::size_t>(link->sll_halen, adapter.address.size());
    // Hardware addresses longer than six bytes keep only their first six.
    std::copy_n(link->sll_addr, length, adapter.address.begin());
    adapters.push_back(std::move(adapter));
  }
  ::freeifaddrs(list);
  return adapters;
}

// Tries /etc/machine-id first, then /var/lib/dbus/machine-id. The first well-formed id wins, and
// nothing comes back if neither file holds one.
std::optional<RegistryValue> LinuxPlatform::machine_guid_value() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    if (const auto id = read_machine_id_file(path)) {
      // Handed over as the registry would: a REG_SZ in UTF-16LE with its terminator.
      RegistryValue value{reg_sz, {}};
      // Each ASCII digit becomes two bytes, the digit and then 0. So 32 digits give 64 bytes, and
      // the two terminator bytes bring the total to 66.
      for (const char c : *id) {
        value.data.push_back(static_cast<std::uint8_t>(c));
        value.data.push_back(0);
      }
      value.data.insert(value.data.end(), {0, 0});
      return value;
    }
  }
  return std::nullopt;
}

std::vector<HardwareAddress> LinuxPlatform::adapter_hardware_addresses() {
  std::vector<HardwareAddress> addresses;
  // Each call lists the adapters afresh, in getifaddrs order.
  for (const auto& adapter : list_linux_adapters()) addresses.push_back(adapter.address);
  return addresses;
}

// Two separate reads: the adapter list fixes the order, and the netlink dump supplies the
// addresses. Each address is grouped under the adapter with the same ifindex.
std::vector<std::vector<UnicastAddress>> LinuxPlatform::unicast_addresses() {
  const auto adapters = list_linux_adapters();
  auto addresses = dump_addresses();
  // One slot per adapter, so an adapter without addresses still gets an empty list and the adapter
  // order is kept.
  std::vector<std::vector<UnicastAddress>> grouped(adapters.size());
  std::map<int, std::size_t> slot;
  // If two entries share an ifindex, emplace keeps the first index.
  for (std::size_t i = 0; i < adapters.size(); ++i) slot.emplace(adapters[i].ifindex, i);
  for (auto& entry : addresses) {
    const auto found = slot.find(entry.ifindex);
    if (found == slot.end()) {
      // An interface that appeared between the two reads: it goes last.
      slot.emplace(entry.ifindex, grouped.size());
      grouped.emplace_back();
      grouped.back().push_back(std::move(entry.address));
    } else {
      grouped[found->second].push_back(std::move(entry.address));
    }
  }
  return grouped;
}

MachinePlatform& system_platform() {
  // One LinuxPlatform per process, built on first use; the initialization of a function-local
  // static is thread-safe.
  static LinuxPlatform platform;
  return platform;
}

}  // namespace quorvane::hardware

// qv-fake-receiver: the loopback receiving service as a program, for tests
// that drive the whole client. Prints "port N", then one JSON line per
// request received; stops on SIGINT or SIGTERM.
//   --status N  --content-type TEXT  --body TEXT
//   --behaviour answer|reset|no-answer  --reset-after BYTES
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "quorvane/fakes/fake_receiver.hpp"

namespace {

// Only the signal handler writes this; main polls it. volatile sig_atomic_t is the type a handler
// may set.
volatile sig_atomic_t stopping = 0;
void on_signal(int) { stopping = 1; }

nlohmann::ordered_json describe(const quorvane::fakes::ReceivedRequest& request) {
  // ordered_json keeps keys in the order set, so every line lists its fields the same way. Headers
  // are [name, value] pairs, which keeps both their order and any duplicates.
  nlohmann::ordered_json line;
  line["method"] = request.method;
  line["target"] = request.target;
  line["headers"] = nlohmann::ordered_json::array();
  for (const auto& [name, value] : request.headers) line["headers"].push_back({name, value});
  line["chunked"] = request.chunked;
  line["complete"] = request.multipart_complete;
  line["parts"] = nlohmann::ordered_json::array();
  for (const auto& part : request.parts) {
    line["parts"].push_back({{"name", part.name},
                             {"filename", part.filename},
                             {"content_type", part.header("content-type").value_or("")},
                             {"size", part.size},
                             {"crc32", part.crc32}});
  }
  // The problem key appears only when a problem was recorded.
  if (!request.problem.empty()) line["problem"] = request.problem;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  quorvane::fakes::ReceiverOptions options;
  // With bodies off, only each part's size and crc32 are kept, which is all describe prints.
  options.keep_bodies = false;
  // Flags are read in pairs. A last flag with no value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--status") {
      options.reply.status = std::stoi(value);
    } else if (flag == "--content-type") {
      options.reply.content_type = value;
    } else if (flag == "--body") {
      options.reply.body = value;
    } else if (flag == "--reset-after") {
      options.reset_after_bytes = std::stoull(value);
    } else if (flag == "--behaviour") {
      // Any other value falls back to answering normally.
      options.behaviour = value == "reset"       ? quorvane::fakes::Behaviour::reset_mid_body
                          : value == "no-answer" ? quorvane::fakes::Behaviour::no_answer
                                                 : quorvane::fakes::Behaviour::answer;
    } else {
      std::cerr << "unknown option " << flag << '\n';
      // An unknown flag ends the program with exit status 2.
      return 2;
    }
  }
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  quorvane::fakes::FakeReceiver receiver(options);
  // std::endl flushes, so a process reading the output sees the port at once.
  std::cout << "port " << receiver.port() << std::endl;
  std::size_t printed = 0;
  while (!stopping) {
    // Waiting at most 50 ms means the stop flag is checked at least that often.
    receiver.wait_for_requests(printed + 1, std::chrono::milliseconds(50));
    const auto requests = receiver.requests();
    // printed counts the lines already written, so each request is printed once, in order.
    for (; printed < requests.size(); ++printed) {
      std::cout << describe(requests[printed]).dump() << std::endl;
    }
  }
  // Returning destroys the receiver, which stops and joins its threads.
  return 0;
}

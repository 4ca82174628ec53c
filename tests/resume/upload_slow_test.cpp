// The real 60-second limit, against a receiver that never answers. Slow by
// nature: CTest labels it "slow".
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "quorvane/fakes/fake_receiver.hpp"
#include "quorvane/resume/upload.hpp"

namespace quorvane::resume {
namespace {

// upload_file takes no settings, so the limit measured here is its own default rather than one set
// by the test.
TEST(ResumeUploadTimeLimit, NoAnswerForSixtySecondsGivesCode700) {
  // Proxy variables are cleared so the loopback request goes straight to the fake receiver.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  fakes::ReceiverOptions options;
  options.behaviour = fakes::Behaviour::no_answer;
  fakes::FakeReceiver receiver(options);
  const auto file = std::filesystem::temp_directory_path() /
                    ("qv-slow-upload-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << std::string(10'000, 'x');

  // A reply fulfils the promise. A rejection stores an exception, so future.get rethrows it with
  // the reason and fails the test.
  std::promise<Json> answer;
  const auto start = std::chrono::steady_clock::now();
  upload_file(receiver.url("/receiver/x/upload"), file.string(), {{"hid", "h"}},
              [&](Json reply) { answer.set_value(std::move(reply)); },
              [&](std::string why) { answer.set_exception(std::make_exception_ptr(std::runtime_error(why))); });
  auto future = answer.get_future();
  // The 120-second cap keeps a hung upload from blocking the run.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const Json reply = future.get();
  std::filesystem::remove(file);

  EXPECT_EQ(reply["code"], 700) << reply.dump();
  EXPECT_EQ(reply["message"], "上传过程中出现连接错误。");
  // The window of 59 to 75 seconds brackets the sixty-second limit with room for start-up and
  // timer slack.
  EXPECT_GE(elapsed, std::chrono::seconds(59));
  EXPECT_LE(elapsed, std::chrono::seconds(75));
  // Exactly one request arrived, and its multipart body was complete.
  ASSERT_EQ(receiver.requests().size(), 1u);
  EXPECT_TRUE(receiver.requests()[0].multipart_complete) << "only the answer was late";
}

}  // namespace
}  // namespace quorvane::resume

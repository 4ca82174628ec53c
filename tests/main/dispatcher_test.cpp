/*
 * Tests the command dispatcher: the fixed command table with each command's mode and argument
 * keys, exact name lookup, argument decoding errors, and how inline and task commands are
 * answered. Every test sends an invocation built by AnswerCapture, which records the answers it
 * gets, and checks that exactly one arrives. dispatch_with takes a table and a spawn function, so
 * tests can pass a ManualPool that holds jobs until told to run them, or the real
 * spawn_on_worker_pool. demo_table builds a one-command table around a test body to probe
 * concurrency, thrown exceptions and dropped invocations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <latch>
#include <set>
#include <thread>

#include "answer_capture.hpp"
#include "quorvane/main/app_dir.hpp"
#include "quorvane/main/dispatch_core.hpp"
#include "quorvane/main/dispatcher.hpp"

namespace quorvane::main {
namespace {

using testing::AnswerCapture;

// Dispatches through the process-wide table and waits for the answer. It checks that exactly one
// answer came and returns a default Answer when none did, so the caller's own checks fail instead
// of reading an empty optional.
testing::Answer call(const std::string& name, const char* args) {
  AnswerCapture capture;
  dispatch_command(capture.invocation(name, Json::parse(args)));
  auto answer = capture.wait();
  EXPECT_TRUE(answer.has_value()) << name << " was not answered";
  EXPECT_EQ(capture.calls(), 1);
  return answer.value_or(testing::Answer{});
}

TEST(CommandTable, HoldsTheEighteenCommandsWithTheirModesAndKeys) {
  struct Expected {
    const char* name;
    CommandMode mode;
    std::vector<std::string_view> keys;
  };
  const auto I = CommandMode::Inline, T = CommandMode::Task;
  // Keys are listed in declaration order, and the loop compares them in order, so reordering a
  // command's args in the table fails this test.
  std::vector<Expected> expected = {
      {"app_dir", I, {}},
      {"write_resume", I, {"filename", "content", "pemfile"}},
      {"generate_resume_pdf", I, {"filename", "content"}},
      {"get_client_id", I, {}},
      {"get_hardware_info", I, {}},
      {"get_data_signature", I, {"value", "keyString"}},
      {"sm2_encrypt_string", I, {"value", "keyString"}},
      {"sm2_decrypt_string", I, {"value", "keyString"}},
      {"sm2_generate_keypair_string", I, {}},
      {"upload_file", T, {"url", "filename", "headers"}},
      {"query_upload_progress", T, {}},
      {"sm2_sign_string", T, {"value", "keyString"}},
      {"sm2_verify_string", T, {"value", "signature", "keyString"}},
      {"sm2_read_key_pem_file_to_hex_string", T, {"filename"}},
      {"sm3_hash_string", T, {"value"}},
      {"sm3_hmac_string", T, {"value", "key"}},
      {"sm4_encrypt_string", T, {"value", "key"}},
      {"sm4_decrypt_string", T, {"value", "key"}},
  };
  auto table = command_table();
  // Checking the size first catches extra commands in the table, which the per-name lookups below
  // would never notice.
  ASSERT_EQ(table.size(), expected.size());
  std::set<std::string_view> names;
  for (const auto& e : expected) {
    const CommandSpec* spec = find_command(table, e.name);
    ASSERT_NE(spec, nullptr) << e.name;
    EXPECT_EQ(spec->mode, e.mode) << e.name;
    std::vector<std::string_view> keys;
    for (const auto& a : spec->args) keys.push_back(a.key);
    EXPECT_EQ(keys, e.keys) << e.name;
    EXPECT_TRUE(static_cast<bool>(spec->body)) << e.name;
    names.insert(spec->name);
  }
  // The lookups returned 18 distinct names, so no two expected rows resolved to the same spec.
  EXPECT_EQ(names.size(), 18u);
  const CommandSpec* upload = find_command(table, "upload_file");
  // Only upload_file's third argument, headers, is checked for type here; it must decode as a map
  // of text values.
  EXPECT_EQ(upload->args[2].type, ArgType::TextMap);
}

TEST(DispatchCommand, RejectsNamesThatMatchNoCommandExactly) {
  // Lookup is exact: case changes, surrounding blanks, prefixes, extensions and the empty name all
  // miss. The error embeds the name as given, so " app_dir" yields "command  app_dir not found"
  // with two blanks.
  for (std::string name : {"App_dir", "app_dir ", " app_dir", "", "app", "app_dirx", "nope", "APP_DIR"}) {
    auto answer = call(name, "{}");
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value, "command " + name + " not found");
  }
}

TEST(DispatchCommand, ReportsArgumentErrorsOfRealCommands) {
  // Only the first failing key in argument order is reported. sm2_verify_string is blamed for the
  // missing `value`, even though `signature` and `keyString` also have wrong types.
  struct Case {
    const char* name;
    const char* args;
    const char* error;
  } cases[] = {
      {"write_resume", "{}",
       "invalid args `filename` for command `write_resume`: command write_resume missing required key filename"},
      {"write_resume", R"({"filename":"f","pemfile":"p"})",
       "invalid args `content` for command `write_resume`: command write_resume missing required key content"},
      {"sm3_hash_string", R"({"value":5})",
       "invalid args `value` for command `sm3_hash_string`: invalid type: integer `5`, expected a string"},
      {"sm2_verify_string", R"({"signature":5,"keyString":true})",
       "invalid args `value` for command `sm2_verify_string`: command sm2_verify_string missing required key value"},
      {"upload_file", R"({"url":"u","filename":"f","headers":{"client-id":1}})",
       "invalid args `headers` for command `upload_file`: invalid type: integer `1`, expected a string"},
      {"upload_file", R"({"url":"u","filename":"f","headers":"h"})",
       "invalid args `headers` for command `upload_file`: invalid type: string \"h\", expected a map"},
      {"generate_resume_pdf", R"({"filename":null,"content":"{}"})",
       "invalid args `filename` for command `generate_resume_pdf`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.args);
    EXPECT_FALSE(answer.ok) << c.name << " " << c.args;
    EXPECT_EQ(answer.value, c.error);
  }
}

// Extra JSON members are ignored. An inline command has already answered when dispatch_command
// returns, so ready() holds without waiting.
TEST(DispatchCommand, InlineCommandIgnoresExtraMembersAndAnswersBeforeReturning) {
  AnswerCapture capture;
  dispatch_command(capture.invocation("app_dir", Json::parse(R"({"extra":1,"more":[1]})")));
  ASSERT_TRUE(capture.ready());
  auto answer = capture.wait();
  ASSERT_TRUE(answer->ok);
  EXPECT_EQ(answer->value, app_dir());
}

// A worker pool that runs jobs only when the test says so.
struct ManualPool {
  // Jobs are kept in FIFO order and nothing runs until run_all.
  std::deque<std::function<void()>> jobs;
  Spawn spawn() {
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void run_all() {
    while (!jobs.empty()) {
      // The job is moved out and popped before it is called. A job that spawns another job
      // therefore pushes onto the deque without touching the function that is still running.
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }
};

// Argument decoding also runs on the worker. An empty object missing `value` gets no rejection
// until the pool runs the single queued job.
TEST(DispatchCommand, TaskIsDecodedAndRejectedOnTheWorkerAfterDispatchReturned) {
  ManualPool pool;
  AnswerCapture capture;
  dispatch_with(command_table(), pool.spawn(), capture.invocation("sm3_hash_string", Json::object()));
  EXPECT_FALSE(capture.ready()) << "a task must not be answered on the dispatching thread";
  ASSERT_EQ(pool.jobs.size(), 1u);
  pool.run_all();
  auto answer = capture.wait();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value,
            "invalid args `value` for command `sm3_hash_string`: command sm3_hash_string missing required key value");
}

// An inline command is answered synchronously and never calls spawn, so the queue stays empty.
TEST(DispatchCommand, InlineCommandNeverReachesTheWorkerPool) {
  ManualPool pool;
  AnswerCapture capture;
  dispatch_with(command_table(), pool.spawn(), capture.invocation("app_dir", Json::object()));
  EXPECT_TRUE(capture.ready());
  EXPECT_TRUE(pool.jobs.empty());
}

// Builds a one-command table named "demo" with a single Text argument "value"; the mode defaults
// to Task.
std::vector<CommandSpec> demo_table(std::function<void(DecodedArgs, shell::Invocation)> body,
                                    CommandMode mode = CommandMode::Task) {
  std::vector<CommandSpec> t;
  t.push_back({"demo", mode, {{"value", ArgType::Text}}, std::move(body)});
  return t;
}

TEST(DispatchCommand, ManyConcurrentTasksAreEachAnsweredOnce) {
  // 2000 tasks that each sleep 200 µs leave plenty of room for overlap on the worker pool.
  constexpr int n = 2000;
  std::atomic<int> running{0}, peak{0};
  auto table = demo_table([&](DecodedArgs args, shell::Invocation inv) {
    int now = ++running;
    // Raises peak to now unless another thread already stored a higher value. On failure
    // compare_exchange_weak reloads p, and the loop stops once p >= now.
    for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {}
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --running;
    inv.resolve(args.text(0));
    // Only the first resolve or reject reaches the callback; this line and the next must have no
    // effect.
    inv.resolve("second answer");  // ignored
    inv.reject("third answer");    // ignored
  });
  std::vector<std::atomic<int>> answers(n);
  std::vector<std::string> values(n);
  std::latch done(n);
  for (int i = 0; i < n; ++i) {
    dispatch_with(table, spawn_on_worker_pool,
                  shell::Invocation("demo", Json{{"value", std::to_string(i)}}, [&, i](bool ok, Json v) {
                    // The answer count rises on every callback, but the value is stored only on
                    // the first, so a duplicate shows up as a count above 1.
                    if (++answers[i] == 1) values[i] = ok ? v.get<std::string>() : "rejected";
                    done.count_down();
                  }));
  }
  done.wait();
  // The latch opens after each task's first answer, so this pause gives any duplicate answers time
  // to be counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // late duplicates would land here
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(answers[i].load(), 1) << i;
    EXPECT_EQ(values[i], std::to_string(i));
  }
  // A peak above 1 shows that at least two bodies ran at once.
  EXPECT_GT(peak.load(), 1) << "tasks should run concurrently on the worker pool";
}

// Dispatches "demo" on the real worker pool and waits for its one answer.
testing::Answer demo_answer(const std::vector<CommandSpec>& table) {
  AnswerCapture capture;
  dispatch_with(table, spawn_on_worker_pool, capture.invocation("demo", Json{{"value", "x"}}));
  auto answer = capture.wait();
  EXPECT_TRUE(answer.has_value()) << "demo was not answered";
  EXPECT_EQ(capture.calls(), 1);
  return answer.value_or(testing::Answer{});
}

TEST(DispatchCommand, BodyThatThrowsOrDropsTheInvocationStillAnswers) {
  // An inline body that throws a non-command error still produces one rejection, with the generic
  // text checked below.
  auto throwing = demo_table([](DecodedArgs, shell::Invocation) { throw std::runtime_error("boom"); },
                             CommandMode::Inline);
  auto answer = demo_answer(throwing);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "command demo ended without an answer");

  // A Task body that drops its invocation unanswered is still rejected; only the failure is
  // checked, not the text.
  auto dropping = demo_table([](DecodedArgs, shell::Invocation) {});
  answer = demo_answer(dropping);
  EXPECT_FALSE(answer.ok);
}

TEST(DispatchCommand, BodyFailureRejectsWithItsOwnText) {
  for (const auto mode : {CommandMode::Inline, CommandMode::Task}) {
    // A body wrapped by returns that throws is rejected with the exception's own message, "x", in
    // both modes.
    auto failing = demo_table(returns([](const DecodedArgs&) -> std::string { throw std::runtime_error("x"); }), mode);
    auto answer = demo_answer(failing);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "x");
  }
  // A real command: malformed hex can never decrypt.
  auto answer = call("sm4_decrypt_string", R"({"value":"zz","key":"k"})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "invalid hex text: 'z' at position 0 is not a hex digit");
}

}  // namespace
}  // namespace quorvane::main

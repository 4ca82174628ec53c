// The font program and the cache of its deflated stream and metrics in the user's cache folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "font_cache.hpp"
#include "font_program.hpp"
#include "form_checks.hpp"
#include "quorvane/pdf/generate_resume_pdf.hpp"

namespace quorvane::pdf {
namespace {

namespace fs = std::filesystem;
using testing::expect_whole_font_embedded;
using testing::font_path;
using testing::full_resume_doc;
using testing::generate;
using testing::generate_into_pipe;
using testing::read_file;
using testing::run;
using testing::temp_dir;
using testing::write_file;

TEST(PdfFontProgram, ParsedOnceAndReloadedWhenTheFileChanges) {
  const auto a = load_font_program(font_path());
  const auto b = load_font_program(font_path());
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->file_size, fs::file_size(font_path()));
  EXPECT_NE(a->glyph(U'中'), 0);
  EXPECT_EQ(a->glyph(U'\uE000'), 0);
  EXPECT_EQ(a->width_1000(a->glyph(U'中')), 1000);

  const std::string dir = temp_dir("font-copy");
  const std::string copy = dir + "/font.ttf";
  fs::copy_file(font_path(), copy);
  const auto c = load_font_program(copy);
  EXPECT_NE(c.get(), a.get());
  const utimbuf times{1000000, 1000000};
  ASSERT_EQ(::utime(copy.c_str(), &times), 0);
  EXPECT_NE(load_font_program(copy).get(), c.get());
  fs::remove(copy);
  EXPECT_THROW(load_font_program(copy), FontError);
}

// A copy of the shipped font in a folder of its own (no earlier load in this process knows it),
// with a cache folder that does not exist yet.
struct FontCopy {
  std::string dir, font, cache;
  std::string stored() const { return font_cache_file(cache, font); }
};

FontCopy font_copy(const std::string& name) {
  FontCopy f;
  f.dir = temp_dir(name);
  f.font = f.dir + "/font.ttf";
  f.cache = f.dir + "/cache/velmora-2024";
  fs::copy_file(font_path(), f.font);
  return f;
}

// The stream as a form gets it.
std::string bytes_of(const FontStream& s) {
  std::string out;
  copy_stream(s, [&](std::span<const std::uint8_t> piece) { out.append(reinterpret_cast<const char*>(piece.data()), piece.size()); });
  return out;
}

// Whether the stream is the stored one, copied from the cache file into each form.
bool from_cache(const FontProgram& p) { return p.stream.file != nullptr; }

TEST(PdfFontStreamCache, StoredOnceAndUsedByLaterForms) {
  const FontCopy f = font_copy("cache-hit");
  const auto first = build_font_program(f.font, f.cache);
  EXPECT_FALSE(from_cache(*first));
  ASSERT_TRUE(fs::is_regular_file(f.stored()));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.cache), fs::directory_iterator()), 1);  // no temporary left

  const auto second = build_font_program(f.font, f.cache);
  EXPECT_TRUE(from_cache(*second));
  EXPECT_EQ(bytes_of(second->stream), bytes_of(first->stream));
  // The stored metrics are the parsed ones.
  EXPECT_EQ(second->postscript_name, first->postscript_name);
  EXPECT_EQ(second->units_per_em, first->units_per_em);
  EXPECT_TRUE(std::equal(std::begin(second->bbox), std::end(second->bbox), std::begin(first->bbox)));
  EXPECT_EQ(second->ascent, first->ascent);
  EXPECT_EQ(second->descent, first->descent);
  EXPECT_EQ(second->cap_height, first->cap_height);
  EXPECT_EQ(second->italic_angle, first->italic_angle);
  EXPECT_EQ(second->file_size, first->file_size);
  EXPECT_GT(first->codes.size(), 30000u);
  EXPECT_TRUE(std::ranges::equal(second->codes, first->codes));
  EXPECT_TRUE(std::ranges::equal(second->glyph_ids, first->glyph_ids));
  EXPECT_TRUE(std::ranges::equal(second->advances, first->advances));
  EXPECT_EQ(second->glyph(U'中'), first->glyph(U'中'));

  // The form made with the stored stream still carries the whole font.
  const std::string pdf = f.dir + "/form.pdf";
  EXPECT_EQ(generate(pdf, full_resume_doc(""), f.font, f.cache)["result"], "ok") << pdf;
  EXPECT_TRUE(from_cache(*load_font_program(f.font, f.cache)));
  expect_whole_font_embedded(pdf, f.font);
  EXPECT_EQ(run("qpdf --check '" + pdf + "'").status, 0);
}

// Into a regular file the stored stream goes as it is checked; into a pipe only once it has
// passed. Either way the form is the same, byte for byte.
TEST(PdfFontStreamCache, AFormThroughAPipeIsTheSameForm) {
  const FontCopy f = font_copy("cache-pipe");
  const std::string pdf = f.dir + "/form.pdf", fifo = f.dir + "/pipe";
  build_font_program(f.font, f.cache);  // stores the stream
  ASSERT_EQ(generate(pdf, full_resume_doc(""), f.font, f.cache)["result"], "ok");
  ASSERT_TRUE(from_cache(*load_font_program(f.font, f.cache)));
  std::string piped;
  const Json answer = generate_into_pipe(fifo, f.font, f.cache, piped);
  EXPECT_EQ(answer["result"], "ok") << answer.dump();
  const std::string written = read_file(pdf);
  EXPECT_GT(written.size(), 8u << 20);
  EXPECT_TRUE(piped == written) << piped.size() << " bytes through the pipe, " << written.size() << " in the file";
}

TEST(PdfFontStreamCache, AnotherFontUnderTheSamePathIsCompressedAgain) {
  const FontCopy f = font_copy("cache-stale");
  const std::string good = bytes_of(build_font_program(f.font, f.cache)->stream);

  // A new time stamp.
  const utimbuf then{1000000, 1000000};
  ASSERT_EQ(::utime(f.font.c_str(), &then), 0);
  EXPECT_FALSE(from_cache(*build_font_program(f.font, f.cache)));
  EXPECT_TRUE(from_cache(*build_font_program(f.font, f.cache)));  // stored anew

  // Same size and time stamp, another font: here a table whose checksum differs.
  std::string bytes = read_file(f.font);
  bytes[12 + 4] = static_cast<char>(bytes[12 + 4] ^ 0x5A);
  write_file(f.font, bytes);
  ASSERT_EQ(::utime(f.font.c_str(), &then), 0);
  const auto changed = build_font_program(f.font, f.cache);
  EXPECT_FALSE(from_cache(*changed));
  EXPECT_NE(bytes_of(changed->stream), good);
}

constexpr std::size_t kStoredHeader = sizeof(font_cache::Header);
constexpr std::size_t kMetricsFixed = sizeof(font_cache::Metrics);

std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

void put_le32(std::string& s, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// The file with the metrics' checksum made to hold again after a change in them.
std::string with_crc_fixed(std::string file) {
  const auto* metrics = reinterpret_cast<const Bytef*>(file.data() + kStoredHeader);
  put_le32(file, offsetof(font_cache::Header, metrics_crc),
           static_cast<std::uint32_t>(::crc32_z(0, metrics, le32(file, offsetof(font_cache::Header, metrics_length)))));
  return file;
}

std::string flipped(std::string s, std::size_t at) {
  s[at] = static_cast<char>(s[at] ^ 1);
  return s;
}

TEST(PdfFontStreamCache, ShortOrDamagedFilesAreNotUsed) {
  const FontCopy f = font_copy("cache-damaged");
  const std::string good_stream = bytes_of(build_font_program(f.font, f.cache)->stream);
  const std::string good_file = read_file(f.stored());
  const std::size_t stream_at = good_file.size() - good_stream.size();
  ASSERT_EQ(le32(good_file, offsetof(font_cache::Header, metrics_length)), stream_at - kStoredHeader);
  const std::size_t metrics = kStoredHeader;
  std::string no_em = good_file;  // the metrics start with the em size
  put_le32(no_em, metrics + offsetof(font_cache::Metrics, units_per_em), 0);
  std::string huge_count = good_file;  // the count of mapped code points
  put_le32(huge_count, metrics + offsetof(font_cache::Metrics, mapped), 0x10000000);
  std::string out_of_order = good_file;  // the 101st code point as the 100th
  const std::size_t codes =
      metrics + kMetricsFixed + ((le32(good_file, metrics + offsetof(font_cache::Metrics, name_length)) + 3) & ~3u);
  put_le32(out_of_order, codes + 4 * 100, le32(good_file, codes + 4 * 99));
  std::string to_glyph_0 = good_file;  // the 101st code point drawn as the missing glyph
  const std::size_t glyph_ids = codes + 4 * le32(good_file, metrics + offsetof(font_cache::Metrics, mapped));
  ASSERT_NE(good_file.substr(glyph_ids + 2 * 100, 2), std::string(2, '\0'));
  to_glyph_0.replace(glyph_ids + 2 * 100, 2, 2, '\0');
  const std::pair<const char*, std::string> damages[] = {
      {"empty", ""},
      {"header only", good_file.substr(0, kStoredHeader)},
      {"metrics only", good_file.substr(0, stream_at)},
      {"one byte short", good_file.substr(0, good_file.size() - 1)},
      {"one byte more", good_file + "x"},
      {"magic", flipped(good_file, 0)},
      {"stored font size", flipped(good_file, offsetof(font_cache::Header, font_size))},
      {"stored metrics CRC", flipped(good_file, offsetof(font_cache::Header, metrics_crc))},
      {"stored stream length", flipped(good_file, offsetof(font_cache::Header, stream_length))},
      {"the metrics", flipped(good_file, kStoredHeader + (stream_at - kStoredHeader) / 2)},
      // Made to pass the checksum: the metrics themselves are checked too.
      {"an em of 0", with_crc_fixed(no_em)},
      {"a count past the end", with_crc_fixed(huge_count)},
      {"the map out of order", with_crc_fixed(out_of_order)},
      {"a code mapped to glyph 0", with_crc_fixed(to_glyph_0)},
  };
  for (const auto& [what, damaged] : damages) {
    write_file(f.stored(), damaged);
    const auto program = build_font_program(f.font, f.cache);
    EXPECT_FALSE(from_cache(*program)) << what;
    EXPECT_TRUE(bytes_of(program->stream) == good_stream) << what;
    EXPECT_GT(program->codes.size(), 30000u) << what;
    EXPECT_TRUE(read_file(f.stored()) == good_file) << what << ": stored whole again";
  }
  // A folder where the file should be is left alone.
  fs::remove(f.stored());
  fs::create_directory(f.stored());
  EXPECT_FALSE(from_cache(*build_font_program(f.font, f.cache)));
  EXPECT_TRUE(fs::is_directory(f.stored()));
}

// The stored stream is checked as it is copied into a form. A damaged one fails that form,
// which is then made from the font itself: the form holds the whole font all the same, nothing
// is left behind, and the stored file is written whole again. A pipe gets the stream only once
// it has passed the check.
TEST(PdfFontStreamCache, ADamagedStoredStreamIsFoundAsItIsWritten) {
  const FontCopy f = font_copy("cache-stream");
  const std::string good_stream = bytes_of(build_font_program(f.font, f.cache)->stream);
  const std::string good_file = read_file(f.stored());
  const std::size_t stream_at = good_file.size() - good_stream.size();
  const std::pair<const char*, std::size_t> damages[] = {
      {"the zlib header", stream_at},
      {"the first byte after the zlib header", stream_at + 2},
      {"the middle of the stream", stream_at + good_stream.size() / 2},
      {"the last stream byte", good_file.size() - 1},
  };
  int round = 0;
  for (const auto& [what, at] : damages) {
    // A font path of its own each time, which no earlier load in this process knows.
    const std::string font = f.dir + "/font-" + std::to_string(round++) + ".ttf";
    fs::copy_file(f.font, font);
    const utimbuf same{1000000, 1000000};
    ASSERT_EQ(::utime(font.c_str(), &same), 0);
    build_font_program(font, f.cache);
    const std::string stored = font_cache_file(f.cache, font);
    const std::string good = read_file(stored);
    write_file(stored, flipped(good, at));

    const auto damaged = build_font_program(font, f.cache);
    ASSERT_TRUE(from_cache(*damaged)) << what;  // the metrics are good
    EXPECT_THROW(bytes_of(damaged->stream), StreamDamaged) << what;

    const std::string pdf = f.dir + "/form.pdf";
    const Json answer = generate(pdf, full_resume_doc(""), font, f.cache);
    ASSERT_EQ(answer.value("result", ""), "ok") << what << ": " << answer.dump();
    expect_whole_font_embedded(pdf, font);
    EXPECT_TRUE(read_file(stored) == good) << what << ": stored whole again";
    for (const auto& entry : fs::directory_iterator(f.dir))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << what << ": " << entry.path();
  }

  const std::string font = f.dir + "/font-pipe.ttf";
  fs::copy_file(f.font, font);
  build_font_program(font, f.cache);
  const std::string stored = font_cache_file(f.cache, font);
  const std::string good = read_file(stored);
  write_file(stored, flipped(good, stream_at + good_stream.size() / 2));
  std::string piped;
  const Json answer = generate_into_pipe(f.dir + "/pipe", font, f.cache, piped);
  ASSERT_EQ(answer.value("result", ""), "ok") << answer.dump();
  const std::string piped_pdf = f.dir + "/piped.pdf";
  write_file(piped_pdf, piped);
  expect_whole_font_embedded(piped_pdf, font);
  EXPECT_TRUE(read_file(stored) == good) << "stored whole again";
  // Only the form made again went through the pipe: nothing of the one that failed before it.
  const std::string pdf = f.dir + "/form.pdf";
  ASSERT_EQ(generate(pdf, full_resume_doc(""), font, f.cache).value("result", ""), "ok");
  const std::string written = read_file(pdf);
  EXPECT_TRUE(piped == written) << piped.size() << " bytes through the pipe, " << written.size() << " in the file";
  EXPECT_EQ(run("qpdf --check '" + piped_pdf + "'").status, 0);
}

// Each use checks the stored stream again: a file changed in place since the first use is found
// out.
TEST(PdfFontStreamCache, AStreamUsedAgainIsCheckedAgain) {
  const FontCopy f = font_copy("cache-kept");
  const std::string good_stream = bytes_of(build_font_program(f.font, f.cache)->stream);
  const auto program = build_font_program(f.font, f.cache);
  ASSERT_TRUE(from_cache(*program));
  EXPECT_TRUE(bytes_of(program->stream) == good_stream) << "the first use";

  const std::string good_file = read_file(f.stored());
  const std::size_t stream_at = good_file.size() - good_stream.size();
  {
    std::fstream in_place(f.stored(), std::ios::in | std::ios::out | std::ios::binary);
    in_place.seekp(static_cast<std::streamoff>(stream_at + good_stream.size() / 3));
    in_place.put(static_cast<char>(good_file[stream_at + good_stream.size() / 3] ^ 1));
  }
  EXPECT_THROW(bytes_of(program->stream), StreamDamaged) << "changed in place after its check";
  write_file(f.stored(), good_file);
  EXPECT_TRUE(bytes_of(program->stream) == good_stream) << "the second use";
  EXPECT_TRUE(bytes_of(program->stream) == good_stream) << "and after";
}

TEST(PdfFontStreamCache, AnUnwritableCacheFolderOnlyCostsTime) {
  const FontCopy f = font_copy("cache-unwritable");
  write_file(f.dir + "/not-a-folder", "x");
  const std::string cache = f.dir + "/not-a-folder/velmora-2024";
  EXPECT_FALSE(from_cache(*build_font_program(f.font, cache)));
  EXPECT_FALSE(from_cache(*build_font_program(f.font, cache)));
  const std::string pdf = f.dir + "/form.pdf";
  EXPECT_EQ(generate(pdf, Json::object(), f.font, cache)["result"], "ok");
  EXPECT_EQ(read_file(f.dir + "/not-a-folder"), "x");
  EXPECT_EQ(run("qpdf --check '" + pdf + "'").status, 0);
}

// A FIFO that a process holds open and never reads, or a link to a file of the user's: the
// cache is a file of ours, never waited on or written through; the name gets a file of its own.
TEST(PdfFontStreamCache, WhatStandsAtTheCacheNameIsReplaced) {
  struct Case {
    const char* what;
    std::function<void(const FontCopy&)> place;
  };
  int reader = -1;
  const Case cases[] = {
      {"a FIFO nobody reads",
       [&](const FontCopy& f) {
         ASSERT_EQ(::mkfifo(f.stored().c_str(), 0600), 0);
         reader = ::open(f.stored().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(reader, 0);
       }},
      {"a link to the user's file",
       [](const FontCopy& f) {
         write_file(f.dir + "/mine.txt", "the user's");
         fs::create_symlink(f.dir + "/mine.txt", f.stored());
       }},
      {"a link to nothing yet", [](const FontCopy& f) { fs::create_symlink(f.dir + "/elsewhere", f.stored()); }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FontCopy f = font_copy("cache-name-" + std::to_string(round++));
    fs::create_directories(f.cache);
    c.place(f);
    const std::string pdf = f.dir + "/form.pdf";
    auto made = std::async(std::launch::async, [&] { return generate(pdf, full_resume_doc(""), f.font, f.cache); });
    if (made.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      ADD_FAILURE() << "the form waits on what stands at the cache's name";
      ::close(reader);  // lets the writer fail rather than hang the test
    }
    EXPECT_EQ(made.get().value("result", ""), "ok");
    expect_whole_font_embedded(pdf, f.font);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.stored())));
    EXPECT_TRUE(from_cache(*build_font_program(f.font, f.cache))) << "stored in its place";
    if (fs::exists(f.dir + "/mine.txt")) {
      EXPECT_EQ(read_file(f.dir + "/mine.txt"), "the user's");
    }
    EXPECT_FALSE(fs::exists(f.dir + "/elsewhere"));
    if (reader >= 0) ::close(std::exchange(reader, -1));
  }
}

// Another process flips a byte of the stored stream back and forth while a form is made from
// it: each form holds the font unchanged, whichever bytes its copy saw.
TEST(PdfFontStreamCache, ACacheChangedInPlaceDuringAFormNeverReachesIt) {
  const FontCopy f = font_copy("cache-tampered");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // A font path of its own each time, which no earlier load in this process knows: the form
    // takes its stream from the stored file.
    const std::string font = f.dir + "/font-" + std::to_string(round) + ".ttf";
    fs::copy_file(f.font, font);
    const std::string good_stream = bytes_of(build_font_program(font, f.cache)->stream);
    const std::string stored = font_cache_file(f.cache, font);
    const std::string good_file = read_file(stored);
    const std::size_t at = good_file.size() - good_stream.size() / (round + 2);
    std::atomic<bool> stop{false};
    std::thread tamper([&] {
      const char bytes[2] = {static_cast<char>(good_file[at] ^ 1), good_file[at]};
      while (!stop) {
        const int fd = ::open(stored.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue;
        for (int i = 0; i < 100; ++i) (void)!::pwrite(fd, &bytes[i % 2], 1, static_cast<off_t>(at));
        ::close(fd);
      }
    });
    const std::string pdf = f.dir + "/form.pdf";
    const Json answer = generate(pdf, full_resume_doc(""), font, f.cache);
    stop = true;
    tamper.join();
    EXPECT_EQ(answer.value("result", ""), "ok") << answer.dump();
    expect_whole_font_embedded(pdf, font);
  }
}

// The stored file cut short in place after a form took it up: the next form is made from the
// font, and the file stored whole again.
TEST(PdfFontStreamCache, ACacheCutShortInPlaceGivesAFormFromTheFont) {
  const FontCopy f = font_copy("cache-cut");
  const std::string good_stream = bytes_of(build_font_program(f.font, f.cache)->stream);
  const std::size_t stream_at = read_file(f.stored()).size() - good_stream.size();
  int round = 0;
  for (const std::size_t length : {stream_at + good_stream.size() / 2, stream_at, kStoredHeader, std::size_t{0}}) {
    SCOPED_TRACE(length);
    // A font path of its own each time, which no earlier load in this process knows.
    const std::string font = f.dir + "/font-" + std::to_string(round++) + ".ttf";
    fs::copy_file(f.font, font);
    build_font_program(font, f.cache);
    const std::string stored = font_cache_file(f.cache, font);
    const std::string good = read_file(stored);
    const std::string pdf = f.dir + "/form.pdf";
    ASSERT_EQ(generate(pdf, full_resume_doc(""), font, f.cache).value("result", ""), "ok");
    ASSERT_TRUE(from_cache(*load_font_program(font, f.cache))) << "the form took up the stored file";
    ASSERT_EQ(::truncate(stored.c_str(), static_cast<off_t>(length)), 0);
    const Json answer = generate(pdf, full_resume_doc(""), font, f.cache);
    EXPECT_EQ(answer.value("result", ""), "ok") << answer.dump();
    expect_whole_font_embedded(pdf, font);
    EXPECT_TRUE(read_file(stored) == good) << "stored whole again";
  }
}

// The installed font cut short and grown again, over and over, while forms are made from it with
// no cache: each answer is a PdfResult (never the end of the process), and a form that is made
// holds the whole font.
TEST(PdfFontProgram, AFontCutShortWhileReadGivesTheFailureAnswer) {
  const FontCopy f = font_copy("font-cut");
  const std::string original = read_file(f.font);
  const std::string reference = f.dir + "/reference.ttf";
  write_file(reference, original);
  const std::size_t half = original.size() / 2;
  std::atomic<bool> stop{false};
  std::thread cutter([&] {
    const int fd = ::open(f.font.c_str(), O_WRONLY | O_CLOEXEC);
    while (!stop && fd >= 0) {
      if (::ftruncate(fd, static_cast<off_t>(half)) != 0 ||
          ::pwrite(fd, original.data() + half, original.size() - half, static_cast<off_t>(half)) < 0)
        break;
    }
    ::close(fd);
  });
  int failures = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string pdf = f.dir + "/form.pdf";
    const Json answer = generate(pdf, full_resume_doc(""), f.font, "");
    if (answer.value("result", "") == "ok") {
      expect_whole_font_embedded(pdf, reference);
    } else {
      ++failures;
      EXPECT_FALSE(answer.value("message", "").empty()) << answer.dump();
    }
  }
  stop = true;
  cutter.join();
  EXPECT_GT(failures, 0) << "no form met the font cut short";
}

}  // namespace
}  // namespace quorvane::pdf

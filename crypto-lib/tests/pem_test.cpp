/*
 * Tests strict Base64 decoding and PEM framing in detail::parse_first_pem_block, and the file
 * readers sm2_read_public_key_pem and pem_file_body_hex. Inputs come from the pem() and base64()
 * fixture helpers, which do not use the parser. Error tests match substrings of CryptoError
 * messages. The PemFiles fixture gives each test a fresh TempDir and the public half of a newly
 * generated SM2 key pair.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pem.hpp"
#include "quorvane/crypto/sm2.hpp"
#include "sm2_fixtures.hpp"

namespace quorvane::crypto {
namespace {

using ::testing::HasSubstr;
using namespace testing;

// Returns the CryptoError message, or a marker when parsing succeeds, so a missing error shows in
// the failure text; other exception types propagate.
std::string error_of_parse(const std::string& text) {
  try {
    detail::parse_first_pem_block(as_bytes(text));
  } catch (const CryptoError& e) {
    return e.what();
  }
  return "(no error)";
}

Bytes body_of(const std::string& text) { return detail::parse_first_pem_block(as_bytes(text)).body; }

const Bytes abc{'a', 'b', 'c'};

TEST(Base64, StrictStandardAlphabetWithPadding) {
  EXPECT_EQ(detail::base64_decode(""), Bytes{});
  EXPECT_EQ(detail::base64_decode("QQ=="), (Bytes{'A'}));
  EXPECT_EQ(detail::base64_decode("QUI="), (Bytes{'A', 'B'}));
  EXPECT_EQ(detail::base64_decode("QUJD"), (Bytes{'A', 'B', 'C'}));
  EXPECT_EQ(detail::base64_decode("+/+/"), from_hex("fbffbf"));
  // The cases cover missing or partial padding, too much padding, data after padding, URL-safe
  // characters and a space inside a four-character group.
  for (const char* bad : {"QQ", "QQ=", "Q===", "QQ==QQ==", "QU-D", "QU_D", "QUJD=", "QU D"}) {
    EXPECT_THROW(detail::base64_decode(bad), CryptoError) << bad;
  }
}

TEST(PemFraming, FirstBlockAnyLabelSurroundingBytesIgnored) {
  EXPECT_EQ(body_of(pem("PUBLIC KEY", abc)), abc);
  EXPECT_EQ(body_of(pem("SM2 KEY", abc)), abc);
  EXPECT_EQ(body_of("leading junk\n" + pem("X", abc) + "trailing junk"), abc);
  // When two blocks are concatenated, only the first one's body is returned.
  EXPECT_EQ(body_of(pem("FIRST", abc) + pem("SECOND", Bytes{'z'})), abc);
  EXPECT_EQ(detail::parse_first_pem_block(as_bytes(pem("A LABEL", abc))).label, "A LABEL");
}

TEST(PemFraming, LineEndsAndWhiteSpaceInTheBody) {
  const Bytes body(100, 0x5a);
  EXPECT_EQ(body_of(pem("K", body, "\r\n")), body);
  EXPECT_EQ(body_of(pem("K", body, "\n")), body);
  const std::string b64 = base64(body);
  // Blank lines, leading spaces and tabs, and a split after 10 characters (not a multiple of 4)
  // are all accepted. Only the Base64 characters joined together matter.
  EXPECT_EQ(body_of("-----BEGIN K-----\n\n  \t" + b64.substr(0, 10) + " \n " + b64.substr(10) +
                    "\n\n-----END K-----"),
            body);
  // The markers may touch the Base64 text with no line ends at all.
  EXPECT_EQ(body_of("-----BEGIN K-----" + b64 + "-----END K-----"), body);
}

TEST(PemFraming, HeaderLinesEndAtTheFirstEmptyLine) {
  // The first empty line ends the header lines, with either LF or CRLF line ends; YWJj then
  // decodes to abc.
  EXPECT_EQ(body_of("-----BEGIN K-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: X,00\n\nYWJj\n-----END K-----\n"), abc);
  EXPECT_EQ(body_of("-----BEGIN K-----\r\nComment: x\r\n\r\nYWJj\r\n-----END K-----\r\n"), abc);
  EXPECT_THAT(error_of_parse("-----BEGIN K-----\nno colon here\n\nYWJj\n-----END K-----\n"),
              HasSubstr("header line without a colon"));
}

TEST(PemFraming, Rejections) {
  struct Case {
    std::string text;
    const char* part;
  };
  // A BEGIN line without its closing dashes does not count as a BEGIN line, while an END line
  // without them reports that the block is not closed.
  const Case cases[] = {
      {"", "no BEGIN line"},
      {"YWJj\n", "no BEGIN line"},
      {"-----BEGIN K-----\nYWJj\n", "no END line"},
      {"-----BEGIN K\nYWJj\n-----END K-----\n", "no BEGIN line"},
      {"-----BEGIN K-----\nYWJj\n-----END K\n", "not closed"},
      {"-----BEGIN -----\nYWJj\n-----END -----\n", "empty label"},
      {"-----BEGIN A-----\nYWJj\n-----END B-----\n", "labels differ"},
      {"-----BEGIN K-----\nYWJ\n-----END K-----\n", "not valid Base64"},
      {"-----BEGIN K-----\nYW*j\n-----END K-----\n", "not valid Base64"},
      {"-----BEGIN K\xff-----\nYWJj\n-----END K\xff-----\n", "label is not valid UTF-8"},
      {"-----BEGIN K-----\nName: \xff\n\nYWJj\n-----END K-----\n", "header is not valid UTF-8"},
      {"-----BEGIN K-----\nYWJj\xff\n-----END K-----\n", "body is not valid UTF-8"},
  };
  for (const Case& c : cases) EXPECT_THAT(error_of_parse(c.text), HasSubstr(c.part)) << c.text;
}

TEST(PemFraming, MalformedBeginLineBeforeARealBlockIsSkipped) {
  // The broken BEGIN line is passed over, and the real block after it is parsed.
  EXPECT_EQ(body_of("-----BEGIN broken\n" + pem("K", abc)), abc);
}

class PemFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the public hex is kept; the private scalar is dropped.
    auto [pub, priv] = sm2_generate_keypair_hex();
    public_hex_ = pub;
  }
  TempDir dir_;
  std::string public_hex_;
};

TEST_F(PemFiles, RawPointBodyReadsAsThePublicKeyWhateverTheLabel) {
  for (const char* label : {"PUBLIC KEY", "SM2 PUBLIC KEY", "ANYTHING"}) {
    const auto file = dir_.write("k.pem", pem(label, from_hex(public_hex_)));
    EXPECT_EQ(to_hex(sm2_read_public_key_pem(file).point), public_hex_);
    EXPECT_EQ(pem_file_body_hex(file), public_hex_);
  }
  // The compressed point serves too.
  const Bytes point = from_hex(public_hex_);
  // The compressed form is X after a prefix byte, 02 for even Y and 03 for odd Y. point[64] is the
  // last byte of Y in the 65-byte 04||X||Y form.
  Bytes compressed_point(point.begin(), point.begin() + 33);
  compressed_point[0] = (point[64] & 1) ? 0x03 : 0x02;
  const auto file = dir_.write("c.pem", pem("PUBLIC KEY", compressed_point, "\r\n"));
  EXPECT_EQ(to_hex(sm2_read_public_key_pem(file).point), public_hex_);
}

TEST_F(PemFiles, DerStructureIsNotAPointAndSaysSoOnStandardError) {
  const auto file = dir_.write("spki.pem", pem("PUBLIC KEY", spki_der(public_hex_)));
  ::testing::internal::CaptureStderr();
  std::string error;
  try {
    sm2_read_public_key_pem(file);
  } catch (const CryptoError& e) {
    error = e.what();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  // An SPKI body is rejected by its size, because it is not a raw point.
  EXPECT_THAT(error, HasSubstr("not 91 bytes"));
  // A content error is both thrown and printed on stderr as a fixed prefix plus the thrown message
  // and a newline.
  EXPECT_EQ(err, "Failed to read public key: " + error + "\n");
  // Whatever it holds, the body itself is still readable as hex.
  EXPECT_EQ(pem_file_body_hex(file), to_hex(spki_der(public_hex_)));
}

TEST_F(PemFiles, FileAndFramingErrorsAreNotReportedOnStandardError) {
  const auto missing = dir_.path() / "missing.pem";
  const auto no_block = dir_.write("plain.txt", "no key here");
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(sm2_read_public_key_pem(no_block), CryptoError);
  try {
    sm2_read_public_key_pem(missing);
    ADD_FAILURE() << "read a missing file";
  } catch (const CryptoError& e) {
    EXPECT_THAT(e.what(), HasSubstr("missing.pem"));
    EXPECT_THAT(e.what(), HasSubstr("No such file"));
  }
  // Unlike the content error above, a missing file and a file with no PEM block throw without
  // printing anything.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THROW(pem_file_body_hex(missing), CryptoError);
  // A directory throws instead of reading as an empty body.
  EXPECT_THROW(pem_file_body_hex(dir_.path()), CryptoError);  // a directory
}

TEST_F(PemFiles, TwoBlocksGiveTheFirstBody) {
  const auto file = dir_.write("two.pem", pem("A", Bytes{1, 2, 3}) + pem("B", Bytes{4, 5, 6}));
  EXPECT_EQ(pem_file_body_hex(file), "010203");
}

}  // namespace
}  // namespace quorvane::crypto

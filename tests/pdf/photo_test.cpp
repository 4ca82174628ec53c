/*
 * Tests the photo helpers on pictures built in the test itself. decode_image must tell JPEG from
 * PNG by the bytes alone and reject anything damaged. data_url_bytes must read only the Base64 in
 * a data URL's second ";" piece. photo_placeholder must decode to an ID-sized picture that is
 * fully transparent.
 */
#include "photo.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "test_support.hpp"

namespace quorvane::pdf {
namespace {

using testing::data_url;
using testing::make_jpeg;
using testing::make_png;

TEST(PdfPhotoPlaceholder, IsATransparentIdPhoto) {
  // The placeholder is a data URL, so it goes through both steps: unwrap the Base64, then decode
  // the picture bytes.
  const std::string bytes = data_url_bytes(photo_placeholder);
  const auto img = decode_image(bytes);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 295);
  EXPECT_EQ(img->height, 413);
  // The alpha plane has one byte per pixel, and find_first_not_of('\0') returning npos means every
  // pixel is fully transparent.
  ASSERT_EQ(img->alpha.size(), 295U * 413U);
  EXPECT_EQ(img->alpha.find_first_not_of('\0'), std::string::npos);
}

TEST(PdfDataUrl, OnlyTheSecondPieceIsRead) {
  EXPECT_EQ(data_url_bytes("data:image/png;base64,TWFu"), "Man");
  // The text after "data:" splits on ";", and the second piece is used; anything before a comma in
  // that piece is dropped, and pieces after it are ignored.
  EXPECT_EQ(data_url_bytes("data:;TWFu"), "Man");  // no comma: the whole piece
  EXPECT_EQ(data_url_bytes("data:image/jpeg;base64,TWFu;charset=x"), "Man");
  EXPECT_THROW(data_url_bytes("data:image/png,TWFu"), PhotoError);                   // no ";"
  EXPECT_THROW(data_url_bytes("image/png;base64,TWFu"), PhotoError);                 // not "data:"
  EXPECT_THROW(data_url_bytes("data:image/png;charset=utf-8;base64,TWFu"), PhotoError);  // second piece holds no Base64
  // A payload of three Base64 characters must throw, not decode to a partial group.
  EXPECT_THROW(data_url_bytes("data:image/png;base64,TWF"), PhotoError);
}

TEST(PdfImageDecoding, RecognisedFromTheBytes) {
  const auto jpeg = decode_image(make_jpeg(295, 413));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->encoding, DecodedImage::Encoding::Jpeg);
  EXPECT_EQ(jpeg->width, 295);
  EXPECT_EQ(jpeg->height, 413);
  EXPECT_EQ(jpeg->components, 3);
  EXPECT_TRUE(jpeg->alpha.empty());

  const auto png = decode_image(make_png(60, 40, false));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->encoding, DecodedImage::Encoding::Raw);
  EXPECT_EQ(png->data.size(), 60U * 40U * 3U);
  EXPECT_TRUE(png->alpha.empty());

  const auto rgba = decode_image(make_png(60, 40, true));
  ASSERT_TRUE(rgba);
  // An RGBA PNG is split into three bytes of colour per pixel plus a separate alpha plane;
  // make_png writes alpha 200 on every pixel.
  EXPECT_EQ(rgba->data.size(), 60U * 40U * 3U);
  ASSERT_EQ(rgba->alpha.size(), 60U * 40U);
  EXPECT_EQ(static_cast<unsigned char>(rgba->alpha[0]), 200);
}

TEST(PdfImageDecoding, DamagedOrUnknownBytesFail) {
  const std::string jpeg = make_jpeg(80, 80);
  const std::string png = make_png(80, 80, false);
  std::string png_bad_crc = png;
  // XOR with 0x55 changes the middle byte while leaving the length unchanged, so the chunk holding
  // it no longer matches its stored CRC.
  png_bad_crc[png_bad_crc.size() / 2] ^= 0x55;
  // The cases are empty input, a GIF header, both fixtures cut in half, the corrupted PNG, a JPEG
  // signature followed by junk, and a bare PNG signature; the streamed size tells them apart when
  // one fails.
  for (const std::string& bytes :
       {std::string(), std::string("GIF89a....."), jpeg.substr(0, jpeg.size() / 2), png.substr(0, png.size() / 2),
        png_bad_crc, std::string("\xFF\xD8\xFF\xE0garbage", 11), std::string("\x89PNG\r\n\x1a\n", 8)})
    EXPECT_FALSE(decode_image(bytes)) << bytes.size();
}

}  // namespace
}  // namespace quorvane::pdf

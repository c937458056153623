/*
 * Tests qor_Image through qor_Image64bitRGB: pixel packing, SetSize limits and failure behaviour,
 * reuse of freed pixel blocks, tagged information items, frames and cloning. Fill sets a size and
 * writes a pattern whose channels reveal each pixel's row and column, so later checks compare
 * exact values. The pixel limit is a static setting shared by all images, so the test that changes
 * it puts the old value back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/qor_image.h"
#include "test_support.h"

using namespace ns_qorlib;

namespace {

// ASSERT in a void helper only leaves the helper; red is base plus row, green the column, blue 7
// and the fourth channel 0.
void Fill(qor_Image& image, uint32_t rows, uint32_t columns, uint16_t base) {
  ASSERT_TRUE(image.SetSize(rows, columns));
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      image.SetPixel(r, c, qor_MakePixel(static_cast<uint16_t>(base + r), static_cast<uint16_t>(c), 7, 0));
    }
  }
}

TEST(ImageTest, WhitePixelHasTheDocumentedBytes) {
  uint64_t white = qor_MakePixel8(255, 255, 255);
  unsigned char bytes[8];
  std::memcpy(bytes, &white, 8);
  const unsigned char expected[8] = {0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
  // The 8-bit maker puts 255 in the high byte of a 16-bit channel, so red reads 0xFF00, while the
  // fourth channel stays 0.
  EXPECT_EQ(qor_PixelRed(white), 0xFF00);
  EXPECT_EQ(qor_PixelFourth(white), 0);
  uint64_t p = qor_MakePixel(1, 2, 3, 4);
  EXPECT_EQ(qor_PixelRed(p), 1);
  EXPECT_EQ(qor_PixelGreen(p), 2);
  EXPECT_EQ(qor_PixelBlue(p), 3);
  EXPECT_EQ(qor_PixelFourth(p), 4);
}

TEST(ImageTest, FreshImageIsEmptyWithEmptyInformation) {
  qor_Image64bitRGB image;
  EXPECT_EQ(image.BytesPerPixel(), 8);
  EXPECT_EQ(image.Height(), 0u);
  uint32_t size = 99;
  // An absent tag yields an empty text and overwrites the size with 0.
  EXPECT_STREQ(static_cast<const char*>(image.GetInfo(qor_InfoWrittenPath, &size)), "");
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(image.FindInfo(qor_InfoWrittenPath), -1);
}

// SetSize: a zero product frees the pixels; the pixel limit and memory refuse without change.
struct SizeCase {
  uint32_t rows;
  uint32_t columns;
  bool accepted;
  uint32_t height;  // after the call, starting from 3 x 4
  uint32_t width;
};

class ImageSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ImageSizeTest, SetSizeAcceptsOrLeavesTheImageAlone) {
  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(3, 4));
  image.SetPixel(2, 3, 42);
  const SizeCase& c = GetParam();
  // Rejected sizes must leave the dimensions and pixel (2, 3) untouched; an accepted zero product
  // must also drop the pixel block.
  EXPECT_EQ(image.SetSize(c.rows, c.columns), c.accepted);
  EXPECT_EQ(image.Height(), c.height);
  EXPECT_EQ(image.Width(), c.width);
  if (!c.accepted) {
    EXPECT_EQ(image.GetPixel(2, 3), 42u);
  }
  if (c.height == 0) {
    EXPECT_EQ(image.Pixels(), nullptr);
  }
}

// 16384 x 16384 is exactly 2^28 pixels, so 16385 columns cross the limit; 2^31 x 2 is 2^32, which
// a 32-bit product would wrap to 0, the free-the-pixels case, yet that case expects rejection with
// 3 x 4 kept.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageSizeTest,
    testing::Values(SizeCase{0, 5, true, 0, 0}, SizeCase{5, 0, true, 0, 0},
                    SizeCase{10, 20, true, 10, 20},
                    SizeCase{16384, 16385, false, 3, 4},  // just above 256 megapixels
                    SizeCase{0xFFFFFFFFu, 0xFFFFFFFFu, false, 3, 4},  // product overflows 32 bits
                    SizeCase{1u << 31, 2, false, 3, 4}));

TEST(ImageTest, PixelLimitIsASetting) {
  qor_Image64bitRGB image;
  uint64_t saved = qor_Image::PixelLimit();
  qor_Image::SetPixelLimit(100);
  EXPECT_TRUE(image.SetSize(10, 10));
  EXPECT_FALSE(image.SetSize(10, 11));
  // Restores the process-wide limit so later tests see the old value.
  qor_Image::SetPixelLimit(saved);
}

TEST(ImageTest, AllocationFailureLeavesTheImageUnchanged) {
  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(2, 2));
  AllocationLimitScope limit(1024);
  // 100 x 100 pixels at 8 bytes need 80000 bytes; that allocation fails under the limit scope, so
  // the 2 x 2 image stays.
  EXPECT_FALSE(image.SetSize(100, 100));
  EXPECT_EQ(image.Width(), 2u);
}

// Pictures of a batch share a size: their pixel blocks come back instead of fresh pages. A
// picture and its two working copies freed at the end of one file are the blocks of the next.
TEST(ImageTest, PixelBlocksOfOneSizeAreUsedAgain) {
  // A full-size picture (24 MB at 8 bytes a pixel), and one shrunk on load (6.75 MB) with its
  // 800-wide result.
  struct Size {
    uint32_t rows, columns;
  };
  // Each size runs twice: three images are sized and destroyed, then three more of the same size
  // must receive the same set of block addresses, in any order.
  for (const auto& [rows, columns] : {Size{1000, 3000}, Size{750, 1125}, Size{533, 800}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    std::set<const void*> first;
    {
      qor_Image64bitRGB loaded, work1, work2;
      for (qor_Image* image : {&loaded, &work1, &work2}) {
        ASSERT_TRUE(image->SetSize(rows, columns));
        first.insert(image->Pixels());
      }
    }
    std::set<const void*> second;
    qor_Image64bitRGB loaded, work1, work2;
    for (qor_Image* image : {&loaded, &work1, &work2}) {
      ASSERT_TRUE(image->SetSize(rows, columns));
      second.insert(image->Pixels());
    }
    EXPECT_EQ(second, first);
  }
  constexpr uint32_t kRows = 1000, kColumns = 3000;
  qor_Image64bitRGB work1;
  ASSERT_TRUE(work1.SetSize(kRows, kColumns));
  // The same bytes in another shape (a quarter turn) keep the block; another size does not.
  const void* block = work1.Pixels();
  // 3000 rows by 1000 columns hold the same 24000000 bytes, so the block is kept and the width
  // becomes 1000.
  ASSERT_TRUE(work1.SetSize(kColumns, kRows));
  EXPECT_EQ(work1.Pixels(), block);
  EXPECT_EQ(work1.Width(), kRows);
  ASSERT_TRUE(work1.SetSize(kRows, kColumns / 2));
  EXPECT_EQ(work1.Height(), kRows);
  EXPECT_EQ(work1.Width(), kColumns / 2);
}

TEST(ImageTest, SetInfoTextReplacesTheFirstItemWithTheTag) {
  qor_Image64bitRGB image;
  image.SetInfo(qor_InfoWrittenPath, "one", 4, -1);
  image.SetInfo(qor_InfoWrittenPath, "two", 4, -1);
  ASSERT_EQ(image.InfoCount(), 2u);
  // Only the first item with the tag is replaced and its index 0 returned; the second item keeps
  // its text.
  EXPECT_EQ(image.SetInfoText(qor_InfoWrittenPath, "/out/new.bmp"), 0);
  EXPECT_EQ(image.InfoCount(), 2u);
  uint32_t size = 0;
  EXPECT_STREQ(static_cast<const char*>(image.GetInfo(qor_InfoWrittenPath, &size)), "/out/new.bmp");
  EXPECT_EQ(size, 13u);  // the NUL is part of a text
  EXPECT_STREQ(reinterpret_cast<const char*>(image.InfoAt(1)->data), "two");
  EXPECT_EQ(image.SetInfoText(qor_InfoMimeType, "image/bmp"), 2);  // a new tag appends
  int32_t orientation = 6;
  // With an index, SetInfo replaces that item whatever its tag and returns the index; 17 lies
  // beyond the three items and gives -1.
  EXPECT_EQ(image.SetInfo(qor_InfoOrientation, &orientation, 4, 0), 0);  // addresses item 0
  EXPECT_EQ(image.InfoAt(0)->type, qor_InfoOrientation);
  EXPECT_EQ(image.SetInfo(qor_InfoOrientation, &orientation, 4, 17), -1);
}

TEST(ImageTest, CopyInfoFromAppendsEveryTime) {
  qor_Image64bitRGB source, target;
  source.SetInfoText(qor_InfoMimeType, "image/gif");
  source.SetInfoText(qor_InfoWrittenPath, "/a.gif");
  target.CopyInfoFrom(source);
  target.CopyInfoFrom(source);
  EXPECT_EQ(target.InfoCount(), 4u);
  // Copying from itself appends only the four items present at the start, giving eight rather than
  // looping.
  target.CopyInfoFrom(target);
  EXPECT_EQ(target.InfoCount(), 8u);
}

TEST(ImageTest, CloneCopiesEverythingAndIsIndependent) {
  auto source = std::make_unique<qor_Image64bitRGB>();
  Fill(*source, 3, 5, 100);
  source->SetKeyPixelValue(qor_MakePixel8(1, 2, 3));
  source->AddFrame();
  source->AddFrame();
  Fill(*source->Frame(1), 2, 2, 500);
  for (uint8_t tag : {qor_InfoMimeType, qor_InfoWrittenPath, qor_InfoOrientation}) {
    source->SetInfo(tag, "abcd", 4, -1);
  }
  ASSERT_EQ(source->FrameCount(), 2u);
  EXPECT_EQ(source->Frame(1)->FrameCount(), 0u);  // frames never nest

  // Clone copies pixels, key pixel, info items and frames into new objects, so destroying the copy
  // must not touch the source's frames or pixels.
  std::unique_ptr<qor_Image64bitRGB> copy(source->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->FrameCount(), 2u);
  EXPECT_EQ(copy->InfoCount(), 3u);
  EXPECT_EQ(copy->GetPixel(2, 4), source->GetPixel(2, 4));
  EXPECT_EQ(copy->KeyPixelValue(), qor_MakePixel8(1, 2, 3));
  EXPECT_EQ(copy->Frame(1)->Width(), 2u);
  EXPECT_EQ(copy->Frame(1)->GetPixel(1, 1), source->Frame(1)->GetPixel(1, 1));
  EXPECT_NE(copy->Frame(0), source->Frame(0));

  copy.reset();  // destroying the copy leaves the source intact
  EXPECT_EQ(source->FrameCount(), 2u);
  // Fill with base 100 wrote red 101 and green 1 at (1, 1).
  EXPECT_EQ(source->GetPixel(1, 1), qor_MakePixel(101, 1, 7, 0));
  EXPECT_EQ(source->Frame(0)->GetPixel(0, 0), qor_MakePixel(100, 0, 7, 0));
}

TEST(ImageTest, RemovedFrameBelongsToTheCaller) {
  qor_Image64bitRGB image;
  Fill(image, 1, 1, 0);
  image.AddFrame();
  // RemoveFrame hands the frame out and the unique_ptr deletes it; removing from an empty frame
  // list gives nullptr.
  std::unique_ptr<qor_Image> frame(image.RemoveFrame(0));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(image.FrameCount(), 0u);
  EXPECT_EQ(image.RemoveFrame(0), nullptr);
}

TEST(ImageTest, CloneFailsWholeWhenMemoryRunsOut) {
  qor_Image64bitRGB image;
  Fill(image, 64, 64, 0);
  AllocationLimitScope limit(4096);
  // 64 x 64 pixels at 8 bytes are 32768 bytes; under the limit scope Clone returns nullptr rather
  // than a partial copy, and AddFrame adds nothing.
  EXPECT_EQ(image.Clone(), nullptr);
  image.AddFrame();
  EXPECT_EQ(image.FrameCount(), 0u);
}

}  // namespace

// Each processing function with every key of its section written out at the declared default
// makes the same picture as with a section that names none: the declarations and the functions
// agree on each default, and every written default reads back as itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/inifile.h"
#include "plugins/options/brightness_options.h"
#include "plugins/options/crop_options.h"
#include "plugins/options/frame_options.h"
#include "plugins/options/grayscale_options.h"
#include "plugins/options/overimpose_options.h"
#include "plugins/options/resize_options.h"
#include "plugins/options/rotate_options.h"
#include "process_test_support.h"

namespace fx_test {
namespace {

// The keys a declaration writes, without the section line.
template <typename Options>
std::string Keys(const Options& options) {
  pxb::IniDocument file;
  options.Write(&file);
  const std::string text = file.Text();
  return text.substr(text.find('\n') + 1);
}

pxb::options::OverimposeOptions TextWatermark() {
  pxb::options::OverimposeOptions text;
  text.watermarkText = "Px";
  return text;
}

struct DefaultsCase {
  const char* name;
  const char* function;    // the display name, also the option section
  std::string declared;    // every key at its default
  const char* fewest;      // the keys a picture needs at all
  uint32_t rows, columns;  // a resize destination, or 0
};

void PrintTo(const DefaultsCase& c, std::ostream* out) { *out << c.name; }

const DefaultsCase kDefaultsCases[] = {
    {"Shrink", "Process - Resize", Keys(pxb::options::ResizeOptions{}), "", 3, 4},
    {"Enlarge", "Process - Resize", Keys(pxb::options::ResizeOptions{}), "", 13, 17},
    {"Rotate", "Process - Rotate", Keys(pxb::options::RotateOptions{}), "", 0, 0},
    {"Grayscale", "Process - Grayscale", Keys(pxb::options::GrayscaleOptions{}), "", 0, 0},
    // The neutral factor must come back exactly 1 from its written text.
    {"Brightness", "Process - Brightness", Keys(pxb::options::BrightnessOptions{}), "", 0, 0},
    {"Frame", "Process - Frame", Keys(pxb::options::FrameOptions{}), "", 0, 0},
    {"Crop", "Process - Crop", Keys(pxb::options::CropOptions{}), "", 0, 0},
    // Area Bottom and Right and Font Size are left to the picture and the font height.
    {"Overimpose", "Process - Overimpose", Keys(TextWatermark()), "Watermark Text=Px\r\n", 0, 0},
};

class OptionDefaultsTest : public testing::TestWithParam<DefaultsCase> {};

TEST_P(OptionDefaultsTest, WrittenDefaultsMakeThePictureOfAnEmptySection) {
  const DefaultsCase& c = GetParam();
  qor_Image64bitRGB source;
  Fill(source, 9, 11, [](uint32_t r, uint32_t col) {
    return qor_MakePixel(static_cast<uint16_t>(r * 7000), static_cast<uint16_t>(col * 5000),
                         static_cast<uint16_t>((r + col) * 3000), 0);
  });
  qor_Image64bitRGB fromFewest, fromDeclared;
  if (c.rows != 0) {
    ASSERT_TRUE(fromFewest.SetSize(c.rows, c.columns));
    ASSERT_TRUE(fromDeclared.SetSize(c.rows, c.columns));
  }
  ASSERT_EQ(Process(c.function, fromFewest, source, OptionFile(c.function, c.fewest)), 0);
  ASSERT_EQ(Process(c.function, fromDeclared, source, OptionFile(c.function, c.declared)), 0)
      << c.declared;
  EXPECT_GT(fromDeclared.Height(), 0u);
  EXPECT_TRUE(SamePixels(fromDeclared, fromFewest)) << c.declared;
}

INSTANTIATE_TEST_SUITE_P(Functions, OptionDefaultsTest, testing::ValuesIn(kDefaultsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fx_test

// The option text the format wizard writes for each operation, byte for byte: the option files
// the run hands to the plugins must not change when the wizard's code does.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <ostream>
#include <string>

#include "tests/wizard/wizard_support.h"

namespace {

using pxbtest::Click;
using pxbtest::Type;
using Wizard = TfrmBasicOptions;

struct OptionTextCase {
  const char* name;
  const char* storedJpeg;  // option lines of a JPEG save in the edited format; nullptr: new format
  int outputFormat;
  int outputMode;     // -1 leaves the list as it is
  const char* width;  // nullptr leaves the size page as it is
  bool percentage;
  bool automaticRotation;
  int32_t operation;
  const char* text;
};

// Names the case in test output.
void PrintTo(const OptionTextCase& c, std::ostream* os) { *os << c.name; }

const OptionTextCase kOptionTextCases[] = {
    // The host's size first, then the function's algorithms.
    {"Resize", nullptr, Wizard::kPng, -1, "800", false, false, kOperationResize,
     "[Prepare - Process - Resize]\r\nWidth=800\r\nHeight=0\r\nPercentage=0\r\n"
     "[Process - Resize]\r\nEnlarge Algorithm=1\r\nShrink Algorithm=2\r\n"},
    {"ResizeByPercentage", nullptr, Wizard::kPng, -1, "50", true, false, kOperationResize,
     "[Prepare - Process - Resize]\r\nWidth=50\r\nHeight=0\r\nPercentage=1\r\n"
     "[Process - Resize]\r\nEnlarge Algorithm=1\r\nShrink Algorithm=2\r\n"},
    {"AutomaticRotation", nullptr, Wizard::kPng, -1, nullptr, false, true, kOperationRotate,
     "[Process - Rotate]\r\nDirection=-1\r\n"},
    {"GifAnimation", nullptr, Wizard::kGif, 1, nullptr, false, false, kOperationSaveGif,
     "[Save - GIF]\r\nOutputMode=1\r\n"},
    {"JpegNewFormatTakesTheBaseQuality", nullptr, Wizard::kJpegHigh, -1, nullptr, false, false,
     kOperationSaveJpeg, "[Save - JPEG]\r\nQuality=95\r\n"},
    // Stored lines are kept as they are, in their order.
    {"JpegSuitingQualityStaysInPlace", "Quality=97\r\nSmooth Factor=10\r\n", Wizard::kJpegHigh, -1,
     nullptr, false, false, kOperationSaveJpeg,
     "[Save - JPEG]\r\nQuality=97\r\nSmooth Factor=10\r\n"},
    // A quality that does not suit the item gives way to the item's, after the other lines.
    {"JpegOtherQualityGoesToTheEnd", "Quality=60\r\nSmooth Factor=10\r\nDCT=fast\r\n",
     Wizard::kJpegHigh, -1, nullptr, false, false, kOperationSaveJpeg,
     "[Save - JPEG]\r\nSmooth Factor=10\r\nDCT=fast\r\nQuality=95\r\n"},
    // Text that is no number counts as the item's own quality.
    {"JpegQualityThatIsNoNumberStays", "Progressive=1\r\nQuality=best\r\n", Wizard::kJpegLow, -1,
     nullptr, false, false, kOperationSaveJpeg,
     "[Save - JPEG]\r\nProgressive=1\r\nQuality=best\r\n"},
};

class WizardOptionText : public pxbtest::WizardTest,
                         public testing::WithParamInterface<OptionTextCase> {};

TEST_P(WizardOptionText, IsWrittenByteForByte) {
  const OptionTextCase& c = GetParam();
  std::unique_ptr<Wizard> wizard;
  if (c.storedJpeg != nullptr) {
    PXBOutputFormat format;
    format.SetOutputDirectory(OutputDirectory().toUtf8().constData());
    PXBOperation save(kOperationSaveJpeg, "Save - Save JPEG", "");
    save.AddSection("Save - JPEG");
    const std::string lines = c.storedJpeg;
    for (size_t at = 0, end; (end = lines.find("\r\n", at)) != std::string::npos; at = end + 2) {
      save.AddLine(lines.substr(at, end - at).c_str());
    }
    format.AddOrReplaceOperation(save);
    ASSERT_EQ(format.Save(Definition().toUtf8().constData()), PXBOutputFormat::kSaved);
    wizard = EditWizard(Definition());
    wizard->cmbOutputFormat->setCurrentIndex(c.outputFormat);
  } else {
    wizard = NewWizard();
    Fill(*wizard, c.outputFormat);
  }
  if (c.outputMode >= 0) wizard->cmbOutputMode->setCurrentIndex(c.outputMode);
  if (c.width != nullptr) {
    wizard->ShowPage(Wizard::kSizePage);
    Type(wizard->edtWidth, c.width);
    if (c.percentage) Click(wizard->ckPercentage);
  }
  if (c.automaticRotation) {
    wizard->ShowPage(Wizard::kRotatePage);
    wizard->ckAutoRotate->setChecked(true);
  }
  Accept(*wizard);

  const auto saved = Saved(Definition());
  const PXBOperation* operation = saved->FindOperation(c.operation);
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(operation->OptionTextBlock(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Operations, WizardOptionText, testing::ValuesIn(kOptionTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

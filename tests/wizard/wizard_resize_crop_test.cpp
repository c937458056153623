// The size page's long side, Shrink Only and aspect-ratio crop through the wizard's widgets: the
// operations and keys Accept writes, the review lines, and what the page shows when the format
// is opened again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/options/crop_options.h"
#include "plugins/options/resize_options.h"
#include "tests/wizard/wizard_support.h"

namespace {

using pxb::options::CropOptions;
using pxb::options::ResizePrepareOptions;
using pxbtest::Click;
using pxbtest::OperationNames;
using pxbtest::OptionsOf;
using pxbtest::Type;
using Wizard = TfrmBasicOptions;

struct ChoiceCase {
  const char* name;
  const char* width;
  const char* longSide;
  bool shrinkOnly;
  int crop;  // cmbCrop item
  std::vector<std::string> operations;
  QStringList reviewLines;        // after the size line
  int aspectWidth, aspectHeight;  // of the crop written, 0 for none
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

const ChoiceCase kChoiceCases[] = {
    {"LongSideAlone",
     "0",
     "1024",
     false,
     0,
     {"Process - Resize", "Save - Save PNG"},
     {"The longer side becomes 1024 pixels."},
     0,
     0},
    {"ShrinkOnlyWithWidth",
     "800",
     "0",
     true,
     0,
     {"Process - Resize", "Save - Save PNG"},
     {"Pictures already within the size are not enlarged."},
     0,
     0},
    // Without a size Shrink Only has no resize to act on: nothing is written for it.
    {"ShrinkOnlyWithoutSize", "0", "0", true, 0, {"Save - Save PNG"}, {}, 0, 0},
    {"SquareCropWithoutResize",
     "0",
     "0",
     false,
     1,
     {"Process - Crop", "Save - Save PNG"},
     {"Cropped to the aspect ratio Square (1:1)."},
     1,
     1},
    // The crop runs first, then the resize, then the save.
    {"WideCropLongSideShrinkOnly",
     "0",
     "1920",
     true,
     4,
     {"Process - Crop", "Process - Resize", "Save - Save PNG"},
     {"The longer side becomes 1920 pixels.", "Pictures already within the size are not enlarged.",
      "Cropped to the aspect ratio 16:9."},
     16,
     9},
};

class WizardResizeChoices : public pxbtest::WizardTest,
                            public testing::WithParamInterface<ChoiceCase> {};

TEST_P(WizardResizeChoices, AreWrittenReviewedAndShownAgain) {
  const ChoiceCase& c = GetParam();
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kPng);
  wizard->ShowPage(Wizard::kSizePage);
  Type(wizard->edtWidth, c.width);
  Type(wizard->udLongSide->findChild<QLineEdit*>(), c.longSide);
  if (c.shrinkOnly) Click(wizard->ckShrinkOnly);
  wizard->cmbCrop->setCurrentIndex(c.crop);
  const bool resizes = c.operations.size() == 3 || c.operations[0] == "Process - Resize";
  EXPECT_EQ(!wizard->sbResizeOptions->isHidden(), resizes);

  wizard->ShowPage(Wizard::kReviewPage);
  const QStringList lines = wizard->memoSummary->toPlainText().split('\n');
  ASSERT_GT(lines.size(), 4 + c.reviewLines.size());
  EXPECT_EQ(lines.mid(4, c.reviewLines.size()), c.reviewLines);
  EXPECT_EQ(lines[4 + c.reviewLines.size()], "");
  Accept(*wizard);
  // The format list's description names the long side when no width or height is given.
  EXPECT_EQ(wizard->ShortDescription(),
            std::string(c.longSide) != "0" && std::string(c.width) == "0"
                ? QString("Size: long side ") + c.longSide
                : QString("Size: ") + c.width + "x0");

  auto format = Saved(Definition());
  EXPECT_EQ(OperationNames(*format), c.operations);
  if (resizes) {
    ResizePrepareOptions prepare;
    EXPECT_EQ(prepare.Read(OptionsOf(*format, kOperationResize)), "");
    EXPECT_EQ(prepare.longSide, std::stoi(c.longSide));
    EXPECT_EQ(prepare.shrinkOnly, c.shrinkOnly);
  }
  if (c.aspectWidth != 0) {
    CropOptions crop;
    EXPECT_EQ(crop.Read(OptionsOf(*format, kOperationCrop)), "");
    EXPECT_EQ(crop.mode, CropOptions::kAspect);
    EXPECT_EQ(crop.aspectWidth, c.aspectWidth);
    EXPECT_EQ(crop.aspectHeight, c.aspectHeight);
  }

  auto reopened = EditWizard(Definition());
  EXPECT_EQ(reopened->udLongSide->value(), std::stoi(c.longSide));
  EXPECT_EQ(reopened->ckShrinkOnly->isChecked(), c.shrinkOnly && resizes);
  EXPECT_EQ(reopened->cmbCrop->currentIndex(), c.crop);
  EXPECT_EQ(reopened->cmbCrop->count(), 5);
}

INSTANTIATE_TEST_SUITE_P(Choices, WizardResizeChoices, testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

using WizardShrinkOnLoad = pxbtest::WizardTest;

// On by default and then not written, so formats from before stay as they were; switched off it
// is written into the resize step's options and shown again when the format is opened.
TEST_F(WizardShrinkOnLoad, IsWrittenOnlyWhenSwitchedOffAndShownAgain) {
  using pxb::options::ResizeOptions;
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "switched on again" : "switched off");
    auto wizard = on ? EditWizard(Definition()) : NewWizard();
    if (!on) Fill(*wizard, Wizard::kPng);
    wizard->ShowPage(Wizard::kSizePage);
    EXPECT_EQ(wizard->ckShrinkOnLoad->isChecked(), !on);
    Type(wizard->edtWidth, "800");
    Click(wizard->ckShrinkOnLoad);
    Accept(*wizard);

    const pxb::IniDocument options = OptionsOf(*Saved(Definition()), kOperationResize);
    ResizeOptions resize;
    EXPECT_EQ(resize.Read(options), "");
    EXPECT_EQ(resize.shrinkOnLoad, on);
    EXPECT_EQ(options.KeyExists(ResizeOptions::kSection, ResizeOptions::kShrinkOnLoad.name), !on);
    EXPECT_EQ(EditWizard(Definition())->ckShrinkOnLoad->isChecked(), on);
  }
}

using WizardCrop = pxbtest::WizardTest;

// A crop the list does not offer (a rectangle, as pixbrook-batch writes it) is shown as the
// format's own and carried through an edit unchanged; "Do not crop" removes it.
TEST_F(WizardCrop, AnotherCropIsKeptUntilTheUserChoosesOne) {
  {
    PXBOutputFormat format;
    format.SetOutputDirectory(OutputDirectory().toUtf8().constData());
    PXBOperation crop(kOperationCrop, "Process - Crop", "");
    pxb::IniDocument keys;
    CropOptions{.width = 100, .height = 50, .left = 10, .top = 20}.Write(&keys);
    std::istringstream text(keys.Text());
    for (std::string line; std::getline(text, line);) crop.AddLine(line.c_str());
    format.AddOrReplaceOperation(crop);
    format.AddOrReplaceOperation(PXBOperation(kOperationSavePng, "Save - Save PNG", ""));
    ASSERT_EQ(format.Save(Definition().toUtf8().constData()), 0);
  }
  auto wizard = EditWizard(Definition());
  EXPECT_EQ(wizard->cmbCrop->count(), 6);
  EXPECT_EQ(wizard->cmbCrop->currentText(), "The format's own crop (kept)");
  Accept(*wizard);
  CropOptions kept;
  EXPECT_EQ(kept.Read(OptionsOf(*Saved(Definition()), kOperationCrop)), "");
  EXPECT_EQ(kept, (CropOptions{.width = 100, .height = 50, .left = 10, .top = 20}));

  auto again = EditWizard(Definition());
  again->cmbCrop->setCurrentIndex(0);
  Accept(*again);
  EXPECT_EQ(OperationNames(*Saved(Definition())), std::vector<std::string>{"Save - Save PNG"});
}

}  // namespace

// The format wizard through its widgets: what it writes on Accept, what it shows when it reopens
// a format, the review lines, the output-directory question and the upload-site rules.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <ostream>

#include "tests/wizard/wizard_support.h"

namespace {

using pxbtest::CheckSite;
using pxbtest::Click;
using pxbtest::MessageBoxAnswerer;
using pxbtest::OperationNames;
using pxbtest::OptionsOf;
using pxbtest::Type;
using Wizard = TfrmBasicOptions;

// --- Size ------------------------------------------------------------------------------------

struct SizeCase {
  const char* name;
  const char* width;
  const char* height;
  // When true the test clicks the percentage box after typing, so both numbers are taken as
  // percents.
  bool percentage;
  bool resizes;  // a resize operation is written, and its Advanced button shows
  // The expected fourth line of the review text, at index 3, after the heading, a blank line and
  // the format line.
  const char* reviewLine;
};

// Names the case in test output.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// NoSize shows that 0 in both fields means an automatic size and no resize step, while one
// non-zero side is enough for a resize to be written.
const SizeCase kSizeCases[] = {
    {"NoSize", "0", "0", false, false, "New image size: automatic width, automatic height."},
    {"WidthOnly", "800", "0", false, true, "New image size: width 800, automatic height."},
    {"HeightOnly", "0", "600", false, true, "New image size: automatic width, height 600."},
    {"Percentages", "50", "25", true, true, "New image size: width 50%, height 25%."},
};

class WizardSize : public pxbtest::WizardTest, public testing::WithParamInterface<SizeCase> {};

// Takes one size case through the size page, the review, Accept and a reopen. It checks whether
// the Advanced button shows, the review's size line, the keys under both resize sections, and the
// field texts shown again. Width and height are compared as the typed strings, so "0" must be
// written as "0".
TEST_P(WizardSize, WritesTheResizeOperationOnlyForASize) {
  const SizeCase& c = GetParam();
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kPng);
  wizard->ShowPage(Wizard::kSizePage);
  Type(wizard->edtWidth, c.width);
  Type(wizard->edtHeight, c.height);
  if (c.percentage) Click(wizard->ckPercentage);
  EXPECT_EQ(!wizard->sbResizeOptions->isHidden(), c.resizes);

  wizard->ShowPage(Wizard::kReviewPage);
  const QStringList lines = wizard->memoSummary->toPlainText().split('\n');
  ASSERT_GT(lines.size(), 3);
  EXPECT_EQ(lines[3], c.reviewLine);
  Accept(*wizard);

  auto format = Saved(Definition());
  EXPECT_EQ(format->FindOperation(kOperationResize) != nullptr, c.resizes);
  if (c.resizes) {
    pxb::IniDocument options = OptionsOf(*format, kOperationResize);
    EXPECT_EQ(options.ReadString("Prepare - Process - Resize", "Width", "?"), c.width);
    EXPECT_EQ(options.ReadString("Prepare - Process - Resize", "Height", "?"), c.height);
    EXPECT_EQ(options.ReadInteger("Prepare - Process - Resize", "Percentage", -1), c.percentage);
    // These enlarge and shrink algorithm values are expected in every case that resizes, whatever
    // size was typed.
    EXPECT_EQ(options.ReadInteger("Process - Resize", "Enlarge Algorithm", -1), 1);
    EXPECT_EQ(options.ReadInteger("Process - Resize", "Shrink Algorithm", -1), 2);
  }
  // A second wizard loads the written file, so these checks pass only when the values went through
  // the definition file.
  auto reopened = EditWizard(Definition());
  EXPECT_EQ(reopened->edtWidth->text(), c.width);
  EXPECT_EQ(reopened->edtHeight->text(), c.height);
  EXPECT_EQ(reopened->ckPercentage->isChecked(), c.percentage);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WizardSize, testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Review ----------------------------------------------------------------------------------

using WizardReview = pxbtest::WizardTest;

// Compares the whole summary text. Blank lines separate the format block, the directory and log
// block, and each checked site. A site with a user name shows it after "as", and the typed
// password appears nowhere in the expected text.
TEST_F(WizardReview, SummaryNamesFormatSizeDirectoryLogAndUploads) {
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kPng);
  Type(wizard->edtWidth, "800");
  CheckSite(*wizard, pxbtest::kPicasaRow, true);
  Type(wizard->edtUser, "ann@example.com");
  Type(wizard->edtPass, "secret");
  CheckSite(*wizard, pxbtest::kFacebookRow, true);
  wizard->ShowPage(Wizard::kReviewPage);
  const QStringList expected = {
      "Summary of the output format:",
      "",
      "Output file format: PNG.",
      "New image size: width 800, automatic height.",
      "",
      "Output directory: " + OutputDirectory() + ".",
      "Processing results are written to processing.log in the output directory.",
      "",
      "Upload to Google Picasa Web Albums as ann@example.com",
      "",
      "Upload to Facebook (you log in at upload time).",
  };
  EXPECT_EQ(wizard->memoSummary->toPlainText(), expected.join('\n'));
}

// With the log box unchecked, the log line becomes "No log file is written.", and a checked site
// with no user name says the account is asked for at upload time.
TEST_F(WizardReview, SummaryWithoutLogAndWithAnAnonymousPicasaUpload) {
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kJpegLow);
  Type(wizard->edtWidth, "50");
  Type(wizard->edtHeight, "25");
  Click(wizard->ckPercentage);
  Click(wizard->ckErrorLog);
  CheckSite(*wizard, pxbtest::kPicasaRow, true);
  wizard->ShowPage(Wizard::kReviewPage);
  const QStringList expected = {
      "Summary of the output format:",
      "",
      "Output file format: JPEG - Low Quality.",
      "New image size: width 50%, height 25%.",
      "",
      "Output directory: " + OutputDirectory() + ".",
      "No log file is written.",
      "",
      "Upload to Google Picasa Web Albums (the account is asked for at upload time).",
  };
  EXPECT_EQ(wizard->memoSummary->toPlainText(), expected.join('\n'));
}

// Accept and Save stay disabled until a format is chosen and the directory field holds text. The
// directory "/x" does not have to exist for them to be enabled, and clearing the field disables
// Accept again.
TEST_F(WizardReview, AcceptAndSaveNeedAFormatAndADirectory) {
  auto wizard = NewWizard();
  wizard->ShowPage(Wizard::kReviewPage);
  EXPECT_FALSE(wizard->sbAccept->isEnabled());
  EXPECT_FALSE(wizard->sbSave->isEnabled());
  wizard->cmbOutputFormat->setCurrentIndex(Wizard::kGif);
  EXPECT_FALSE(wizard->sbAccept->isEnabled());
  Type(wizard->edtOutputDir, "/x");
  EXPECT_TRUE(wizard->sbAccept->isEnabled());
  EXPECT_TRUE(wizard->sbSave->isEnabled());
  Type(wizard->edtOutputDir, "");
  EXPECT_FALSE(wizard->sbAccept->isEnabled());
}

// --- Output file format ----------------------------------------------------------------------

struct AcceptCase {
  const char* name;
  int outputFormat;
  const char* width;
  const char* height;
  // Item of cmbOutputMode. It is expected as the format's output mode and, for GIF only, also in
  // the GIF save's own options.
  int outputMode;
  // Expected name of the last operation in the chain; formatName and description are the texts the
  // wizard hands back for the format list.
  const char* saveName;
  const char* formatName;
  const char* description;
};

// Names the case in test output.
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

// Each description is "Size: " followed by the typed width and height joined by x, with zeros
// kept, so "0" and "0" give "Size: 0x0".
const AcceptCase kAcceptCases[] = {
    {"Bitmap", Wizard::kBitmap, "0", "0", 0, "Save - Save Bitmap", "BMP", "Size: 0x0"},
    {"Gif", Wizard::kGif, "640", "0", 1, "Save - Save GIF", "GIF", "Size: 640x0"},
    {"JpegHigh", Wizard::kJpegHigh, "1600", "1200", 0, "Save - Save JPEG", "JPG",
     "Size: 1600x1200"},
    {"Png", Wizard::kPng, "0", "480", 2, "Save - Save PNG", "PNG", "Size: 0x480"},
    {"Tiff", Wizard::kTiff, "10", "10", 0, "Save - Save TIFF", "TIFF", "Size: 10x10"},
    {"Webp", Wizard::kWebp, "1600", "0", 0, "Save - Save WebP", "WEBP", "Size: 1600x0"},
    {"Avif", Wizard::kAvif, "0", "0", 0, "Save - Save AVIF", "AVIF", "Size: 0x0"},
    {"Heic", Wizard::kHeic, "0", "1080", 0, "Save - Save HEIC", "HEIC", "Size: 0x1080"},
};

class WizardAccept : public pxbtest::WizardTest, public testing::WithParamInterface<AcceptCase> {};

// Checks what Accept hands back to the caller and what it writes. The save of the chosen format
// ends the chain, the output mode and directory are written, and the log defaults apply because
// the log box starts checked.
TEST_P(WizardAccept, WritesTheSaveOperationAndHandsBackTheListTexts) {
  const AcceptCase& c = GetParam();
  auto wizard = NewWizard();
  Fill(*wizard, c.outputFormat);
  wizard->cmbOutputMode->setCurrentIndex(c.outputMode);
  Type(wizard->edtWidth, c.width);
  Type(wizard->edtHeight, c.height);
  Accept(*wizard);
  EXPECT_EQ(wizard->FormatName(), c.formatName);
  EXPECT_EQ(wizard->ShortDescription(), c.description);
  // The wizard hands back the directory typed and the definition path it was opened with.
  EXPECT_EQ(wizard->OutputDirectory(), OutputDirectory());
  EXPECT_EQ(wizard->DefinitionPath(), Definition());

  auto format = Saved(Definition());
  ASSERT_FALSE(OperationNames(*format).empty());
  EXPECT_EQ(OperationNames(*format).back(), c.saveName);
  EXPECT_EQ(format->OutputMode(), c.outputMode);
  EXPECT_EQ(format->OutputDirectory().CStr(), OutputDirectory().toStdString());
  // The log file is processing.log inside the output directory, with LogOverwrite 1.
  EXPECT_EQ(format->LogFile().CStr(), (OutputDirectory() + "/processing.log").toStdString());
  EXPECT_EQ(format->LogOverwrite(), 1);
  // Only the GIF save carries the output mode in its own options as well, so only that case reads
  // it there.
  if (c.outputFormat == Wizard::kGif) {
    EXPECT_EQ(OptionsOf(*format, kOperationSaveGif).ReadInteger("Save - GIF", "OutputMode", -1),
              c.outputMode);
  }
  auto reopened = EditWizard(Definition());
  EXPECT_EQ(reopened->cmbOutputFormat->currentIndex(), c.outputFormat);
  EXPECT_EQ(reopened->cmbOutputMode->currentIndex(), c.outputMode);
}

INSTANTIATE_TEST_SUITE_P(Formats, WizardAccept, testing::ValuesIn(kAcceptCases),
                         [](const auto& info) { return std::string(info.param.name); });

using WizardFormat = pxbtest::WizardTest;

// Switching a saved JPEG format to PNG replaces the save step: afterwards the chain holds the PNG
// save alone, with no JPEG save left beside it.
TEST_F(WizardFormat, JpegEditedToPngSavesPngOnlyAndReopensAsPng) {
  auto first = NewWizard();
  Fill(*first, Wizard::kJpegAverage);
  Accept(*first);

  auto edit = EditWizard(Definition());
  ASSERT_EQ(edit->cmbOutputFormat->currentIndex(), Wizard::kJpegAverage);
  edit->cmbOutputFormat->setCurrentIndex(Wizard::kPng);
  Accept(*edit);
  EXPECT_EQ(OperationNames(*Saved(Definition())), (std::vector<std::string>{"Save - Save PNG"}));
  EXPECT_EQ(EditWizard(Definition())->cmbOutputFormat->currentIndex(), Wizard::kPng);
}

// Each choice writes the same definition path from a fresh wizard, so each pass overwrites the
// last file. The combo index is expected as the stored value and shows the same item on reopen.
TEST_F(WizardFormat, ExistingFilesChoiceIsWrittenAndReadBack) {
  for (int choice : {kExistingSkip, kExistingRename, kExistingOverwrite}) {
    auto wizard = NewWizard();
    Fill(*wizard, Wizard::kPng);
    ASSERT_EQ(wizard->cmbExistingFiles->count(), 3);
    wizard->cmbExistingFiles->setCurrentIndex(choice);
    Accept(*wizard);
    EXPECT_EQ(Saved(Definition())->ExistingFiles(), choice);
    EXPECT_EQ(EditWizard(Definition())->cmbExistingFiles->currentIndex(), choice);
  }
}

// Discard on the review page ends with Rejected and leaves no definition file behind.
TEST_F(WizardFormat, DiscardWritesNothing) {
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kPng);
  wizard->ShowPage(Wizard::kReviewPage);
  Click(wizard->sbCancel);
  EXPECT_EQ(wizard->result(), QDialog::Rejected);
  EXPECT_FALSE(QFileInfo::exists(Definition()));
}

// The definition path lies in a folder that does not exist, so writing it fails. The error box
// shows "Error: " with the path, the wizard stays open and not Accepted, and FormatName stays
// empty.
TEST_F(WizardFormat, AFormatThatCannotBeWrittenIsNotAccepted) {
  auto wizard = std::make_unique<TfrmBasicOptions>();
  wizard->Open(Path("missing/temporary.0.pbf"), Path("plugins"));
  wizard->show();
  Fill(*wizard, Wizard::kPng);
  wizard->ShowPage(Wizard::kReviewPage);
  // Made before the click: the modal box would hold the click until the answerer's timer closes
  // it.
  MessageBoxAnswerer answerer(QMessageBox::Ok);
  Click(wizard->sbAccept);
  EXPECT_EQ(answerer.Texts(), QStringList({"Error: " + Path("missing/temporary.0.pbf")}));
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_NE(wizard->result(), QDialog::Accepted);
  EXPECT_EQ(wizard->FormatName(), "");
}

// A step the wizard does not edit, here a brightness step written directly into the file, keeps
// its place at the head of the chain and its options. The wizard's resize and save follow it.
TEST_F(WizardFormat, OperationsOfOtherEditorsStayInTheChain) {
  PXBOutputFormat format;
  PXBOperation brightness(kOperationBrightness, "Process - Brightness", "");
  brightness.AddSection("Process - Brightness");
  brightness.AddInt("Brightness", 20);
  format.AddOrReplaceOperation(brightness);
  format.Save(Definition().toUtf8().constData());

  auto wizard = EditWizard(Definition());
  Fill(*wizard, Wizard::kTiff);
  Type(wizard->edtWidth, "100");
  Accept(*wizard);
  auto saved = Saved(Definition());
  EXPECT_EQ(
      OperationNames(*saved),
      (std::vector<std::string>{"Process - Brightness", "Process - Resize", "Save - Save TIFF"}));
  EXPECT_EQ(
      OptionsOf(*saved, kOperationBrightness).ReadInteger("Process - Brightness", "Brightness", 0),
      20);
}

// --- JPEG quality ----------------------------------------------------------------------------

struct QualityCase {
  const char* name;
  int stored;  // -1: no Quality key
  // chosen is the cmbOutputFormat item picked in the edit, written is the Quality expected
  // afterwards, and reopened is the item a new wizard shows for that file.
  int chosen;
  int written;
  int reopened;
};

// Names the case in test output.
void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }

// A stored quality is kept when it suits the chosen JPEG item (60 with Low, 75 and 76 with
// Average). Otherwise the item's base is written: 95 for High, 50 for Low, and 75 when no key
// exists. On reopen 60 shows Average and 76 shows High, so the item shown follows the stored
// number, not the item picked.
const QualityCase kQualityCases[] = {
    {"SixtyStaysWithLow", 60, Wizard::kJpegLow, 60, Wizard::kJpegAverage},
    {"FortyWithHighBecomesTheBase", 40, Wizard::kJpegHigh, 95, Wizard::kJpegHigh},
    {"EightyWithLowBecomesTheBase", 80, Wizard::kJpegLow, 50, Wizard::kJpegLow},
    {"SeventyFiveStaysWithAverage", 75, Wizard::kJpegAverage, 75, Wizard::kJpegAverage},
    {"SeventySixStaysWithAverage", 76, Wizard::kJpegAverage, 76, Wizard::kJpegHigh},
    {"NoQualityTakesTheBase", -1, Wizard::kJpegAverage, 75, Wizard::kJpegAverage},
};

class WizardQuality : public pxbtest::WizardTest,
                      public testing::WithParamInterface<QualityCase> {};

// The JPEG save is written by hand with other keys around Quality. This also shows that
// Progressive and DCT survive the edit and that Quality is written once, not appended beside the
// old key.
TEST_P(WizardQuality, KeepsAStoredQualityOnlyWhereItSuitsTheChoice) {
  const QualityCase& c = GetParam();
  {
    PXBOutputFormat format;
    format.SetOutputDirectory(OutputDirectory().toUtf8().constData());
    PXBOperation save(kOperationSaveJpeg, "Save - Save JPEG", "");
    save.AddSection("Save - JPEG");
    save.AddBool("Progressive", true);
    if (c.stored >= 0) save.AddInt("Quality", c.stored);
    save.AddValue("DCT", "fast");
    format.AddOrReplaceOperation(save);
    format.Save(Definition().toUtf8().constData());
  }
  auto wizard = EditWizard(Definition());
  wizard->cmbOutputFormat->setCurrentIndex(c.chosen);
  Accept(*wizard);

  const std::string text =
      Saved(Definition())->FindOperation(kOperationSaveJpeg)->OptionTextBlock();
  pxb::IniDocument options = pxb::IniDocument::Parse(text);
  EXPECT_EQ(options.ReadInteger("Save - JPEG", "Quality", -1), c.written) << text;
  EXPECT_EQ(options.ReadInteger("Save - JPEG", "Progressive", 0), 1) << text;
  EXPECT_EQ(options.ReadString("Save - JPEG", "DCT", ""), "fast") << text;
  // find and rfind give the same position only when Quality occurs at most once; the ReadInteger
  // check above makes sure it occurs.
  EXPECT_EQ(text.find("Quality"), text.rfind("Quality")) << text;
  EXPECT_EQ(EditWizard(Definition())->cmbOutputFormat->currentIndex(), c.reopened);
}

INSTANTIATE_TEST_SUITE_P(Qualities, WizardQuality, testing::ValuesIn(kQualityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Rotation --------------------------------------------------------------------------------

// The rotate function's direction codes (EXIF orientation numbers) for the items of the list.
const int kDirections[] = {0, 6, 8, 3, 2, 4, 5, 7};

// The parameter is the rotation item, 0 to 7, which also indexes kDirections.
class WizardRotation : public pxbtest::WizardTest, public testing::WithParamInterface<int> {};

TEST_P(WizardRotation, WritesTheDirectionOfTheItemAndReopensOnIt) {
  const int item = GetParam();
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kBitmap);
  wizard->ShowPage(Wizard::kRotatePage);
  wizard->cmbRotation->setCurrentIndex(item);
  Accept(*wizard);
  auto format = Saved(Definition());
  // Item 0 rotates nothing, so no rotate step is written; every other item writes its direction
  // code.
  if (item == 0) {
    EXPECT_EQ(format->FindOperation(kOperationRotate), nullptr);
  } else {
    EXPECT_EQ(OptionsOf(*format, kOperationRotate).ReadInteger("Process - Rotate", "Direction", 0),
              kDirections[item]);
  }
  auto reopened = EditWizard(Definition());
  EXPECT_EQ(reopened->cmbRotation->currentIndex(), item);
  // Picking from the list leaves auto-rotate unchecked after the reload.
  EXPECT_FALSE(reopened->ckAutoRotate->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Items, WizardRotation, testing::Range(0, 8));

using WizardAutoRotate = pxbtest::WizardTest;

// Auto-rotate is stored as Direction -1 whatever list item was picked before it, and while it is
// checked the list is hidden, also after a reopen.
TEST_F(WizardAutoRotate, WritesDirectionMinusOneAndHidesTheList) {
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kBitmap);
  wizard->ShowPage(Wizard::kRotatePage);
  wizard->cmbRotation->setCurrentIndex(3);
  ASSERT_TRUE(wizard->cmbRotation->isVisible());
  Click(wizard->ckAutoRotate);
  EXPECT_FALSE(wizard->cmbRotation->isVisible());
  Accept(*wizard);
  EXPECT_EQ(OptionsOf(*Saved(Definition()), kOperationRotate)
                .ReadInteger("Process - Rotate", "Direction", 0),
            -1);

  auto reopened = EditWizard(Definition());
  reopened->ShowPage(Wizard::kRotatePage);
  EXPECT_TRUE(reopened->ckAutoRotate->isChecked());
  EXPECT_FALSE(reopened->cmbRotation->isVisible());
}

// With nothing chosen the result preview equals the original. Turning 90 degrees clockwise swaps
// width and height and moves pixel (x, y) to (width - 1 - y, x) of the result: (0, 0) goes to the
// top-right corner, and (10, 40) goes to (width - 1 - 40, 10).
TEST_F(WizardAutoRotate, ThePreviewShowsTheChosenTurn) {
  auto wizard = NewWizard();
  wizard->ShowPage(Wizard::kRotatePage);
  const QImage original = wizard->imgRotationOriginal->pixmap().toImage();
  EXPECT_EQ(wizard->imgRotationResult->pixmap().toImage(), original);
  wizard->cmbRotation->setCurrentIndex(1);  // 90 degrees clockwise
  const QImage turned = wizard->imgRotationResult->pixmap().toImage();
  ASSERT_EQ(turned.size(), original.size().transposed());
  // The top-left pixel of the original ends in the top-right corner.
  EXPECT_EQ(turned.pixel(turned.width() - 1, 0), original.pixel(0, 0));
  EXPECT_EQ(turned.pixel(turned.width() - 1 - 40, 10), original.pixel(10, 40));
}

// --- Log file --------------------------------------------------------------------------------

using WizardLog = pxbtest::WizardTest;

// A format whose log lies elsewhere reopens with the log box unchecked. Accepting then keeps that
// path and overwrite flag 0 instead of writing processing.log.
TEST_F(WizardLog, AnUncheckedBoxKeepsTheLogTheFormatHad) {
  {
    PXBOutputFormat format;
    format.SetOutputDirectory(OutputDirectory().toUtf8().constData());
    format.SetLogFile("/var/log/custom.log", 0);
    format.Save(Definition().toUtf8().constData());
  }
  auto wizard = EditWizard(Definition());
  EXPECT_FALSE(wizard->ckErrorLog->isChecked());
  Fill(*wizard, Wizard::kPng);
  Accept(*wizard);
  auto format = Saved(Definition());
  EXPECT_STREQ(format->LogFile().CStr(), "/var/log/custom.log");
  EXPECT_EQ(format->LogOverwrite(), 0);
}

// --- Output directory ------------------------------------------------------------------------

struct DirectoryCase {
  const char* name;
  const char* directory;  // below the test folder; "file" is a regular file there
  QMessageBox::StandardButton answer;
  QStringList questions;  // texts of the boxes shown
  bool leaves;            // goes on to the review page
  bool exists;            // afterwards
};

// Names the case in test output.
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

// In the last case a regular file sits where a parent folder would be, so creating the folder
// fails after Yes and a second box reports it.
const DirectoryCase kDirectoryCases[] = {
    {"ExistingFolder", "out", QMessageBox::Yes, {}, true, true},
    {"MissingFolderYesCreatesItWithItsParents",
     "new/deeper",
     QMessageBox::Yes,
     {"The output directory does not exist. Do you want to create it?"},
     true,
     true},
    {"MissingFolderNoStays",
     "new/deeper",
     QMessageBox::No,
     {"The output directory does not exist. Do you want to create it?"},
     false,
     false},
    {"UncreatableFolderShowsAnError",
     "file/sub",
     QMessageBox::Yes,
     {"The output directory does not exist. Do you want to create it?",
      "The output directory could not be created. Please choose another one."},
     false,
     false},
};

class WizardDirectory : public pxbtest::WizardTest,
                        public testing::WithParamInterface<DirectoryCase> {};

// Next on the directory page asks before it creates a missing folder and, on Yes, creates the
// parent folders too. When the page stays open, focus goes back to the directory field so the user
// can type another path.
TEST_P(WizardDirectory, NextAsksBeforeCreatingAMissingFolder) {
  const DirectoryCase& c = GetParam();
  // Written in every case so that file/sub has a regular file in its path; the other cases never
  // touch it.
  pxbtest::WriteBytes(Path("file"), "not a folder");
  auto wizard = NewWizard();
  wizard->ShowPage(Wizard::kDirectoryPage);
  Type(wizard->edtOutputDir, Path(c.directory));
  MessageBoxAnswerer answerer(c.answer);
  Click(wizard->sbNext3);
  EXPECT_EQ(answerer.Texts(), c.questions);
  EXPECT_EQ(wizard->pgWizard->currentIndex(),
            c.leaves ? Wizard::kReviewPage : Wizard::kDirectoryPage);
  EXPECT_EQ(QFileInfo(Path(c.directory)).isDir(), c.exists);
  if (!c.leaves) {
    EXPECT_EQ(wizard->focusWidget(), wizard->edtOutputDir);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, WizardDirectory, testing::ValuesIn(kDirectoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

using WizardShortDirectory = pxbtest::WizardTest;

// This three-character text passes without a question even though it does not exist: the review
// page follows and no folder is created.
TEST_F(WizardShortDirectory, ThreeCharactersAreTakenWithoutAQuestion) {
  auto wizard = NewWizard();
  wizard->ShowPage(Wizard::kDirectoryPage);
  Type(wizard->edtOutputDir, "q:/");
  MessageBoxAnswerer answerer(QMessageBox::No);
  Click(wizard->sbNext3);
  EXPECT_TRUE(answerer.Texts().isEmpty());
  EXPECT_EQ(wizard->pgWizard->currentIndex(), Wizard::kReviewPage);
  EXPECT_FALSE(QFileInfo::exists("q:"));
}

// --- Upload sites ----------------------------------------------------------------------------

struct UploadCase {
  int outputFormat;
  // True when the site list is enabled and checked sites stay checked through Accept; jpegOptions
  // is true when the JPEG Advanced button shows.
  bool uploadable;
  bool jpegOptions;
};

// Names the case in test output.
void PrintTo(const UploadCase& c, std::ostream* os) { *os << "item " << c.outputFormat; }

// Only the three JPEG items and PNG allow uploads, and only the JPEG items show the JPEG button.
const UploadCase kUploadCases[] = {
    {Wizard::kNoOutputFormat, false, false},
    {Wizard::kBitmap, false, false},
    {Wizard::kGif, false, false},
    {Wizard::kJpegLow, true, true},
    {Wizard::kJpegAverage, true, true},
    {Wizard::kJpegHigh, true, true},
    {Wizard::kPng, true, false},
    {Wizard::kTiff, false, false},
    {Wizard::kWebp, false, false},
    {Wizard::kHeic, false, false},
};

class WizardUpload : public pxbtest::WizardTest, public testing::WithParamInterface<UploadCase> {};

// Both sites are checked before the format is picked. An item that cannot upload therefore has to
// drop them: Accept hands them back unchecked and writes them off. The no-format item stops before
// Accept, since Accept needs a format.
TEST_P(WizardUpload, OnlyJpegAndPngFilesGoToTheSites) {
  const UploadCase& c = GetParam();
  auto wizard = NewWizard();
  CheckSite(*wizard, pxbtest::kFacebookRow, true);
  CheckSite(*wizard, pxbtest::kPicasaRow, true);
  wizard->cmbOutputFormat->setCurrentIndex(c.outputFormat);
  EXPECT_EQ(wizard->lvUploadSites->isEnabled(), c.uploadable);
  EXPECT_EQ(!wizard->sbAdvancedJPEG->isHidden(), c.jpegOptions);
  // The checked Picasa site takes credentials where it may upload; Facebook never does.
  wizard->lvUploadSites->setCurrentRow(pxbtest::kPicasaRow);
  EXPECT_EQ(wizard->edtUser->isEnabled(), c.uploadable);
  EXPECT_EQ(wizard->edtPass->isEnabled(), c.uploadable);
  wizard->lvUploadSites->setCurrentRow(pxbtest::kFacebookRow);
  EXPECT_FALSE(wizard->edtUser->isEnabled());

  // Past this point a format is chosen, so only the directory is missing for Accept to be enabled.
  if (c.outputFormat == Wizard::kNoOutputFormat) return;
  Type(wizard->edtOutputDir, OutputDirectory());
  Accept(*wizard);
  EXPECT_EQ(wizard->PicasaChecked(), c.uploadable);
  EXPECT_EQ(wizard->FacebookChecked(), c.uploadable);
  auto format = Saved(Definition());
  EXPECT_EQ(format->PicasaUpload(), c.uploadable);
  EXPECT_EQ(format->FacebookUpload(), c.uploadable);
}

INSTANTIATE_TEST_SUITE_P(Formats, WizardUpload, testing::ValuesIn(kUploadCases),
                         [](const auto& info) {
                           // UploadCase has no name field, so each case is named from its item
                           // plus one.
                           return "Item" + std::to_string(info.param.outputFormat + 1);
                         });

using WizardCredentials = pxbtest::WizardTest;

// The user and password fields belong to the selected site. After Facebook is checked the user
// field reads empty, yet the values typed for Picasa are still written and show again when its row
// is selected after the reopen.
TEST_F(WizardCredentials, PicasaCredentialsAreStoredAndShownAgain) {
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kJpegHigh);
  CheckSite(*wizard, pxbtest::kPicasaRow, true);
  ASSERT_TRUE(wizard->edtUser->isEnabled());
  Type(wizard->edtUser, "ann@example.com");
  // The space inside the password is kept as typed, as the saved value shows.
  Type(wizard->edtPass, "pass word");
  EXPECT_EQ(wizard->edtPass->echoMode(), QLineEdit::Password);
  // Selecting Facebook shows its own, empty, fields; Picasa's stay stored.
  CheckSite(*wizard, pxbtest::kFacebookRow, true);
  EXPECT_EQ(wizard->edtUser->text(), "");
  Accept(*wizard);
  auto format = Saved(Definition());
  EXPECT_STREQ(format->PicasaUser().CStr(), "ann@example.com");
  EXPECT_STREQ(format->PicasaPassword().CStr(), "pass word");

  auto reopened = EditWizard(Definition());
  reopened->lvUploadSites->setCurrentRow(pxbtest::kPicasaRow);
  EXPECT_EQ(reopened->edtUser->text(), "ann@example.com");
  EXPECT_EQ(reopened->edtPass->text(), "pass word");
  EXPECT_TRUE(reopened->FacebookChecked());
}

// --- Texts and file dialogs ------------------------------------------------------------------

using WizardTexts = pxbtest::WizardTest;

// Types a file name into a file dialog and confirms it, as a user does.
void ChooseFile(QFileDialog* dialog, const QString& directory, const QString& name) {
  dialog->setDirectory(directory);
  // The file name field is looked up by object name. When it is missing the dialog is rejected, so
  // a modal dialog cannot leave the test waiting.
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  if (edit == nullptr) {
    ADD_FAILURE() << "the file dialog has no file name field";
    static_cast<QDialog*>(dialog)->reject();
    return;
  }
  edit->setText(name);
  // Return confirms the dialog with the name typed.
  QTest::keyClick(edit, Qt::Key_Return);
}

// Compares each caption, tab title and list item with its expected text. In these strings &&
// stands for a literal ampersand, and a single & marks the shortcut letter. A new wizard has no
// format selected (index -1), the first output mode, and the log box checked.
TEST_F(WizardTexts, CaptionsAndItemsComeFromTheLanguageFile) {
  auto wizard = NewWizard();
  EXPECT_EQ(wizard->windowTitle(), "Format Add/Edit (simple mode)");
  const std::pair<const char*, const char*> captions[] = {
      {"sbLoad", "&Load from file..."},
      {"sbAdvancedJPEG", "Advanced ..."},
      {"sbNext1", "Next"},
      {"ckPercentage", "Dimensions are given as percentage"},
      {"sbResizeOptions", "Advanced ..."},
      {"ckAutoRotate", "Auto-rotate using EXIF Data"},
      {"sbSave", "&Save to file..."},
      {"sbAccept", "&Accept && Close"},
      {"sbCancel", "Dis&card"},
      {"ckErrorLog", "Save processing results to a log file called processing.log"},
  };
  for (const auto& [name, caption] : captions) {
    auto* button = wizard->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->text(), caption) << name;
  }
  const QStringList tabs = {"Output Format", "New Image Size", "Rotation", "Output Directory",
                            "Review && Close"};
  for (int page = 0; page < tabs.size(); ++page) {
    EXPECT_EQ(wizard->pgWizard->tabText(page), tabs[page]);
  }
  auto items = [](QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
  };
  EXPECT_EQ(items(wizard->cmbOutputFormat),
            QStringList({"Bitmap", "GIF", "JPEG - Low Quality", "JPEG - Average Quality",
                         "JPEG - High Quality", "PNG", "TIFF", "WebP", "AVIF", "HEIC"}));
  EXPECT_EQ(wizard->cmbOutputFormat->currentIndex(), -1);
  EXPECT_EQ(items(wizard->cmbOutputMode),
            QStringList({"One to One (each image separately converted)",
                         "Many to One (one image out of multiple frames)",
                         "One to Many (extract frames out of one image)"}));
  EXPECT_EQ(wizard->cmbOutputMode->currentIndex(), 0);
  EXPECT_EQ(items(wizard->cmbRotation),
            QStringList({"Do not rotate or flip", "Rotate by 90 degree clockwise",
                         "Rotate by 90 degree counter-clockwise", "Rotate by 180 degree",
                         "Flip horizontal", "Flip vertical",
                         "Rotate by 90 degree clockwise and flip horizontal",
                         "Rotate by 90 degree counter-clockwise and flip horizontal"}));
  EXPECT_EQ(wizard->lvUploadSites->item(0)->text(), "Google Picasa");
  EXPECT_EQ(wizard->lvUploadSites->item(1)->text(), "Facebook");
  EXPECT_TRUE(wizard->ckErrorLog->isChecked());
}

// Save to file adds .pbf to a bare name and leaves the wizard's own definition unwritten. Loading
// that file in another wizard jumps to the review page with the saved format and width.
// OnNextModal is set before each click because the dialog is modal and the click returns only
// after it closes.
TEST_F(WizardTexts, SaveToFileAddsTheExtensionAndLoadFromFileOpensTheReview) {
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kGif);
  Type(wizard->edtWidth, "320");
  wizard->ShowPage(Wizard::kReviewPage);
  QString title;
  pxbtest::OnNextModal("QFileDialog", [this, &title](QWidget* shown) {
    auto* dialog = static_cast<QFileDialog*>(shown);
    title = dialog->windowTitle();
    ChooseFile(dialog, dir_.path(), "mine");
  });
  Click(wizard->sbSave);
  EXPECT_EQ(title, "Save format");
  ASSERT_TRUE(QFileInfo::exists(Path("mine.pbf")));
  // Saving to a chosen file does not write the wizard's own definition path.
  EXPECT_FALSE(QFileInfo::exists(Definition()));

  auto other = NewWizard();
  pxbtest::OnNextModal("QFileDialog", [this, &title](QWidget* shown) {
    auto* dialog = static_cast<QFileDialog*>(shown);
    title = dialog->windowTitle();
    ChooseFile(dialog, dir_.path(), "mine.pbf");
  });
  Click(other->sbLoad);
  EXPECT_EQ(title, "Load format");
  // Loading jumps straight to the review page, so the user can accept the loaded format at once.
  EXPECT_EQ(other->pgWizard->currentIndex(), Wizard::kReviewPage);
  EXPECT_EQ(other->cmbOutputFormat->currentIndex(), Wizard::kGif);
  EXPECT_EQ(other->edtWidth->text(), "320");
}

}  // namespace

// The wizard tests run in English, from the language files of the build's application tree.
#include "tests/editors/qt_window_support.h"
#include "translation/qor_translator.h"

namespace {

class WizardEnvironment : public pxbtest::QtEnvironment {
 public:
  void SetUp() override {
    pxbtest::QtEnvironment::SetUp();
    int results[ns_qorlib::qor_LanguageCount];
    ns_qorlib::LoadLanguageFiles(ns_qorlib::Translator(),
                                 pxbtest::AppDirectory().toUtf8().constData(), results);
    ASSERT_GT(results[ns_qorlib::qor_LanguageEnglish], 0) << "no language file in the build tree";
    ns_qorlib::Translator().Select(ns_qorlib::qor_LanguageEnglish);
  }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new WizardEnvironment);

}  // namespace

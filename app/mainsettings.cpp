/*
 * Reads the Help menu's two web addresses from the settings' "Web" section; each key falls back to
 * a built-in default address when the settings lack it.
 */
#include "app/mainsettings.h"

#include "platform/inifile.h"

namespace {

constexpr char kWebSection[] = "Web";
constexpr char kProductPageDefault[] = "https://pixbrook.example/";
constexpr char kProblemReportDefault[] = "https://pixbrook.example/report-a-problem";

}  // namespace

std::string ProductPageAddress(const pxb::IniDocument& settings) {
  return settings.ReadString(kWebSection, "Product Page", kProductPageDefault);
}

std::string ProblemReportAddress(const pxb::IniDocument& settings) {
  return settings.ReadString(kWebSection, "Problem Report Page", kProblemReportDefault);
}

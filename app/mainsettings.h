// Settings of settings/pixbrook.ini that only the main window reads; the run options it shares
// with pixbrook-batch are in conversion/runoptions.h.
#pragma once

#include <string>

#include "conversion/runoptions.h"

namespace pxb {
class IniDocument;
}

// The maker's pages behind the Help menu, as settings with our defaults (section "Web").
std::string ProductPageAddress(const pxb::IniDocument& settings);
std::string ProblemReportAddress(const pxb::IniDocument& settings);

// The results file of pixbrook-batch (--json): one entry per source with its outputs, its status
// and the reason, for the scheduler or script that started the run.
#pragma once

#include <string>
#include <vector>

#include "conversion/Conversionthread.h"

struct PXBSourceFile;
struct ShardSpec;

// {"shard": "K/N" or null, "results": [{"path", "relative", "outputs", "status", "reason"}]}.
// Results of one source from several workers merge into one entry (a failure wins); sources
// the run never reached are "not converted".
std::string ResultsJson(const std::vector<PXBSourceFile>& sources,
                        const std::vector<PXBSourceResult>& results, const ShardSpec* shard,
                        bool cancelled);
// The text as a JSON string literal; bytes that are no UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);
// "" when the results file can be written there (its folder exists), otherwise why not.
std::string CheckResultsPath(const std::string& path);

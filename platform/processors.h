// The processors a run can use, and binding a thread to one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pxb {

enum class ProcessorArchitecture { kX64, kX86, kItanium, kUnknown, kOther };

struct ProcessorInfo {
  ProcessorArchitecture architecture = ProcessorArchitecture::kUnknown;
  uint32_t count = 1;             // processors configured in the machine
  std::vector<uint32_t> active;   // processor numbers this process may run on, ascending
};

ProcessorInfo QueryProcessors();
// Architecture of a machine name as uname reports it ("x86_64", "i686", "ia64", ...).
ProcessorArchitecture ArchitectureOf(const std::string& machine);
// Binds the calling thread to one processor; false when the system refuses.
bool BindCurrentThreadToProcessor(uint32_t processor);

}  // namespace pxb

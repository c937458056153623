/*
 * Maps uname's machine string to an architecture and combines the configured processor count with
 * the calling thread's affinity mask.
 */
#include "platform/processors.h"

#include <pthread.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace pxb {

ProcessorArchitecture ArchitectureOf(const std::string& machine) {
  if (machine.empty()) return ProcessorArchitecture::kUnknown;
  if (machine == "x86_64" || machine == "amd64") return ProcessorArchitecture::kX64;
  // Accepts i386 through i686; "i586", for example, has size 4, 'i', '5' and tail "86".
  if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
      machine.substr(2) == "86") {
    return ProcessorArchitecture::kX86;
  }
  if (machine == "ia64") return ProcessorArchitecture::kItanium;
  return ProcessorArchitecture::kOther;
}

ProcessorInfo QueryProcessors() {
  ProcessorInfo info;
  utsname name{};
  info.architecture = uname(&name) == 0 ? ArchitectureOf(name.machine) : ProcessorArchitecture::kUnknown;
  long configured = sysconf(_SC_NPROCESSORS_CONF);
  info.count = configured > 0 ? static_cast<uint32_t>(configured) : 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (uint32_t p = 0; p < CPU_SETSIZE; ++p) {
      if (CPU_ISSET(p, &set)) info.active.push_back(p);
    }
  }
  // Ascending because the scan counts up. An unreadable or empty mask falls back to processor 0.
  if (info.active.empty()) info.active.push_back(0);
  // count is raised to cover the highest usable number: active {0, 5} with 4 configured gives 6.
  if (info.count < info.active.back() + 1) info.count = info.active.back() + 1;
  return info;
}

bool BindCurrentThreadToProcessor(uint32_t processor) {
  if (processor >= CPU_SETSIZE) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

}  // namespace pxb

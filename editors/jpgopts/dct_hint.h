// The hint of the DCT list, shared by the load and the save window.
#pragma once

#include <QString>

namespace jpgopts {

inline QString DctHint() {
  return QStringLiteral(
      "Discrete cosine transform method:\n"
      "int - exact integer method, the usual choice.\n"
      "float - slightly more accurate than int, but slower unless the machine has fast "
      "floating-point hardware; its results may differ slightly from one machine to another.\n"
      "fast - much faster, but much less accurate than the other two.");
}

}  // namespace jpgopts

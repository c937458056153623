/*
 * Gives the abstract comparable base its runtime class name.
 */
#include "core/qor_comparable.h"

namespace ns_qorlib {

const char* qor_ComparableBase::ClassName() const { return "qor_ComparableBase"; }

}  // namespace ns_qorlib

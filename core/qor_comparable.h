// Objects with a three-way Compare and the six relational operators built on it.
#pragma once

#include "core/qor_base.h"

namespace ns_qorlib {

class QOR_API qor_ComparableBase : public qor_AggregationBase {
 public:
  const char* ClassName() const override;
  qor_ComparableBase* Clone() const override = 0;
  // Negative, zero or positive.
  virtual int Compare(const qor_ComparableBase& other) const = 0;

  virtual bool operator==(const qor_ComparableBase& other) const { return Compare(other) == 0; }
  virtual bool operator!=(const qor_ComparableBase& other) const { return Compare(other) != 0; }
  virtual bool operator<(const qor_ComparableBase& other) const { return Compare(other) < 0; }
  virtual bool operator>(const qor_ComparableBase& other) const { return Compare(other) > 0; }
  virtual bool operator<=(const qor_ComparableBase& other) const { return Compare(other) <= 0; }
  virtual bool operator>=(const qor_ComparableBase& other) const { return Compare(other) >= 0; }
};

}  // namespace ns_qorlib

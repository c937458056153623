// Roots of the in-house class tree shared by the programs and every plugin library.
#pragma once

#include <cstddef>
#include <cstdint>

// Core classes keep default visibility even inside plugins built with hidden visibility, so that
// vtables and type information exist once, in the core library.
#define QOR_API __attribute__((visibility("default")))

namespace ns_qorlib {

class QOR_API qor_Base {
 public:
  virtual ~qor_Base();
  // Name of the object's dynamic class.
  virtual const char* ClassName() const;
};

// Marks the value-like classes (strings, images, events, comparable objects) that the object
// arrays may clone.
class QOR_API qor_AggregationBase : public qor_Base {
 public:
  const char* ClassName() const override;
  virtual qor_AggregationBase* Clone() const = 0;
};

// Every allocation of the core goes through these, so that one heap serves all modules and a
// process-wide cap turns an absurd request into an ordinary allocation failure.
QOR_API void* qor_Allocate(size_t bytes);
QOR_API void qor_Free(void* block);
// Largest single block qor_Allocate hands out; larger requests fail as if memory ran out.
QOR_API void qor_SetAllocationLimit(size_t bytes);
QOR_API size_t qor_AllocationLimit();

}  // namespace ns_qorlib

// Output file names from a name template and the folder a source was found in. A name never
// leaves the output directory: templates are checked before a run, and every expanded name again.
#pragma once

#include <cstdint>
#include <string>

// The placeholders of a name template: {name} the source's file name without extension, {ext} its
// extension, {width} and {height} the picture's size as saved, {n} the source's running number
// (from 1), {date} "YYYY-MM-DD" from the EXIF DateTimeOriginal or else the file's modification
// time (local time).
struct PXBNameFields {
  std::string name;
  std::string ext;
  uint32_t number = 0;
  std::string date;
};

// "" when the template can be used ("" itself keeps the source's name), otherwise why not.
std::string CheckNameTemplate(const std::string& nameTemplate);
// Whether the template needs the saved picture's size, known only when the save happens.
bool NameTemplateNeedsSize(const std::string& nameTemplate);
// The template with every placeholder but {width} and {height} replaced; those stay as written.
std::string ExpandNameTemplate(const std::string& nameTemplate, const PXBNameFields& fields);
// Replaces {width} and {height} in a planned path's last component.
std::string ExpandSizePlaceholders(const std::string& path, uint32_t width, uint32_t height);
// "" when `name` is usable as one file name inside a folder, otherwise why not (empty, "." or
// "..", a separator, a control byte, longer than a file name can be).
std::string CheckExpandedName(const std::string& name);

// The fields of a source file; {date} is looked up only when the template uses it.
PXBNameFields NameFieldsOf(const std::string& path, uint32_t number, bool wantDate);
// The source's folder relative to the folder scanned for it, with a trailing "/", "" when it lies
// in that folder itself, was added on its own (scanRoot ""), or is not below scanRoot.
std::string RelativeFolder(const std::string& sourceDirectory, const std::string& scanRoot);

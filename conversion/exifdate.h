// The moment a photo was taken, from the EXIF block of a JPEG or TIFF file.
#pragma once

#include <string>

// DateTimeOriginal as stored ("YYYY:MM:DD HH:MM:SS"), or "" when the file holds none that can be
// read. Reads at most the first 256 KiB and trusts no offset it has not checked.
std::string ExifDateTimeOriginal(const std::string& path);

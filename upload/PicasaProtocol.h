// The messages of the Google account login ("ClientLogin") and of the photo post to the default
// album, written and read byte for byte by the program itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// application/x-www-form-urlencoded: letters, digits and "-_.*" stay, a blank becomes "+",
// every other byte "%XX" in upper-case hexadecimal.
std::string FormEncode(std::string_view value);

// The value after the first occurrence of `name` (case-sensitive, anywhere in the body) and the
// one character after it, up to a line feed, carriage return, blank or "&"; "" when the name
// does not occur.
std::string ReplyValue(std::string_view body, std::string_view name);

// For a line that begins with `protocol` ("HTTP/1.0 "), the number in its characters 10 to 12,
// or 0 when they are not one; -1 for any other line.
int StatusOfLine(std::string_view line, std::string_view protocol);

// The complete ClientLogin request, body and its trailing CR LF included. The logintoken and
// logincaptcha fields appear only with a captcha token.
std::string ClientLoginRequest(std::string_view account, std::string_view password,
                               std::string_view captchaToken, std::string_view captchaAnswer);

// The head of the photo post, up to and including the empty line; the file's bytes follow it.
std::string PhotoUploadHead(std::string_view albumsHost, std::string_view account,
                            std::string_view contentType, uint64_t fileSize,
                            std::string_view token);

// Text that goes into a request line or a header must not end it early or split it.
bool FitsHeader(std::string_view text);

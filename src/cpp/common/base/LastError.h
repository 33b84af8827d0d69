#pragma once

#include <string>

// The process-wide last error of the configuration layer: the codecs record what went wrong
// while a stored value was decoded, and the configuration's read tells from it whether
// everything it read was sound. Code 0 means no error.
//   1   Base64 decoding ("Garbage found, giving up", "Orphaned bits ignored")
//   800 unknown data transformer

void resetError();
void setError(int code, const char *message);
void setErrorF(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
int getLastErrorCode();
std::string getLastErrorMsg();

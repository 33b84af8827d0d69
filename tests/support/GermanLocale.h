#pragma once

#include <string>

// The name of a German UTF-8 locale that setlocale and newlocale accept in this test process.
// When the system has none, one is compiled from the system's locale sources into the test's
// temporary HOME and LOCPATH points there. Empty when neither works (the caller skips).
std::string germanLocaleName();

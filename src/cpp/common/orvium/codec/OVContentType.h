#pragma once

#include <string>

namespace Corvane {

// The MIME type stored with a file to upload, from its name.
class OVContentType
{
public:
    // By the text after the last "." of a bare file name (not split at "/"), ignoring ASCII case;
    // "application/octet-stream" for names without an extension or with an unknown one.
    static std::string getContentType(const std::string &fileName);
    // The extension may carry one leading "."; one with a "." further in ("tar.gz") is unknown.
    static std::string getContentTypeByExtension(const std::string &extension);
};

} // namespace Corvane

#pragma once

#include "common/utils/DataTransformer.h"

#include <memory>
#include <string>

namespace Corvane {

// Hands out the data transformers by name: "b64" and "des" (case-sensitive, whole name).
class DataTransformerFactory
{
public:
    static bool isSupportedEncoder(const std::string &name);
    static bool isSupportedDecoder(const std::string &name);

    // Null for any other name, with last error 800 "Data transformer '<name>' unknown".
    static std::unique_ptr<DataTransformer> getEncoder(const std::string &name);
    static std::unique_ptr<DataTransformer> getDecoder(const std::string &name);
};

} // namespace Corvane

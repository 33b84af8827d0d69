#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// The parameters handed to every data transform; a transform updates size and resultIsNew.
struct TransformationInfo
{
    bool resultIsNew = false; // the transform returned a newly allocated buffer
    int64_t size = -1;        // input byte count on entry, output byte count on return
    std::string reserved1;    // read by no transformer
    std::string password;     // the key of the "des" transformers
    std::string reserved2;    // read by no transformer
};

} // namespace Corvane

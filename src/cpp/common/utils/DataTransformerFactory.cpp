/*
 * Maps a transformer name to a new encoder or decoder object. The isSupported queries only compare
 * names, whereas a failed get call also sets the last error.
 */
#include "common/utils/DataTransformerFactory.h"

#include "common/base/LastError.h"
#include "common/utils/B64Decoder.h"
#include "common/utils/B64Encoder.h"
#include "common/utils/DESDecoder.h"
#include "common/utils/DESEncoder.h"

namespace Corvane {

namespace {

const char kBase64[] = "b64";
const char kDes[] = "des";

// One list answers for both directions, so a new name has to be added here and in both getEncoder
// and getDecoder.
bool isSupported(const std::string &name)
{
    return name == kBase64 || name == kDes;
}

void reportUnknown(const std::string &name)
{
    setErrorF(800, "Data transformer '%s' unknown", name.c_str());
}

} // namespace

bool DataTransformerFactory::isSupportedEncoder(const std::string &name)
{
    return isSupported(name);
}

bool DataTransformerFactory::isSupportedDecoder(const std::string &name)
{
    return isSupported(name);
}

// The caller owns the new object, so no transformer is shared between calls.
std::unique_ptr<DataTransformer> DataTransformerFactory::getEncoder(const std::string &name)
{
    if (name == kBase64)
        return std::make_unique<B64Encoder>();
    if (name == kDes)
        return std::make_unique<DESEncoder>();
    reportUnknown(name);
    return nullptr;
}

std::unique_ptr<DataTransformer> DataTransformerFactory::getDecoder(const std::string &name)
{
    if (name == kBase64)
        return std::make_unique<B64Decoder>();
    if (name == kDes)
        return std::make_unique<DESDecoder>();
    reportUnknown(name);
    return nullptr;
}

} // namespace Corvane

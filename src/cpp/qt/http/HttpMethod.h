/*
 * Names the request methods; HttpConnection sends anything but POST as GET.
 */
#pragma once

#include <cstdint>

namespace Corvane {

enum HttpMethod : int32_t {
    GET = 0,
    POST = 1,
};

} // namespace Corvane

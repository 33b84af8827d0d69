#pragma once

#include <string>

namespace testserver {

struct TestServerOptions {
    int port = 0;                    // 0: an ephemeral port
    std::string dataFolder;          // empty: the state lives in memory only
    bool separateUploadPort = false; // also listen on a second port, announced as the upload URL
};

} // namespace testserver

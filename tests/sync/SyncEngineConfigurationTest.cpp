#include <gtest/gtest.h>

#include "sync/SyncEngineConfiguration.h"

// Stored folder metadata and the per-source configuration keys are found under these names.
TEST(SyncEngineConfiguration, NamesStoredDataReliesOn)
{
    EXPECT_EQ(SyncEngineConfiguration::getFsSources(), (std::vector<std::string>{"media", "folder"}));
    EXPECT_EQ(SyncEngineConfiguration::getMetadataFilename(), ".syncmetadata");
}

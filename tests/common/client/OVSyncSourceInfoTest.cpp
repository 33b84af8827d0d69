/*
 * Checks the default values of OVSyncSourceInfo and that its equality compares the extensions in
 * order as well as the allowed flag.
 */
#include "common/client/OVSyncSourceInfo.h"

#include <gtest/gtest.h>

using Corvane::OVSyncSourceInfo;

TEST(OVSyncSourceInfo, DefaultAndEquality)
{
    const OVSyncSourceInfo defaults;
    // The default holds one empty extension, not an empty list, so it differs from the object
    // built with {} below.
    EXPECT_EQ(defaults.getExtensions(), std::vector<std::string>{""});
    EXPECT_TRUE(defaults.isAllowed());
    EXPECT_EQ(defaults, OVSyncSourceInfo());
    EXPECT_NE(defaults, OVSyncSourceInfo("", "", {}, true));

    const OVSyncSourceInfo pictures("picture", "pictures", {".jpg", ".png"}, true);
    EXPECT_EQ(pictures, OVSyncSourceInfo("picture", "pictures", {".jpg", ".png"}, true));
    // The same extensions in another order make a different object.
    EXPECT_NE(pictures, OVSyncSourceInfo("picture", "pictures", {".png", ".jpg"}, true));
    EXPECT_NE(pictures, OVSyncSourceInfo("picture", "pictures", {".jpg", ".png"}, false));
    EXPECT_EQ(pictures.getSapiUri(), "picture");
    EXPECT_EQ(pictures.getSapiArrayKey(), "pictures");
}

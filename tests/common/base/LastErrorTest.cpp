#include "common/base/LastError.h"

#include <gtest/gtest.h>

TEST(LastError, SetFormatAndReset)
{
    EXPECT_EQ(getLastErrorCode(), 0);
    EXPECT_EQ(getLastErrorMsg(), "");

    setErrorF(800, "Data transformer '%s' unknown", "xyz");
    EXPECT_EQ(getLastErrorCode(), 800);
    EXPECT_EQ(getLastErrorMsg(), "Data transformer 'xyz' unknown");

    // An empty formatted text keeps the previous message beside the new code.
    setErrorF(3, "%s", "");
    EXPECT_EQ(getLastErrorCode(), 3);
    EXPECT_EQ(getLastErrorMsg(), "Data transformer 'xyz' unknown");

    setError(5, nullptr);
    EXPECT_EQ(getLastErrorCode(), 5);
    EXPECT_EQ(getLastErrorMsg(), "");

    resetError();
    EXPECT_EQ(getLastErrorCode(), 0);
    EXPECT_EQ(getLastErrorMsg(), "");
}

TEST(LastError, LongMessagesAreCut)
{
    // The error is the process's: the next test starts from none.
    struct ResetAtEnd
    {
        ~ResetAtEnd() { resetError(); }
    } resetAtEnd;
    const std::string longText(2000, 'm');
    setError(1, longText.c_str());
    EXPECT_EQ(getLastErrorMsg(), longText.substr(0, 511));
    setErrorF(2, "%s!", longText.c_str());
    EXPECT_EQ(getLastErrorMsg(), longText.substr(0, 511));
}

#include "core/engine/SyncOptionManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The argument vector as main gets it: the program, the arguments, a null entry.
class Argv
{
public:
    explicit Argv(std::vector<std::string> arguments)
        : m_texts(std::move(arguments))
    {
        m_texts.insert(m_texts.begin(), "syncclient-sync");
        for (const std::string &text : m_texts)
            m_pointers.push_back(text.c_str());
        m_pointers.push_back(nullptr);
    }
    const char *const *get() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<const char *> m_pointers;
};

// Each command line with what the engine reads from it: whether it parses, the error text, the
// refresh option and the user-name value.
TEST(SyncOptionManagerTest, CommandLines)
{
    const struct
    {
        std::vector<std::string> arguments;
        bool parsed;
        const char *error;
        bool refresh;
        const char *userName;
    } cases[] = {
        {{}, true, "", false, ""},
        {{"-r"}, true, "", true, ""},
        {{"--refresh"}, true, "", true, ""},
        {{"--verbose"}, true, "", false, ""},
        {{"-v", "-r", "-l", "-m"}, true, "", true, ""},
        {{"--refresh", "--username", "ann", "--password", "secret", "--serverurl", "http://127.0.0.1:1"},
         true, "", true, "ann"},
        {{"-G", "g", "-V", "v", "-M", "/mnt", "-L", "label", "-f", "folder", "--mount-drive", "-r"},
         true, "", true, ""},
        // Names are exact: case, prefixes and joined values are not understood.
        {{"-R"}, false, R"(unrecognized option "-R")", false, ""},
        {{"--REFRESH"}, false, R"(unrecognized option "--REFRESH")", false, ""},
        {{"--ref"}, false, R"(unrecognized option "--ref")", false, ""},
        {{"--refresh=1"}, false, R"(unrecognized option "--refresh=1")", false, ""},
        {{"--username=ann"}, false, R"(unrecognized option "--username=ann")", false, ""},
        {{"-rv"}, false, R"(unrecognized option "-rv")", false, ""},
        {{""}, false, R"(unrecognized option "")", false, ""},
        // "--cancel" is no option of the table: the entry handles it before parsing.
        {{"--cancel"}, false, R"(unrecognized option "--cancel")", false, ""},
        {{"-r", "now"}, false, R"(unrecognized option "now")", true, ""},
        // A missing argument names the short form, whichever form was given.
        {{"-u"}, false, R"(option "-u" requires an argument)", false, ""},
        {{"-r", "--username"}, false, R"(option "-u" requires an argument)", true, ""},
        {{"--password"}, false, R"(option "-p" requires an argument)", false, ""},
        // A value is never read as an option, even when it starts with a dash.
        {{"-u", "-r"}, true, "", false, "-r"},
        {{"-u", "--cancel", "--refresh"}, true, "", true, "--cancel"},
        // Of an option given twice the first value stays.
        {{"-u", "ann", "--username", "bob"}, true, "", false, "ann"},
    };
    for (const auto &c : cases) {
        std::string label;
        for (const std::string &argument : c.arguments)
            label += "[" + argument + "]";
        SyncOptionManager options;
        const Argv argv(c.arguments);
        EXPECT_EQ(options.parseCommandLine(argv.get()), c.parsed) << label;
        EXPECT_EQ(options.getLastErrorMessage(), c.error) << label;
        EXPECT_EQ(options.isOptionSet(SyncOptionManager::m_refreshOptionNameShort), c.refresh) << label;
        EXPECT_EQ(options.getOptionValue(SyncOptionManager::m_userNameOptionNameShort), c.userName) << label;
    }
}

// Options are found by their short name only.
TEST(SyncOptionManagerTest, OptionsAreLookedUpByShortName)
{
    SyncOptionManager options;
    const Argv argv({"--refresh", "--serverurl", "http://127.0.0.1:1"});
    ASSERT_TRUE(options.parseCommandLine(argv.get()));
    EXPECT_TRUE(options.isOptionSet("-r"));
    EXPECT_FALSE(options.isOptionSet("--refresh"));
    EXPECT_FALSE(options.isOptionSet(""));
    EXPECT_FALSE(options.isOptionSet("-l"));
    EXPECT_EQ(options.getOptionValue("-s"), "http://127.0.0.1:1");
    EXPECT_EQ(options.getOptionValue("--serverurl"), "");
    EXPECT_EQ(options.getOptionValue("-r"), "");
    EXPECT_EQ(options.getOptionValue(""), "");
    EXPECT_EQ(options.getHelpMessage(), "");
}

// Vectors the parser cannot read are failures with their own text, not crashes.
TEST(SyncOptionManagerTest, VectorsWithoutArguments)
{
    SyncOptionManager options;
    EXPECT_FALSE(options.parseCommandLine(nullptr));
    EXPECT_EQ(options.getLastErrorMessage(), "invalid argument list");

    // Not even the program's own entry: nothing to skip, nothing found.
    const char *const empty[] = {nullptr};
    SyncOptionManager fresh;
    EXPECT_TRUE(fresh.parseCommandLine(empty));
    EXPECT_FALSE(fresh.isOptionSet("-r"));
}

// A later parse forgets what an earlier one found.
TEST(SyncOptionManagerTest, EachParseStartsAfresh)
{
    SyncOptionManager options;
    ASSERT_TRUE(options.parseCommandLine(Argv({"-r", "-u", "ann"}).get()));
    ASSERT_TRUE(options.parseCommandLine(Argv({"-v"}).get()));
    EXPECT_FALSE(options.isOptionSet("-r"));
    EXPECT_EQ(options.getOptionValue("-u"), "");
}

TEST(GetOptTest, TheParserThrowsItsOwnExceptions)
{
    GetOpt::option_parser parser;
    const Argv argv({"-x"});
    EXPECT_THROW(parser.parse(argv.get(), {}), GetOpt::invalid_opts_list);
    try {
        parser.parse(argv.get(), {{"-r", "--refresh", false, {}}});
        FAIL() << "no exception";
    } catch (const GetOpt::unrecognized_option &error) {
        EXPECT_EQ(error.argument(), "-x");
    }
    try {
        parser.parse(Argv({"--username"}).get(), {{"-u", "--username", true, {}}});
        FAIL() << "no exception";
    } catch (const GetOpt::mandatory_option_arg_missing &error) {
        EXPECT_EQ(error.option(), "-u");
        EXPECT_STREQ(error.what(), R"(option "-u" requires an argument)");
    }

    GetOpt::option found{"-q", "--q", false, "untouched"};
    EXPECT_FALSE(parser.get_option("-u", found));
    EXPECT_EQ(found.value, "untouched");
}

TEST(GetOptTest, OptionsCompareByNames)
{
    const GetOpt::option refresh{"-r", "--refresh", false, {}};
    EXPECT_TRUE(refresh == "-r");
    EXPECT_TRUE(refresh == std::string("--refresh"));
    EXPECT_FALSE(refresh == "--refres");
    EXPECT_FALSE(refresh == static_cast<const char *>(nullptr));
    EXPECT_TRUE(refresh == (GetOpt::option{"-r", "--other", true, "x"}));
    EXPECT_TRUE(refresh == (GetOpt::option{"-x", "--refresh", false, {}}));
    EXPECT_FALSE(refresh == (GetOpt::option{"-x", "--other", false, {}}));
}

} // namespace

#pragma once

#include <exception>
#include <map>
#include <string>
#include <vector>

// A small command-line parser: exact option names only (no prefixes, no "--name=value"), each
// option with a short and a long name and at most one argument. Problems are thrown as
// getopt_exception; callers turn them into a status.
namespace GetOpt {

struct option
{
    std::string shortName;
    std::string longName;
    bool takesArgument = false;
    std::string value;

    bool operator==(const option &other) const;
    bool operator==(const std::string &text) const;
    bool operator==(const char *text) const;
};

class getopt_exception : public std::exception
{
public:
    explicit getopt_exception(std::string message)
        : m_message(std::move(message))
    {
    }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

class invalid_arg_list : public getopt_exception
{
public:
    invalid_arg_list()
        : getopt_exception("invalid argument list")
    {
    }
};

class invalid_opts_list : public getopt_exception
{
public:
    invalid_opts_list()
        : getopt_exception("invalid options list")
    {
    }
};

class mandatory_option_arg_missing : public getopt_exception
{
public:
    explicit mandatory_option_arg_missing(const std::string &shortName)
        : getopt_exception("option \"" + shortName + "\" requires an argument")
        , m_option(shortName)
    {
    }
    const std::string &option() const { return m_option; }

private:
    std::string m_option;
};

class unrecognized_option : public getopt_exception
{
public:
    explicit unrecognized_option(const std::string &argument)
        : getopt_exception("unrecognized option \"" + argument + "\"")
        , m_argument(argument)
    {
    }
    const std::string &argument() const { return m_argument; }

private:
    std::string m_argument;
};

class option_parser
{
public:
    // argv ends with a null entry; its first element, the program, is skipped. Options found are
    // kept by short name; of an option given twice the first stays.
    void parse(const char *const *argv, const std::vector<option> &options);

    bool check_option(const std::string &shortName) const;
    bool get_option(const std::string &shortName, option &found) const;

private:
    std::map<std::string, option> m_found;
};

} // namespace GetOpt

#pragma once

#include "core/engine/GetOpt.h"

#include <string>
#include <vector>

// The engine's command line. Only the refresh option changes what the engine does; the others
// are accepted with their arguments and have no effect. "--cancel" is not among them: the entry
// looks for it before parsing, and only while another engine runs.
class SyncOptionManager
{
public:
    static const std::string m_refreshOptionNameShort;
    static const std::string m_refreshOptionNameLong;
    static const std::string m_loginOptionNameShort;
    static const std::string m_loginOptionNameLong;
    static const std::string m_userNameOptionNameShort;
    static const std::string m_userNameOptionNameLong;
    static const std::string m_passwordOptionNameShort;
    static const std::string m_passwordOptionNameLong;
    static const std::string m_serverUrlOptionNameShort;
    static const std::string m_serverUrlOptionNameLong;
    static const std::string m_mountDriveOptionNameShort;
    static const std::string m_mountDriveOptionNameLong;
    static const std::string m_driveGuidOptionNameShort;
    static const std::string m_driveGuidOptionNameLong;
    static const std::string m_driveVolumeOptionNameShort;
    static const std::string m_driveVolumeOptionNameLong;
    static const std::string m_driveMountPointOptionNameShort;
    static const std::string m_driveMountPointOptionNameLong;
    static const std::string m_driveLabelOptionNameShort;
    static const std::string m_driveLabelOptionNameLong;
    static const std::string m_verboseOptionNameShort;
    static const std::string m_verboseOptionNameLong;
    static const std::string m_magicFolderOptionNameShort;
    static const std::string m_magicFolderOptionNameLong;

    SyncOptionManager();

    // argv as main gets it, ending with a null entry. False, with the reason in
    // getLastErrorMessage, when the command line does not fit the option table.
    bool parseCommandLine(const char *const *argv);

    // By short name only.
    bool isOptionSet(const std::string &shortName) const;
    std::string getOptionValue(const std::string &shortName) const;

    // The options carry no help texts.
    std::string getHelpMessage() const;
    const std::string &getLastErrorMessage() const;

private:
    GetOpt::option_parser m_parser;
    std::vector<GetOpt::option> m_options;
    std::string m_lastError;
};

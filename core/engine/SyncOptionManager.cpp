/*
 * Holds the table of options the engine accepts and hands it to the parser together with the
 * command line. Parser exceptions stop here and become a false return with a stored message, so
 * callers need no try block. The queries read the parser's results, so parsing has to come first;
 * before it, no option counts as set.
 */
#include "core/engine/SyncOptionManager.h"

// Dashes are part of the names, since the parser compares whole arguments: "-r" and "--refresh"
// match, "r" does not. The short form is also the key for the queries.
const std::string SyncOptionManager::m_refreshOptionNameShort = "-r";
const std::string SyncOptionManager::m_refreshOptionNameLong = "--refresh";
const std::string SyncOptionManager::m_loginOptionNameShort = "-l";
const std::string SyncOptionManager::m_loginOptionNameLong = "--login";
const std::string SyncOptionManager::m_userNameOptionNameShort = "-u";
const std::string SyncOptionManager::m_userNameOptionNameLong = "--username";
const std::string SyncOptionManager::m_passwordOptionNameShort = "-p";
const std::string SyncOptionManager::m_passwordOptionNameLong = "--password";
const std::string SyncOptionManager::m_serverUrlOptionNameShort = "-s";
const std::string SyncOptionManager::m_serverUrlOptionNameLong = "--serverurl";
const std::string SyncOptionManager::m_mountDriveOptionNameShort = "-m";
const std::string SyncOptionManager::m_mountDriveOptionNameLong = "--mount-drive";
const std::string SyncOptionManager::m_driveGuidOptionNameShort = "-G";
const std::string SyncOptionManager::m_driveGuidOptionNameLong = "--drive-guid";
const std::string SyncOptionManager::m_driveVolumeOptionNameShort = "-V";
const std::string SyncOptionManager::m_driveVolumeOptionNameLong = "--drive-volume";
const std::string SyncOptionManager::m_driveMountPointOptionNameShort = "-M";
const std::string SyncOptionManager::m_driveMountPointOptionNameLong = "--mount-point";
const std::string SyncOptionManager::m_driveLabelOptionNameShort = "-L";
const std::string SyncOptionManager::m_driveLabelOptionNameLong = "--drive-label";
const std::string SyncOptionManager::m_verboseOptionNameShort = "-v";
const std::string SyncOptionManager::m_verboseOptionNameLong = "--verbose";
const std::string SyncOptionManager::m_magicFolderOptionNameShort = "-f";
const std::string SyncOptionManager::m_magicFolderOptionNameLong = "--magic-folder";

// Each row gives the short name, the long name, whether an argument follows, and an empty value.
// The names are copied from the static strings above, which must be initialized before an object
// is built; main builds its own once it runs.
SyncOptionManager::SyncOptionManager()
    : m_options{
        {m_refreshOptionNameShort, m_refreshOptionNameLong, false, {}},
        {m_loginOptionNameShort, m_loginOptionNameLong, false, {}},
        {m_userNameOptionNameShort, m_userNameOptionNameLong, true, {}},
        {m_passwordOptionNameShort, m_passwordOptionNameLong, true, {}},
        {m_serverUrlOptionNameShort, m_serverUrlOptionNameLong, true, {}},
        {m_mountDriveOptionNameShort, m_mountDriveOptionNameLong, false, {}},
        {m_driveGuidOptionNameShort, m_driveGuidOptionNameLong, true, {}},
        {m_driveVolumeOptionNameShort, m_driveVolumeOptionNameLong, true, {}},
        {m_driveMountPointOptionNameShort, m_driveMountPointOptionNameLong, true, {}},
        {m_driveLabelOptionNameShort, m_driveLabelOptionNameLong, true, {}},
        {m_verboseOptionNameShort, m_verboseOptionNameLong, false, {}},
        {m_magicFolderOptionNameShort, m_magicFolderOptionNameLong, true, {}},
    }
{
}

// Options matched before the failing argument stay set after a false return: "-r --bogus" fails,
// yet "-r" is found.
bool SyncOptionManager::parseCommandLine(const char *const *argv)
{
    try {
        m_parser.parse(argv, m_options);
    } catch (const GetOpt::getopt_exception &error) {
        // Copied, because the text belongs to the exception, which ends with this block. A later
        // success does not clear it.
        m_lastError = error.what();
        return false;
    }
    return true;
}

bool SyncOptionManager::isOptionSet(const std::string &shortName) const
{
    return m_parser.check_option(shortName);
}

// Empty for an option that is absent, takes no argument, or was given an empty one; isOptionSet
// tells the first case from the others.
std::string SyncOptionManager::getOptionValue(const std::string &shortName) const
{
    GetOpt::option found;
    return m_parser.get_option(shortName, found) ? found.value : std::string();
}

std::string SyncOptionManager::getHelpMessage() const
{
    return std::string();
}

const std::string &SyncOptionManager::getLastErrorMessage() const
{
    return m_lastError;
}

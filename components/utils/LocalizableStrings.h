/*
 * Holds the user interface texts as compile-time pointers, so no matching .cpp is needed.
 * QT_TRANSLATE_NOOP leaves the literal as it is and only marks it for lupdate under the QObject
 * context, which is the one DateTimeFormatter asks through QObject::tr(). The English text itself
 * is the lookup key: changing one character orphans its translations, and the English shows until
 * the catalogues are updated. Members with the same text share one translation, whatever their
 * names. Tokens in braces must survive translation letter for letter, or the replacement finds
 * nothing.
 */
#pragma once

#include <QtGlobal>

// The English source texts of the tray application's user interface. Every use passes a text
// through Qt translation, then replaces its {placeholder} tokens.
struct LocalizableStrings
{
    // getLastUpdateTime() adds one space and the filled DATE_AT_TIME, so the text ends at the
    // colon: Last Update: Today at 9:05.
    static constexpr const char *LAST_UPDATE = QT_TRANSLATE_NOOP("QObject", "Last Update:");
    // {date} takes TODAY, YESTERDAY or a formatted date. A translation may swap the two tokens,
    // since each is replaced by name and not by position.
    static constexpr const char *DATE_AT_TIME = QT_TRANSLATE_NOOP("QObject", "{date} at {time}");
    static constexpr const char *TODAY = QT_TRANSLATE_NOOP("QObject", "Today");
    static constexpr const char *YESTERDAY = QT_TRANSLATE_NOOP("QObject", "Yesterday");
    // A QDateTime::toString() pattern and not a text to show: 5 March 2024 becomes 2024/3/5. A
    // translation may reorder the parts or change the separators, but must keep y, M and d as
    // pattern letters; a lower-case m would mean minutes.
    static constexpr const char *DATE_FORMAT = QT_TRANSLATE_NOOP("QObject", "yyyy/M/d");
    // getUpdatedTime() shows the clock time for today only; the yesterday text has no token and
    // the dated one carries just {date}.
    static constexpr const char *TRAY_UPDATED_TODAY = QT_TRANSLATE_NOOP("QObject", "Updated at {time}");
    static constexpr const char *TRAY_UPDATED_YESTERDAY = QT_TRANSLATE_NOOP("QObject", "Updated yesterday");
    static constexpr const char *TRAY_UPDATED_ON = QT_TRANSLATE_NOOP("QObject", "Updated on {date}");
    static constexpr const char *NO_BRANDING_PLUGIN = QT_TRANSLATE_NOOP("QObject", "No branding plugin has been found");
    static constexpr const char *NO_SYSTEM_TRAY =
        QT_TRANSLATE_NOOP("QObject", "System tray cannot be detected on this system");
    // handleRtl() looks up this same source text to choose the layout direction. A right-to-left
    // catalogue therefore needs it in its own script: a translation left as Latin OK keeps the
    // whole layout left-to-right.
    static constexpr const char *OK_ = QT_TRANSLATE_NOOP("QObject", "OK");
    // The same word appears again as SECURE_LINK_CANCEL, MAKE_PRIVATE_CANCEL and
    // ADD_EMAIL_ADDRESS_CANCEL. All four share one catalogue entry, so a single dialog cannot get
    // its own translation of it.
    static constexpr const char *CANCEL = QT_TRANSLATE_NOOP("QObject", "Cancel");
    static constexpr const char *IGNORE_ = QT_TRANSLATE_NOOP("QObject", "Ignore");
    static constexpr const char *WEB_VIEW_SSL_ERROR = QT_TRANSLATE_NOOP("QObject", "Your connection is not secure");
    static constexpr const char *OPERATION_NOT_ALLOWED =
        QT_TRANSLATE_NOOP("QObject", "This operation is not allowed when offline, please try again later");
    static constexpr const char *NEW_SOFTWARE_AVAILABLE =
        QT_TRANSLATE_NOOP("QObject", "A new software version is available");
    static constexpr const char *UPGRADE_NOW = QT_TRANSLATE_NOOP("QObject", "Do you want to upgrade now?");
    static constexpr const char *NO_FILE_MANAGER = QT_TRANSLATE_NOOP(
        "QObject", "No file manager could be started to show this folder. You find it here:\n{path}");
    // Two versions are named: with {version} 2.1 and {current} 2.0 it reads "2.1 is ready to
    // install (you have 2.0)". Swapping the values would seem to offer the user a step back.
    static constexpr const char *NEW_SOFTWARE_VERSION =
        QT_TRANSLATE_NOOP("QObject", "{APPNAME} {version} is ready to install (you have {current}).");
    static constexpr const char *NEW_SOFTWARE_INSTALL_ERROR =
        QT_TRANSLATE_NOOP("QObject", "Something went wrong during the upgrade.\nPlease download the latest version.");

    // The tray: status, balloons, quota, panel, rows and the about box.
    static constexpr const char *RECEIVING_UPDATES = QT_TRANSLATE_NOOP("QObject", "Receiving updates...");
    // The indexing texts go from no count to a count: INDEXING_PREPARING and INDEXING need no
    // numbers, INDEXING_ITEM needs both, as in Indexing item 3 of 120.
    static constexpr const char *INDEXING_PREPARING = QT_TRANSLATE_NOOP("QObject", "Preparing to index...");
    static constexpr const char *INDEXING = QT_TRANSLATE_NOOP("QObject", "Indexing...");
    static constexpr const char *INDEXING_ITEM = QT_TRANSLATE_NOOP("QObject", "Indexing item {number} of {total}");
    // The line breaks are part of the key and give the message its three lines; a translation sets
    // its own breaks to suit its length.
    static constexpr const char *INDEXING_MESSAGE = QT_TRANSLATE_NOOP("QObject", "We are indexing your {APPNAME} folder\nto be compatible with this version.\nThis operation could take a while.");
    static constexpr const char *CANCELING = QT_TRANSLATE_NOOP("QObject", "Canceling...");
    // Carries its own Last Update: prefix, so it is complete as it is; putting LAST_UPDATE in
    // front would repeat it. A change of wording in LAST_UPDATE has to be made here too.
    static constexpr const char *CANCELED = QT_TRANSLATE_NOOP("QObject", "Last Update: Canceled");
    // Advises a retry, so it suits failures that may pass by themselves. ERROR_FATAL instead asks
    // for a reinstall and suits those that will not.
    static constexpr const char *ERROR_GENERIC = QT_TRANSLATE_NOOP("QObject", "Update failed. Try again later.");
    // The two storage texts differ in whose space ran out and so in the remedy: here the account
    // online, in ERROR_CLIENT_QUOTA the disk of this computer. Swapping them would send the user
    // to the wrong place.
    static constexpr const char *ERROR_SERVER_QUOTA_NOADMIN = QT_TRANSLATE_NOOP("QObject", "Insufficient online storage, please upgrade your account to add more space");
    static constexpr const char *ERROR_CLIENT_QUOTA = QT_TRANSLATE_NOOP("QObject", "Insufficient computer storage, please remove items to free up space");
    static constexpr const char *ERROR_AUTH = QT_TRANSLATE_NOOP("QObject", "Authentication failed, check your username and password");
    static constexpr const char *ERROR_FATAL = QT_TRANSLATE_NOOP("QObject", "An unexpected issue occurred. Please download the latest version and make sure you uninstall the current one before reinstalling.");
    static constexpr const char *GRACE_PERIOD_TRAY_MESSAGE = QT_TRANSLATE_NOOP("QObject", "Expired account, content sync is not available");
    static constexpr const char *GRACE_PERIOD_ERROR_POPUP = QT_TRANSLATE_NOOP("QObject", "This account is going to be disabled! Please renew your subscription or contact your admin.");
    static constexpr const char *ERROR_ROOT_FOLDER_UNAVAILABLE = QT_TRANSLATE_NOOP("QObject", "Currently unable to retrieve {APPNAME} folder, please check the folder location");
    // Claims that there is no connection at all. When the network works and just the server is
    // silent, OFFLINE_SERVER_UNREACHABLE is the true statement.
    static constexpr const char *OFFLINE = QT_TRANSLATE_NOOP("QObject", "Offline. No connections are available.");
    static constexpr const char *OFFLINE_PROXY_AUTH_ERROR = QT_TRANSLATE_NOOP("QObject", "Authentication error, please check your proxy settings");
    static constexpr const char *SYNC_DISABLED = QT_TRANSLATE_NOOP("QObject", "Syncing disabled");
    static constexpr const char *UPDATING_CONTACTS = QT_TRANSLATE_NOOP("QObject", "Updating contacts");
    static constexpr const char *UPLOADING = QT_TRANSLATE_NOOP("QObject", "Uploading...");
    static constexpr const char *DOWNLOADING = QT_TRANSLATE_NOOP("QObject", "Downloading...");
    // The items the last refresh left unsynced: the panel's link, its window and the reasons.
    static constexpr const char *NOT_SYNCED_ONE = QT_TRANSLATE_NOOP("QObject", "1 item not synced");
    // The count is a plain token and not Qt's %n, so a catalogue's plural forms do not fill it.
    // The singular has its own text in NOT_SYNCED_ONE, and this one is meant for counts from 2
    // upwards.
    static constexpr const char *NOT_SYNCED_MANY = QT_TRANSLATE_NOOP("QObject", "{number} items not synced");
    static constexpr const char *NOT_SYNCED_TITLE = QT_TRANSLATE_NOOP("QObject", "Items not synced");
    // Ends in a colon because the items follow it; NOT_SYNCED_ITEM and NOT_SYNCED_REASON name the
    // two things told about each.
    static constexpr const char *NOT_SYNCED_INTRO = QT_TRANSLATE_NOOP("QObject", "The last update left these items out:");
    static constexpr const char *NOT_SYNCED_ITEM = QT_TRANSLATE_NOOP("QObject", "Item");
    static constexpr const char *NOT_SYNCED_REASON = QT_TRANSLATE_NOOP("QObject", "Reason");
    static constexpr const char *NOT_SYNCED_CLOSE = QT_TRANSLATE_NOOP("QObject", "Close");
    // From here to NOT_SYNCED_FAILED the texts are reasons to stand beside an item already named,
    // so none of them holds {itemName}. Many have a twin among the ERROR_CLIENT_ texts that names
    // the item in a full sentence; when a rule about what is synced changes, both wordings have to
    // follow.
    static constexpr const char *NOT_SYNCED_PERMISSIONS = QT_TRANSLATE_NOOP("QObject", "No permission to save it in the cloud");
    static constexpr const char *NOT_SYNCED_INVALID_CHARS = QT_TRANSLATE_NOOP("QObject", "Its name holds characters that are not allowed");
    static constexpr const char *NOT_SYNCED_INVALID_CHARS_PATH = QT_TRANSLATE_NOOP("QObject", "A folder's name on its path holds characters that are not allowed");
    static constexpr const char *NOT_SYNCED_NAME_TOO_LONG = QT_TRANSLATE_NOOP("QObject", "Its name is too long for this computer");
    // Name and path lengths are separate limits: a short name deep in many folders can still give
    // too long a path.
    static constexpr const char *NOT_SYNCED_PATH_TOO_LONG = QT_TRANSLATE_NOOP("QObject", "Its path is too long for this computer");
    static constexpr const char *NOT_SYNCED_INVALID_SIZE = QT_TRANSLATE_NOOP("QObject", "The server gives it a size that is not valid");
    // Three texts concern links and are not interchangeable: here the link's target lies outside
    // the synced folder, NOT_SYNCED_LINK_IN_PLACE means that a local link occupies the item's
    // spot, and NOT_SYNCED_LINK means that the item is itself a link.
    static constexpr const char *NOT_SYNCED_LINK_OUTSIDE = QT_TRANSLATE_NOOP("QObject", "It links to a file outside the synced folder");
    static constexpr const char *NOT_SYNCED_LINK_IN_PLACE = QT_TRANSLATE_NOOP("QObject", "A link on this computer stands in its place");
    static constexpr const char *NOT_SYNCED_UNREADABLE = QT_TRANSLATE_NOOP("QObject", "It cannot be read on this computer: check its permissions");
    static constexpr const char *NOT_SYNCED_LINK = QT_TRANSLATE_NOOP("QObject", "It is a link on this computer; links are not synced");
    static constexpr const char *NOT_SYNCED_EMPTY = QT_TRANSLATE_NOOP("QObject", "Empty files are not synced");
    static constexpr const char *NOT_SYNCED_NOT_A_FILE = QT_TRANSLATE_NOOP("QObject", "It is neither a file nor a folder");
    static constexpr const char *NOT_SYNCED_RESERVED_NAME = QT_TRANSLATE_NOOP("QObject", "Its name is reserved for the sync's own data");
    // The obstacle is how this computer treats the name, unlike NOT_SYNCED_RESERVED_NAME, which is
    // about names the sync keeps for its own data.
    static constexpr const char *NOT_SYNCED_HIDDEN_NAME = QT_TRANSLATE_NOOP("QObject", "Its name is hidden on this computer: hidden items are not synced");
    // Unicode can write the same visible name in two ways: é as the one code point U+00E9, or as e
    // followed by U+0301. The two look alike on screen, so the text has to mention the form to
    // make sense.
    static constexpr const char *NOT_SYNCED_NAME_CLASH = QT_TRANSLATE_NOOP("QObject", "Another item here has the same name in another Unicode form");
    // A passing state: the text promises a later sync, so it does not fit an item that has been
    // given up on.
    static constexpr const char *NOT_SYNCED_STILL_BEING_WRITTEN = QT_TRANSLATE_NOOP("QObject", "It is still being written: it is synced once it is finished");
    static constexpr const char *NOT_SYNCED_TOO_LARGE = QT_TRANSLATE_NOOP("QObject", "Too large to be synced");
    static constexpr const char *NOT_SYNCED_TYPE = QT_TRANSLATE_NOOP("QObject", "Files of this type are not synced");
    // NOT_SYNCED_INVALID_CONTENT concerns content the server turned down,
    // NOT_SYNCED_MISSING_BINARY content the server does not have.
    static constexpr const char *NOT_SYNCED_INVALID_CONTENT = QT_TRANSLATE_NOOP("QObject", "The server refused its content");
    static constexpr const char *NOT_SYNCED_MISSING_BINARY = QT_TRANSLATE_NOOP("QObject", "Its content is missing on the server");
    static constexpr const char *NOT_SYNCED_VIRUS = QT_TRANSLATE_NOOP("QObject", "A virus was found in it");
    // This reason and the next two name no cause: this one is for the way down,
    // NOT_SYNCED_NOT_UPLOADED for the way up, and NOT_SYNCED_FAILED tells not even the direction.
    // A more exact reason from above serves the user better.
    static constexpr const char *NOT_SYNCED_NOT_PLACED = QT_TRANSLATE_NOOP("QObject", "Could not be saved on this computer");
    static constexpr const char *NOT_SYNCED_NOT_UPLOADED = QT_TRANSLATE_NOOP("QObject", "Could not be uploaded");
    static constexpr const char *NOT_SYNCED_FAILED = QT_TRANSLATE_NOOP("QObject", "Could not be synced");
    // Offline while the network is up: the server alone does not answer.
    static constexpr const char *OFFLINE_SERVER_UNREACHABLE = QT_TRANSLATE_NOOP("QObject", "Offline. The server cannot be reached.");
    // From here to ERROR_CLIENT_STILL_BEING_WRITTEN each text is a full sentence opening with
    // {itemName}, so it can be shown alone. The name may begin with a lower-case letter, as file
    // names do, and a translation may move the token elsewhere.
    static constexpr const char *ERROR_CLIENT_ITEM_INSUFFICIENT_PERMISSIONS = QT_TRANSLATE_NOOP("QObject", "{itemName} could not be saved in the cloud due to insufficient permissions");
    static constexpr const char *ERROR_CLIENT_FILE_INVALID = QT_TRANSLATE_NOOP("QObject", "{itemName} could not be saved locally due to invalid characters, please check it on the Web");
    // A folder that cannot be created takes its whole content with it, so folders need a text
    // apart from files.
    static constexpr const char *ERROR_CLIENT_FOLDER_INVALID = QT_TRANSLATE_NOOP("QObject", "{itemName} and all of its content could not be saved locally due to invalid characters, please check it on the Web");
    static constexpr const char *ERROR_CLIENT_NAME_TOO_LONG = QT_TRANSLATE_NOOP("QObject", "{itemName} could not be saved locally because its name is too long for this computer");
    static constexpr const char *ERROR_CLIENT_PATH_TOO_LONG = QT_TRANSLATE_NOOP("QObject", "{itemName} could not be synced because its path is too long for this computer");
    static constexpr const char *ERROR_CLIENT_INVALID_SIZE = QT_TRANSLATE_NOOP("QObject", "{itemName} could not be saved locally because the server gives it a size that is not valid");
    // The direction is in the wording: this text and ERROR_CLIENT_UNREADABLE concern a local item
    // missing from the cloud, ERROR_CLIENT_HIDDEN_NAME a cloud item missing here.
    static constexpr const char *ERROR_CLIENT_LINK_OUTSIDE = QT_TRANSLATE_NOOP("QObject", "{itemName} is not saved in the cloud because it links to a file outside the synced folder");
    static constexpr const char *ERROR_CLIENT_LINK_IN_PLACE = QT_TRANSLATE_NOOP("QObject", "{itemName} is a link on this computer: nothing from the cloud is saved through it");
    static constexpr const char *ERROR_CLIENT_UNREADABLE = QT_TRANSLATE_NOOP("QObject", "{itemName} is not saved in the cloud because it cannot be read on this computer: check its permissions");
    static constexpr const char *ERROR_CLIENT_LINK = QT_TRANSLATE_NOOP("QObject", "{itemName} is a link on this computer and is not synced");
    static constexpr const char *ERROR_CLIENT_TYPE = QT_TRANSLATE_NOOP("QObject", "{itemName} is not synced: files of this type are left out");
    static constexpr const char *ERROR_CLIENT_TOO_LARGE = QT_TRANSLATE_NOOP("QObject", "{itemName} is too large to be synced");
    static constexpr const char *ERROR_CLIENT_EMPTY = QT_TRANSLATE_NOOP("QObject", "{itemName} is empty: empty files are not synced");
    static constexpr const char *ERROR_CLIENT_NOT_A_FILE = QT_TRANSLATE_NOOP("QObject", "{itemName} is not synced: it is neither a file nor a folder");
    static constexpr const char *ERROR_CLIENT_RESERVED_NAME = QT_TRANSLATE_NOOP("QObject", "{itemName} is not synced: its name is reserved for the sync's own data");
    static constexpr const char *ERROR_CLIENT_HIDDEN_NAME = QT_TRANSLATE_NOOP("QObject", "{itemName} is not saved on this computer: items with hidden names are not synced");
    static constexpr const char *ERROR_CLIENT_NAME_CLASH = QT_TRANSLATE_NOOP("QObject", "{itemName} is not synced: another item here has the same name in another Unicode form");
    static constexpr const char *ERROR_CLIENT_STILL_BEING_WRITTEN = QT_TRANSLATE_NOOP("QObject", "{itemName} is not saved in the cloud yet because it is still being written");
    static constexpr const char *ERROR_CLIENT_SHARED_FOLDER_MOVE = QT_TRANSLATE_NOOP("QObject", "Guest is not allowed to perform shared folder moving");
    // The copy holds the local version, the item's own name the server's.
    static constexpr const char *CONFLICTED_ITEM_NOTIFICATION = QT_TRANSLATE_NOOP("QObject", "A conflict on {itemName} has been detected: your version was kept as {copyName} in your {APPNAME} folder, and {itemName} now holds the version from the server.");
    // Takes the place of the text above when there is no name for the copy: without a value,
    // {copyName} would show up raw. In both texts {itemName} occurs twice, and QString::replace()
    // fills every occurrence.
    static constexpr const char *CONFLICTED_ITEM_NOTIFICATION_UNNAMED_COPY = QT_TRANSLATE_NOOP("QObject", "A conflict on {itemName} has been detected: your version was kept as a copy beside it in your {APPNAME} folder, and {itemName} now holds the version from the server.");
    static constexpr const char *INVALID_ITEM_CONTENT_NOTIFICATION = QT_TRANSLATE_NOOP("QObject", "{itemName} could not be saved in the cloud due to an invalid content");
    static constexpr const char *MISSING_BINARY_ITEM_NOTIFICATION = QT_TRANSLATE_NOOP("QObject", "{itemName} could not be saved locally due to a remote binary missing, please check it on the Web");
    static constexpr const char *ANTIVIRUS_VIRUS_MESSAGE = QT_TRANSLATE_NOOP("QObject", "Virus detected on {itemName}");
    // Two separate limits: this one is about the total number of folders, ERROR_FOLDERS_MAX_DEPTH
    // about how deep they nest, so deleting folders elsewhere helps only with the first.
    static constexpr const char *ERROR_FOLDERS_MAX_COUNT = QT_TRANSLATE_NOOP("QObject", "The operation could not be completed. You have reached the maximum number of total allowed folders.");
    static constexpr const char *ERROR_FOLDERS_MAX_DEPTH = QT_TRANSLATE_NOOP("QObject", "The operation could not be completed. You have reached the maximum level of allowed subfolders.");
    // A single item is named, several are counted, so the two texts need different values:
    // {itemName} here, {number} in NEW_ITEMS_NOTIFICATION.
    static constexpr const char *NEW_ITEM_NOTIFICATION = QT_TRANSLATE_NOOP("QObject", "{itemName} has been added to your {APPNAME} folder");
    static constexpr const char *NEW_ITEMS_NOTIFICATION = QT_TRANSLATE_NOOP("QObject", "{number} new items have been added to your {APPNAME} folder");
    static constexpr const char *LINK_GET_SUCCESS = QT_TRANSLATE_NOOP("QObject", "Link to {itemName} has been copied to your clipboard");
    static constexpr const char *LINK_GET_ERROR = QT_TRANSLATE_NOOP("QObject", "Error while getting link to {itemName}. Try again later.");
    static constexpr const char *SECURE_LINK_TITLE = QT_TRANSLATE_NOOP("QObject", "Link permissions");
    static constexpr const char *SECURE_LINK_DESC = QT_TRANSLATE_NOOP("QObject", "Apply permissions to {itemName}");
    // An open phrase completed by a duration: Disable this link in 7 days. A translation has to
    // fit with both SECURE_LINK_ONE_DAY and SECURE_LINK_DAYS after it.
    static constexpr const char *SECURE_LINK_EXPIRATION = QT_TRANSLATE_NOOP("QObject", "Disable this link in");
    static constexpr const char *SECURE_LINK_ONE_DAY = QT_TRANSLATE_NOOP("QObject", "1 day");
    // Needs a number other than 1, since "1 days" would be wrong; one day has its fixed text.
    static constexpr const char *SECURE_LINK_DAYS = QT_TRANSLATE_NOOP("QObject", "{days} days");
    static constexpr const char *SECURE_LINK_PASSWORD = QT_TRANSLATE_NOOP("QObject", "Require password");
    static constexpr const char *SECURE_LINK_PASSWORD_PLACEHOLDER = QT_TRANSLATE_NOOP("QObject", "Password");
    static constexpr const char *SECURE_LINK_OK = QT_TRANSLATE_NOOP("QObject", "Get link");
    static constexpr const char *SECURE_LINK_CANCEL = QT_TRANSLATE_NOOP("QObject", "Cancel");
    // Reading information about a link and getting the link itself are told apart, and each has a
    // waiting and an error text: this one goes with SECURE_LINK_GET_INFO_ERROR,
    // SECURE_LINK_GET_LINK_WAIT with LINK_GET_ERROR.
    static constexpr const char *SECURE_LINK_GET_INFO_WAIT = QT_TRANSLATE_NOOP("QObject", "Getting link information, please wait...");
    static constexpr const char *SECURE_LINK_GET_INFO_ERROR = QT_TRANSLATE_NOOP("QObject", "Error while getting link information. Try again later.");
    static constexpr const char *SECURE_LINK_GET_LINK_WAIT = QT_TRANSLATE_NOOP("QObject", "Getting link of {itemName}, please wait...");
    static constexpr const char *MAKE_PRIVATE_TITLE = QT_TRANSLATE_NOOP("QObject", "Make it private");
    // The quotation marks set the name off from the sentence, because a file name may hold spaces
    // and whole words. The second line tells the user that the step can be undone by sharing
    // again.
    static constexpr const char *MAKE_PRIVATE_DESC = QT_TRANSLATE_NOOP("QObject", "Are you sure you want to remove the shared link to '{itemName}'?\nYou may share this item again at any time.");
    static constexpr const char *MAKE_PRIVATE_REMOVE = QT_TRANSLATE_NOOP("QObject", "Remove");
    static constexpr const char *MAKE_PRIVATE_CANCEL = QT_TRANSLATE_NOOP("QObject", "Cancel");
    static constexpr const char *MAKE_PRIVATE_WAIT = QT_TRANSLATE_NOOP("QObject", "Please wait...");
    static constexpr const char *MAKE_PRIVATE_SUCCESS = QT_TRANSLATE_NOOP("QObject", "The link to {itemName} has been removed.");
    // Same text as VERIFY_EMAIL_ADDRESS_SUCCESS, hence one shared translation for the two. Wording
    // that differs between adding and verifying would need two different English texts.
    static constexpr const char *ADD_EMAIL_ADDRESS_SUCCESS = QT_TRANSLATE_NOOP("QObject", "A validation email has been sent to {email}");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_SUCCESS = QT_TRANSLATE_NOOP("QObject", "A validation email has been sent to {email}");
    static constexpr const char *QUOTA_EVALUATING = QT_TRANSLATE_NOOP("QObject", "Calculating space used");
    // Number and unit are separate tokens, so used and quota can have different units: 512 MB of 5
    // GB used. The closing brace belongs to the token, so replacing {used} does not touch
    // {usedUnit}.
    static constexpr const char *QUOTA_LIMITED = QT_TRANSLATE_NOOP("QObject", "{used} {usedUnit} of {quota} {quotaUnit} used");
    static constexpr const char *QUOTA_UNLIMITED = QT_TRANSLATE_NOOP("QObject", "{used} {usedUnit} used");
    static constexpr const char *QUOTA_WARNING_NOADMIN = QT_TRANSLATE_NOOP("QObject", "You're reaching the storage quota limit, please upgrade your account to add more space");
    static constexpr const char *FIRST_SYNC_COMPLETED = QT_TRANSLATE_NOOP("QObject", "Congratulations! Your {APPNAME} folder is now in sync and ready to use.");
    static constexpr const char *TRAY_QUOTA_OFFLINE = QT_TRANSLATE_NOOP("QObject", "Quota unavailable offline");
    // Disable and enable are a pair for one switch: the label names what a click will do, while
    // SYNC_DISABLED names the present state.
    static constexpr const char *TRAY_DISABLE_SYNC = QT_TRANSLATE_NOOP("QObject", "Disable syncing");
    static constexpr const char *TRAY_ENABLE_SYNC = QT_TRANSLATE_NOOP("QObject", "Enable syncing");
    static constexpr const char *TRAY_CHANGE_PREF = QT_TRANSLATE_NOOP("QObject", "Change Preferences");
    static constexpr const char *TRAY_ABOUT = QT_TRANSLATE_NOOP("QObject", "About");
    static constexpr const char *TRAY_QUIT = QT_TRANSLATE_NOOP("QObject", "Quit {APPNAME}");
    static constexpr const char *TRAY_GO_TO_WEBSITE = QT_TRANSLATE_NOOP("QObject", "Go to {APPNAME} website");
    static constexpr const char *TRAY_EDIT_SETTING = QT_TRANSLATE_NOOP("QObject", "Edit your settings");
    static constexpr const char *TRAY_CONTACTS = QT_TRANSLATE_NOOP("QObject", "Contacts");
    static constexpr const char *TRAY_UPDATE_NOW = QT_TRANSLATE_NOOP("QObject", "Update now");
    static constexpr const char *TRAY_CANCEL_UPDATE = QT_TRANSLATE_NOOP("QObject", "Cancel update");
    static constexpr const char *TRAY_RECENT_FILES = QT_TRANSLATE_NOOP("QObject", "Recent items");
    static constexpr const char *TRAY_NO_RECENT_FILES = QT_TRANSLATE_NOOP("QObject", "No files recently synced");
    static constexpr const char *TRAY_OPEN_DRIVE = QT_TRANSLATE_NOOP("QObject", "Open {APPNAME} folder");
    static constexpr const char *TRAY_OPEN_ROOT_FOLDER_UNAVAILABLE = QT_TRANSLATE_NOOP("QObject", "Unable to retrieve {APPNAME} folder");
    static constexpr const char *TRAY_GETLINK_ACTION = QT_TRANSLATE_NOOP("QObject", "Get link");
    static constexpr const char *ANTIVIRUS_VIRUS_DETECTED = QT_TRANSLATE_NOOP("QObject", "Virus detected");
    static constexpr const char *VALIDATING_ITEM = QT_TRANSLATE_NOOP("QObject", "Validating item...");
    static constexpr const char *ABOUT_DIALOG_TITLE = QT_TRANSLATE_NOOP("QObject", "About");
    static constexpr const char *ABOUT_DIALOG_BUILDNR = QT_TRANSLATE_NOOP("QObject", "Build nr.");
    static constexpr const char *ABOUT_DIALOG_LICENSE_INFORMATION = QT_TRANSLATE_NOOP("QObject", "Licensing information");
    // The login errors put the fault on the first line and the advice on the second. The line
    // break is part of the key and should be kept in translations.
    static constexpr const char *LOGIN_DIALOG_NETWORK_ERR =
        QT_TRANSLATE_NOOP("QObject", "Network error\nPlease check your connection");
    static constexpr const char *LOGIN_DIALOG_GENERIC_ERR =
        QT_TRANSLATE_NOOP("QObject", "An error occured\nPlease try again later");
    // Wrong credentials, which the user can correct at once; LOGIN_DIALOG_FORBIDDEN_ERR and
    // LOGIN_DIALOG_PAYMENT_REQUIRED_ERR are about an account that is refused and point to support.
    static constexpr const char *LOGIN_DIALOG_REMOTE_AUTH_ERR =
        QT_TRANSLATE_NOOP("QObject", "Authentication failed\nPlease check your username and password");
    static constexpr const char *LOGIN_DIALOG_FORBIDDEN_ERR =
        QT_TRANSLATE_NOOP("QObject", "Your account is not currently authorized to access the service\nPlease contact the Customer Support");
    static constexpr const char *LOGIN_DIALOG_PAYMENT_REQUIRED_ERR =
        QT_TRANSLATE_NOOP("QObject", "You are not currently authorized to access the service\n Please contact Customer Support");
    static constexpr const char *LOGIN_DIALOG_WAIT =
        QT_TRANSLATE_NOOP("QObject", "Login in progress, please wait...");
    static constexpr const char *LOGIN_DIALOG_USERNAME_PLACEHOLDER =
        QT_TRANSLATE_NOOP("QObject", "Enter your username");
    static constexpr const char *LOGIN_DIALOG_PASSWORD_PLACEHOLDER =
        QT_TRANSLATE_NOOP("QObject", "Enter your password");
    static constexpr const char *LOGIN_DIALOG_FORGOT =
        QT_TRANSLATE_NOOP("QObject", "Forgot your credentials?");
    static constexpr const char *LOGIN_DIALOG_SIGNUP =
        QT_TRANSLATE_NOOP("QObject", "Free Sign Up");
    static constexpr const char *LOGIN_DIALOG_LOGIN =
        QT_TRANSLATE_NOOP("QObject", "Login");
    static constexpr const char *LOGIN_DIALOG_KEEP_LOGGED_IN =
        QT_TRANSLATE_NOOP("QObject", "Keep me logged in");
    static constexpr const char *PROXYDIALOG_DESCRIPTION =
        QT_TRANSLATE_NOOP("QObject", "Please enter your proxy username and password");
    static constexpr const char *PROXYDIALOG_USERNAME_PLACEHOLDER =
        QT_TRANSLATE_NOOP("QObject", "Enter your proxy username");
    static constexpr const char *PROXYDIALOG_PASSWORD_PLACEHOLDER =
        QT_TRANSLATE_NOOP("QObject", "Enter your proxy password");
    static constexpr const char *TANDC_DIALOG_TITLE =
        QT_TRANSLATE_NOOP("QObject", "Terms of Use");
    static constexpr const char *TANDC_DIALOG_DISCLAIMER =
        QT_TRANSLATE_NOOP("QObject", "In order to proceed you need to accept Terms of Use");
    static constexpr const char *TANDC_DIALOG_VIEW =
        QT_TRANSLATE_NOOP("QObject", "View Terms of Use");
    static constexpr const char *TANDC_DIALOG_WAIT =
        QT_TRANSLATE_NOOP("QObject", "Please wait...");
    static constexpr const char *ACCEPT =
        QT_TRANSLATE_NOOP("QObject", "Accept");
    static constexpr const char *DECLINE =
        QT_TRANSLATE_NOOP("QObject", "Decline");
    static constexpr const char *ADD_EMAIL_ADDRESS_TITLE =
        QT_TRANSLATE_NOOP("QObject", "Add your email address");
    static constexpr const char *ADD_EMAIL_ADDRESS_DESC =
        QT_TRANSLATE_NOOP("QObject", "Having your email address in your profile is an easy way to contact you in case of important communications.");
    static constexpr const char *ADD_EMAIL_ADDRESS_ADD =
        QT_TRANSLATE_NOOP("QObject", "Add");
    static constexpr const char *ADD_EMAIL_ADDRESS_CANCEL =
        QT_TRANSLATE_NOOP("QObject", "Cancel");
    static constexpr const char *ADD_EMAIL_ADDRESS_OK =
        QT_TRANSLATE_NOOP("QObject", "Got it");
    static constexpr const char *ADD_EMAIL_ADDRESS_ALREADY_EXISTING_ERROR =
        QT_TRANSLATE_NOOP("QObject", "This email is already taken by another account");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_TITLE =
        QT_TRANSLATE_NOOP("QObject", "Verify your email address");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_OK =
        QT_TRANSLATE_NOOP("QObject", "Got it");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_VERIFY =
        QT_TRANSLATE_NOOP("QObject", "Verify");
    // The labels follow the state: VERIFY_EMAIL_ADDRESS_VERIFY fits VERIFY_EMAIL_ADDRESS_DESC,
    // where the address is merely unverified, and this one fits VERIFY_EMAIL_ADDRESS_RESEND_DESC,
    // which says that a mail is already out.
    static constexpr const char *VERIFY_EMAIL_ADDRESS_RESEND =
        QT_TRANSLATE_NOOP("QObject", "Resend");
    static constexpr const char *VERIFY_EMAIL_ADDRESS_DESC =
        QT_TRANSLATE_NOOP("QObject", "Your email address is not yet verified. Having your email address in your profile is an easy way to contact you in case of important communications.");
    // {email} shows where the mail went, so a mistyped address can be noticed. The text also
    // mentions a button in the mail, so it depends on how that mail is built.
    static constexpr const char *VERIFY_EMAIL_ADDRESS_RESEND_DESC =
        QT_TRANSLATE_NOOP("QObject", "A verification email has been sent to {email}. Click on the button available in the email to complete the verification process. If you don't find the message please check your spam folder.");
    static constexpr const char *YES = QT_TRANSLATE_NOOP("QObject", "Yes");
    static constexpr const char *NO = QT_TRANSLATE_NOOP("QObject", "No");
    static constexpr const char *CANCEL_DIALOG_WAIT = QT_TRANSLATE_NOOP("QObject", "Cancelling update, please wait...");
    static constexpr const char *SELSYNC_DIALOG_TITLE = QT_TRANSLATE_NOOP("QObject", "Selective Sync");
    // Leaving out a folder removes the local copy alone, as the second line says. Code that
    // applies the selection has to keep that promise: the removal must not be passed on to the
    // cloud.
    static constexpr const char *SELSYNC_DIALOG_DESC =
        QT_TRANSLATE_NOOP("QObject", "Only the selected folders will sync to this computer.\nDisabled folders will be removed but still available on cloud.");
    // Ends in a yes-or-no question, for which YES and NO are at hand. Yes means stopping the
    // update; a button labelled Cancel would be ambiguous here, as it could mean the update or the
    // dialog.
    static constexpr const char *SETTINGS_CANCEL_RUNNING_UPDATE =
        QT_TRANSLATE_NOOP("QObject", "An update is currently in progress. You can cancel the update to continue or wait for the update to finish.\nDo you want to cancel the update?");
    static constexpr const char *SETTINGS_GENERAL_TITLE = QT_TRANSLATE_NOOP("QObject", "General");
    static constexpr const char *SETTINGS_PROD_LABEL = QT_TRANSLATE_NOOP("QObject", "{APPNAME} folder");
    // Two names are filled in, {APPNAME} for the folder and {CLOUDSERVICE} for the web side. Both
    // need a value, or the raw token stays in the sentence.
    static constexpr const char *SETTINGS_PROD_DESCRIPTION =
        QT_TRANSLATE_NOOP("QObject", "Files and folders in {APPNAME} folder are automatically synced to your other computers and are made available on your phones, tablets or {CLOUDSERVICE}.");
    // UPGRADE_WIZARD_SELECTIVE_SYNC_DESC repeats this label in quotation marks. When the label or
    // its translation changes, the quoted words there must follow, or users will look for a button
    // they cannot find.
    static constexpr const char *SETTINGS_SELSYNC_BUTTON = QT_TRANSLATE_NOOP("QObject", "Selective sync...");
    static constexpr const char *SETTINGS_ACCOUNT = QT_TRANSLATE_NOOP("QObject", "Account");
    static constexpr const char *SETTINGS_LOGOUT_BUTTON = QT_TRANSLATE_NOOP("QObject", "Logout");
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_TITLE = QT_TRANSLATE_NOOP("QObject", "{APPNAME} folder location");
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_DESC =
        QT_TRANSLATE_NOOP("QObject", "You can choose a different location for your {APPNAME} folder. All of your content will be saved in it");
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_BUTTON = QT_TRANSLATE_NOOP("QObject", "Move");
    static constexpr const char *SETTINGS_AUTOSTART = QT_TRANSLATE_NOOP("QObject", "Autostart {APPNAME} when system starts");
    static constexpr const char *SETTINGS_CONTACTS = QT_TRANSLATE_NOOP("QObject", "Contacts");
    static constexpr const char *SETTINGS_ADVANCED_TITLE = QT_TRANSLATE_NOOP("QObject", "Advanced");
    static constexpr const char *SETTINGS_TROUBLESHOOTING = QT_TRANSLATE_NOOP("QObject", "Troubleshooting");
    static constexpr const char *SETTINGS_SENDLOG_DESC =
        QT_TRANSLATE_NOOP("QObject", "In case you encounter issues while using the application...");
    static constexpr const char *SETTINGS_SENDLOG_BUTTON = QT_TRANSLATE_NOOP("QObject", "View log...");
    static constexpr const char *SETTINGS_LOGOUT_WAIT = QT_TRANSLATE_NOOP("QObject", "Logout in progress, please wait...");
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_CHOOSE_ROOT_FOLDER_TITLE =
        QT_TRANSLATE_NOOP("QObject", "Choose your {APPNAME} folder location");
    // The reasons against a new location have a text each, so the user learns what to change: the
    // same folder, a place inside it, a network or removable drive, or a folder already present.
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_ERROR_SAME_FOLDER =
        QT_TRANSLATE_NOOP("QObject", "This folder is already your {APPNAME} folder");
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_ERROR_MOVE_IN_SUBFOLDER =
        QT_TRANSLATE_NOOP("QObject", "Cannot move inside {APPNAME} folder");
    // The two drive errors say created and not moved, so they fit a first choice of folder as well
    // as a later move.
    static constexpr const char *ROOT_FOLDER_SELECTION_NETWORK_DRIVE_ERROR =
        QT_TRANSLATE_NOOP("QObject", "Your {APPNAME} folder cannot be created on a network drive. Please choose another location.");
    static constexpr const char *ROOT_FOLDER_SELECTION_REMOVABLE_DRIVE_ERROR =
        QT_TRANSLATE_NOOP("QObject", "Your {APPNAME} folder cannot be created on a removable drive. Please choose another location.");
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_ERROR_FOLDER_EXISTS =
        QT_TRANSLATE_NOOP("QObject", "A {APPNAME} folder is already present");
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_CONFIRMATION =
        QT_TRANSLATE_NOOP("QObject", "Your {APPNAME} folder and all its content will be moved from the current location to {destinationPath}");
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_WAIT =
        QT_TRANSLATE_NOOP("QObject", "Moving {APPNAME} folder, please wait...");
    static constexpr const char *SETTINGS_MOVE_ROOT_FOLDER_ERROR_MOVE_RESULT =
        QT_TRANSLATE_NOOP("QObject", "Error trying to move {APPNAME} folder");
    static constexpr const char *SENDLOG_DIALOG_TITLE = QT_TRANSLATE_NOOP("QObject", "Troubleshooting");
    static constexpr const char *SENDLOG_DIALOG_CONFIRM =
        QT_TRANSLATE_NOOP("QObject", "In case you encounter issues while using the application...");
    static constexpr const char *SENDLOG_DIALOG_SEND = QT_TRANSLATE_NOOP("QObject", "Send");
    // SENDLOG_DIALOG_READING, SENDLOG_DIALOG_SENDING and SENDLOG_DIALOG_SENT follow each other in
    // time, with SENDLOG_DIALOG_ERROR in place of the last when sending fails.
    static constexpr const char *SENDLOG_DIALOG_READING = QT_TRANSLATE_NOOP("QObject", "Reading log files...");
    static constexpr const char *SENDLOG_DIALOG_SENDING = QT_TRANSLATE_NOOP("QObject", "Sending log...");
    static constexpr const char *SENDLOG_DIALOG_SENT = QT_TRANSLATE_NOOP("QObject", "Log successfully sent");
    static constexpr const char *SENDLOG_DIALOG_ERROR =
        QT_TRANSLATE_NOOP("QObject", "Oops! An error occurred sending the log. Please try again later.");
    static constexpr const char *SETTINGS_CONTACTS_CONTACTS_PROBLEM =
        QT_TRANSLATE_NOOP("QObject", "Unable to access Contacts, please check Contacts' Privacy Settings in System Preferences");
    static constexpr const char *SETTINGS_CONTACTS_ENABLE = QT_TRANSLATE_NOOP("QObject", "Enable contacts");
    // {CLOUDSERVICE} occurs twice and {CONTACTSAPP} once, so the name of the address book program
    // is supplied at run time and not translated.
    static constexpr const char *SETTINGS_CONTACTS_DESC =
        QT_TRANSLATE_NOOP("QObject", "Your {CONTACTSAPP} address book will be kept in sync with your contacts in {CLOUDSERVICE} and with the address book on all your devices syncing with {CLOUDSERVICE}");
    static constexpr const char *SETTINGS_CONTACTS_OUTLOOK_FOLDER = QT_TRANSLATE_NOOP("QObject", "Outlook Contact Folder");
    static constexpr const char *SETTINGS_CONTACTS_OUTLOOK_SELECT = QT_TRANSLATE_NOOP("QObject", "Select...");
    static constexpr const char *SETTINGS_CONTACTS_OUTLOOK_SUBFOLDERS = QT_TRANSLATE_NOOP("QObject", "Include subfolders");

    // The first-run and upgrade wizards.
    static constexpr const char *FIRST_RUN_WIZARD_TITLE = QT_TRANSLATE_NOOP("QObject", "{APPNAME} - Your digital life, simplified");
    static constexpr const char *FIRST_RUN_WIZARD_CHOOSE_ROOT_FOLDER_TITLE =
        QT_TRANSLATE_NOOP("QObject", "Choose your {APPNAME} folder location");
    static constexpr const char *FIRST_RUN_WIZARD_CHOOSE_ROOT_FOLDER_DESC =
        QT_TRANSLATE_NOOP("QObject", "All of your content will be saved in it");
    static constexpr const char *FIRST_RUN_WIZARD_CHOOSE_ROOT_FOLDER_BROWSE = QT_TRANSLATE_NOOP("QObject", "Browse");
    static constexpr const char *FIRST_RUN_WIZARD_CHOOSE_ROOT_FOLDER_CREATION_ERROR =
        QT_TRANSLATE_NOOP("QObject", "Your folder cannot be created here. Please choose another location");
    // Same text as UPGRADE_WIZARD_SELECTIVE_SYNC_TITLE, so the titles share a translation. The
    // descriptions differ: the first run asks for a choice at once, the upgrade points to the
    // settings.
    static constexpr const char *FIRST_RUN_WIZARD_SELECTIVE_SYNC_TITLE = QT_TRANSLATE_NOOP("QObject", "Save space on your computer");
    static constexpr const char *FIRST_RUN_WIZARD_SELECTIVE_SYNC_DESC = QT_TRANSLATE_NOOP(
        "QObject", "Select only the folders that you want to keep in sync with this computer and save space");
    static constexpr const char *UPGRADE_WIZARD_TITLE = QT_TRANSLATE_NOOP("QObject", "{APPNAME} - What's new?");
    static constexpr const char *UPGRADE_WIZARD_MOVE_TO_MF_TITLE = QT_TRANSLATE_NOOP("QObject", "Take your stuff always with you");
    static constexpr const char *UPGRADE_WIZARD_MOVE_TO_MF_DESC = QT_TRANSLATE_NOOP(
        "QObject",
        "Move your photos, music and documents to the {APPNAME} folder and keep them accessible from all your devices");
    static constexpr const char *UPGRADE_WIZARD_SELECTIVE_SYNC_TITLE = QT_TRANSLATE_NOOP("QObject", "Save space on your computer");
    // The compiler joins adjacent literals into one key, so the break in the source does not show,
    // and the space after "folders" is needed to keep the words apart. The quoted label is that of
    // SETTINGS_SELSYNC_BUTTON.
    static constexpr const char *UPGRADE_WIZARD_SELECTIVE_SYNC_DESC =
        QT_TRANSLATE_NOOP("QObject", "You can choose in the settings, with \"Selective sync...\", which folders "
                                     "to keep in sync with this computer");
    static constexpr const char *UPGRADE_WIZARD_MOVE_WF_TITLE = QT_TRANSLATE_NOOP("QObject", "Keep all your folders in sync");
    // Speaks of the folders below, so the list has to stand under the text. {APPNAME} occurs
    // twice, once for what is synced and once for the destination.
    static constexpr const char *UPGRADE_WIZARD_MOVE_WF_DESC = QT_TRANSLATE_NOOP(
        "QObject", "Starting with this release, only the content inside the {APPNAME} folder is kept in sync with the "
                   "cloud. To continue synching the folders below with your cloud account, move them into your "
                   "{APPNAME} folder.");
    static constexpr const char *UPGRADE_WIZARD_NEXT = QT_TRANSLATE_NOOP("QObject", "Next");
    static constexpr const char *UPGRADE_WIZARD_SKIP = QT_TRANSLATE_NOOP("QObject", "Skip this action");
    // Shares its key with SETTINGS_MOVE_ROOT_FOLDER_BUTTON, so both get one translation, though
    // there the root folder itself moves and here the user's content moves into it.
    static constexpr const char *UPGRADE_WIZARD_MOVE = QT_TRANSLATE_NOOP("QObject", "Move");
    static constexpr const char *UPGRADE_WIZARD_LAUNCH = QT_TRANSLATE_NOOP("QObject", "Start {APPNAME}");
};

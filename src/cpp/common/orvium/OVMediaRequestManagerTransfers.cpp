/*
 * Sends item metadata and content to the server and fetches content and thumbnails from it, with
 * an OVRequestStatus as the result. A new item goes up in two steps: uploadItemMetaData stores the
 * guid from the server's answer in the item's record, and uploadItemData refuses to send content
 * without a guid. After an interruption, getItemResumeInfo asks how much the server holds, which
 * tells where the stream has to continue. Downloads write straight into the item's file, whose
 * current size decides where the next attempt starts. The transfers share m_connection, so request
 * headers, observer and cancel flag are set just before performRequest, and the last two are taken
 * back after it.
 */
#include "common/orvium/OVMediaRequestManager.h"

#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/ioStream/StringOutputStream.h"
#include "common/ioStream/TransferProgress.h"
#include "common/orvium/OVMediaRequestManagerParts.h"
#include "common/orvium/OVRequestStatusMapping.h"
#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/StringsUtils.h"
#include "qt/http/HttpConnection.h"
#include "common/orvium/DownloadOVSyncItem.h"
#include "common/event/EventSender.h"
#include "common/orvium/UploadOVSyncItem.h"

#include <easylogging++.h>

// The request manager's uploads and downloads.

namespace Corvane {

using RequestManagerParts::fillFormat;

// Filled with the server's base URL and the encoded guid, in that order.
const std::string getThumbnailFmt = "%s/sapi/download/thumbnail?action=get&fdoid=%s&type=s";

namespace {

// Both upload formats take the base URL first and m_sapiUri second; swapping the two arguments
// would still compile and give a broken address.
const char *const kUploadMetaDataFmt = "%s/sapi/upload/%s?action=save-metadata&responsetime=true&lastupdate=true";
// Shared by two requests: a POST to this address sends content, a GET asks how much of it has
// arrived.
const char *const kUploadDataFmt = "%s/sapi/upload/%s?action=save&lastupdate=true&acceptasynchronous=true";
const char *const kOctetStream = "application/octet-stream";

// Strips blanks and tabs at both ends, so "  0 " becomes "0". Other white space, such as a line
// break, stays.
std::string trimmed(const std::string &text)
{
    // Text of blanks only has no first character to keep; without the early return, substr would
    // get npos as its start and throw.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The "Range" of an offset answer, "bytes=0-<last byte held>". Anything else is unreadable: taking
// a number out of a range that does not start at the first byte, or out of text that is no
// number, would continue the upload at a place the server does not hold and leave a hole in it.
bool readHeldRange(const std::string &value, int64_t &last)
{
    // The first dash splits the range. "bytes=0-499" gives "bytes=0" and "499", so last becomes
    // 499; last is written only when the result is true.
    const size_t dash = value.find('-');
    if (dash == std::string::npos)
        return false;
    std::string first = trimmed(value.substr(0, dash));
    // The unit is optional: "0-499" is read like "bytes=0-499". The 6 is the length of "bytes=".
    if (first.rfind("bytes=", 0) == 0)
        first = trimmed(first.substr(6));
    const std::string end = trimmed(value.substr(dash + 1));
    // Eighteen digits fit in 64 bits, so stoll below can't throw for overflow, and the digits
    // check keeps it from throwing on text. A total after the range, as in "0-499/1000", is
    // refused because of the slash.
    if (first != "0" || end.empty() || end.size() > 18
        || end.find_first_not_of("0123456789") != std::string::npos)
        return false;
    last = std::stoll(end);
    return true;
}

} // namespace

// Sends the record as JSON and takes over the guid the server answers with. The record is changed
// only on success, and then only its guid; serverTime may be null.
OVRequestStatus OVMediaRequestManager::uploadItemMetaData(UploadOVSyncItem *item, long *serverTime, bool metadataOnly)
{
    // m_sapiUri is a segment of the upload path, so without it no valid address can be built.
    if (m_sapiUri.empty())
        return InternalError;
    if (!item) {
        LOG(ERROR) << "uploadItemMetaData" << ": invalid upload sapi item";
        return InvalidParam;
    }
    OVSyncItemInfo *record = item->getItem();
    if (!record) {
        LOG(ERROR) << "uploadItemMetaData" << ": invalid upload sapi item (no item info set)";
        return InvalidParam;
    }
    std::string body;
    // A record that can't be written as JSON is the caller's bad input, hence InvalidParam, and
    // nothing has been sent yet.
    if (!m_mediaParser.formatMediaItemMetaData(record, body, metadataOnly)) {
        LOG(ERROR) << "uploadItemMetaData" << ": error formatting item meta data as json object";
        return InvalidParam;
    }

    // The body is the JSON text, sent under the type the upload endpoint expects.
    m_connection->setRequestHeader("Content-Type", kOctetStream);
    // The answer is kept as text whatever the status, because handleHttpError gets it too when the
    // request fails.
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(fillFormat(kUploadMetaDataFmt, {syncUrl(), m_sapiUri}), POST,
                                                    body.c_str(), output, true, false);
    if (status != HttpOk)
        return handleHttpError(status, output.getString());
    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "Invalid empty response for sapi item metadata upload";
        return InvalidResponse;
    }

    std::string guid;
    int64_t lastUpdate = 0;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    // The parser fills a copy, so values from the answer, or half an answer when parsing fails,
    // don't overwrite the caller's record.
    OVSyncItemInfo answer(*record);
    bool parsed = m_itemParser->parseMediaAddItem(response, m_sapiArrayKey, guid, lastUpdate, parseStatus, &answer);
    // An answer without a guid is accepted when the record already has one, as with an update of a
    // known item.
    if (parsed && guid.empty() && record->getGuid().empty()) {
        // A new file without a guid could never have its content sent: that is no success.
        LOG(ERROR) << "uploadItemMetaData" << ": no item id in the answer for a new item";
        parsed = false;
    }
    if (parsed) {
        // An empty guid must not replace the one the record already holds.
        if (!guid.empty())
            record->setGuid(guid);
        if (serverTime)
            *serverTime = static_cast<long>(lastUpdate);
        return Success;
    }

    // Reached for an unreadable answer, for an error answer and for the missing guid above. The
    // mapping function passed along is the one for metadata codes; content uploads use another
    // list.
    return answerFailure("uploadItemMetaData", response, parseStatus, ": error parsing sapi return message",
                         OVRequestStatusMapping::fromUploadMetaDataError);
}

// Sends the stream from its current position to its end, then checks that the answer is about the
// same guid. The caller sets the position beforehand, for instance from getItemResumeInfo. What
// result holds counts only when Success is returned, since the parser writes to it before the guid
// is compared.
OVRequestStatus OVMediaRequestManager::uploadItemData(UploadOVSyncItem *item, long *serverTime, EventSender &sender,
                                                      HttpConnectionUploadObserver *observer, OVSyncItemInfo *result)
{
    if (m_sapiUri.empty())
        return InternalError;
    if (!item) {
        LOG(ERROR) << "uploadItemData" << ": invalid sync item";
        return InvalidParam;
    }
    OVSyncItemInfo *record = item->getItem();
    if (!record) {
        LOG(ERROR) << "uploadItemData" << ": no item info found in sync item";
        return InvalidParam;
    }
    const std::string guid = record->getGuid();
    // The guid comes from uploadItemMetaData, which therefore has to succeed first for a new item.
    if (guid.empty()) {
        LOG(ERROR) << "uploadItemData" << ": no guid found in item info";
        return InvalidParam;
    }
    FileInputStream *stream = item->getStream();
    if (!stream) {
        LOG(ERROR) << "uploadItemData" << ": invalid output stream in sync item";
        return InvalidParam;
    }
    // The full length of the file, not what is left of it: the range and the size header below
    // both need the whole.
    const int64_t totalSize = stream->getTotalSize();
    if (totalSize <= 0) {
        LOG(ERROR) << "uploadItemData" << ": invalid sync item stream (zero size stream attached)";
        return InvalidParam;
    }
    // A position at or past the end would announce a range with nothing in it.
    const int64_t position = stream->getPosition();
    if (position < 0 || position >= totalSize) {
        LOG(ERROR) << "uploadItemData" << ": stream position " << position << " leaves nothing of the " << totalSize
                   << " bytes to send";
        return InvalidParam;
    }
    // The answer has to go somewhere; finding that out after the upload would report a stored
    // file as a failure.
    if (!result) {
        LOG(ERROR) << "uploadItemData" << ": no item info for the server's answer";
        return InvalidParam;
    }

    // The configured upload endpoint is optional. When it is empty, or cleared here because it
    // would drop from https to http, the data goes to the sync URL.
    std::string uploadUrl = m_config->getUploadURL();
    if (!uploadUrl.empty() && isDowngrade(uploadUrl)) {
        LOG(WARNING) << "uploadItemData" << ": the upload endpoint is plain http while the server is https; "
                     << "the data goes to the server itself";
        uploadUrl.clear();
    }
    const std::string url = fillFormat(kUploadDataFmt, {uploadUrl.empty() ? syncUrl() : uploadUrl, m_sapiUri});
    const std::string name = record->getName();
    sender.fireTransportEvent(record->getSize(), SendDataBeginEvent, guid, name);
    // Only a continued upload announces a range. With position 400 and a total of 1000 the header
    // reads "bytes 400-999/1000": the last byte is counted from zero, hence the minus one.
    if (position > 0) {
        m_connection->setRequestHeader("Content-Range", "bytes " + std::to_string(position) + "-"
                                                            + std::to_string(totalSize - 1) + "/"
                                                            + std::to_string(totalSize));
        // The progress display starts where the server's copy ends.
        sender.fireTransportEvent(position, DataSentEvent, guid, name);
    }
    const std::string contentType = record->getContentType();
    // The server is given a general binary type when the record doesn't know its own.
    m_connection->setRequestHeader("Content-Type", contentType.empty() ? kOctetStream : contentType);
    m_connection->setRequestHeader("X-corvane-id", guid);
    m_connection->setRequestHeader("X-corvane-file-size", std::to_string(totalSize));

    // The observer belongs to the caller and is needed for this request only. It is removed right
    // after, before any return, so the connection doesn't keep a pointer that may outlive its
    // object.
    m_connection->setUploadObserver(observer);
    // Cancelling is allowed just while the content is on its way; later requests on the same
    // connection start with it off.
    m_connection->setCancelable(true);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(url, POST, *stream, output, true, false);
    m_connection->setCancelable(false);
    m_connection->setUploadObserver(nullptr);

    // Partial content counts as an accepted upload too, and its answer is parsed like that of a
    // 200.
    if (status != HttpOk && status != HttpPartialContent) {
        // A cancel is the user's wish and isn't logged as an error, but it still takes the failure
        // path, which sets the progress back to zero.
        if (status != HttpCanceled)
            LOG(ERROR) << "uploadItemData" << ": error sending upload request";
        sender.fireTransportEvent(0, DataSentEvent, guid, name);
        return handleHttpError(status, output.getString());
    }
    // This reports the bytes as sent, before the answer is read. A later return may still be a
    // failure, so the event alone doesn't prove that the item was stored.
    sender.fireTransportEvent(record->getSize(), DataSentEvent, guid, name);

    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "uploadItemData" << ": invalid sapi response";
        return InvalidResponse;
    }
    std::string answerId;
    int64_t lastUpdate = 0;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    // Unlike the metadata upload, this parses straight into the caller's object.
    if (m_itemParser->parseMediaAddItem(response, m_sapiArrayKey, answerId, lastUpdate, parseStatus, result)) {
        // Another item's answer must never be taken for this file's.
        if (answerId != guid) {
            LOG(ERROR) << "uploadItemData" << ": add item error: item id mismatch!";
            return InvalidResponse;
        }
        if (serverTime)
            *serverTime = static_cast<long>(lastUpdate);
        return Success;
    }

    std::string code;
    std::string message;
    // When the answer holds no server error either, it is simply unreadable, and the parser's own
    // status decides the result.
    if (!readServerError(response, code, message)) {
        LOG(ERROR) << "uploadItemData" << ": error parsing sapi return message";
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    LOG(ERROR) << "uploadItemData" << ": error " << code << " : " << message;
    const OVRequestStatus mapped = OVRequestStatusMapping::fromUploadDataError(code);
    // Of the upload data codes only SEC-1003 maps to this status. The refused key is reset so that
    // it isn't used again.
    if (mapped == InvalidValidationKey)
        resetValidationKey();
    return mapped;
}

// Checks the item in detail, with a log line for each fault, then leaves the question to
// getUploadItemOffset. When a check fails here, offset isn't touched, so the caller has to look at
// the status first.
OVRequestStatus OVMediaRequestManager::getItemResumeInfo(UploadOVSyncItem *item, int64_t *offset)
{
    if (m_sapiUri.empty())
        return InternalError;
    if (!item) {
        LOG(ERROR) << "getItemResumeInfo" << ": invalid sync item";
        return InvalidParam;
    }
    if (!item->getItem()) {
        LOG(ERROR) << "getItemResumeInfo" << ": no item info found in sync item";
        return InvalidParam;
    }
    if (!item->getStream()) {
        LOG(ERROR) << "getItemResumeInfo" << ": invalid output stream in sync item";
        return InvalidParam;
    }
    if (item->getStream()->getTotalSize() <= 0) {
        LOG(ERROR) << "getItemResumeInfo" << ": invalid sync item stream (zero size stream attached)";
        return InvalidParam;
    }
    if (item->getItem()->getGuid().empty()) {
        LOG(ERROR) << "getItemResumeInfo" << ": no guid found in item info";
        return InvalidParam;
    }
    return getUploadItemOffset(item, offset);
}

// Asks the server how much of the item it holds. The offset is the place to continue, totalSize
// when nothing is left to send, -1 when the upload has to start over, and 0 when the question
// itself failed.
OVRequestStatus OVMediaRequestManager::getUploadItemOffset(UploadOVSyncItem *item, int64_t *offset)
{
    // The caller may pass a null offset and use the status alone.
    auto setOffset = [offset](int64_t value) {
        if (offset)
            *offset = value;
    };
    // Set before the first return, so a failure never leaves an old value behind.
    setOffset(0);
    if (!item || !item->getItem() || !item->getStream()) {
        LOG(ERROR) << "getUploadItemOffset" << ": invalid sync item";
        return InvalidParam;
    }
    const int64_t totalSize = item->getStream()->getTotalSize();
    const std::string total = std::to_string(totalSize);

    m_connection->setRequestHeader("Content-Range", "bytes */" + total);
    m_connection->setRequestHeader("X-corvane-id", item->getItem()->getGuid());
    m_connection->setRequestHeader("X-corvane-file-size", total);
    StringOutputStream output;
    // Always asked at the sync URL, whichever URL takes the data.
    const HttpRequestStatus status =
        performRequest(fillFormat(kUploadDataFmt, {syncUrl(), m_sapiUri}), GET, nullptr, output, true, false);

    // This status means that the upload is unfinished, and the Range header of the answer tells
    // which bytes have arrived.
    if (status == HttpResumeIncomplete) {
        const auto range = m_responseHeaders.find("Range");
        int64_t last = 0;
        // Without a readable range the offset stays 0 and the status says why; no place is
        // guessed.
        if (range == m_responseHeaders.end() || !readHeldRange(range->second, last)) {
            LOG(ERROR) << "getUploadItemOffset" << ": error parsing HTTP range headers";
            return InvalidContentRange;
        }
        // Last is counted from zero, so 999 is the highest value possible for 1000 bytes. A value
        // of 1000 would mean 1001 bytes held.
        if (last >= totalSize) {
            // More than the file has: the server's copy is not this file's beginning.
            LOG(ERROR) << "getUploadItemOffset" << ": Resume is not possible, the server holds " << last + 1
                       << " bytes of a " << totalSize << " bytes item. Start from scratch";
            setOffset(-1);
            return UnknownMediaException;
        }
        setOffset(last);
        LOG(INFO) << "Item offset set to: " << last;
        return Success;
    }
    if (status != HttpOk) {
        LOG(ERROR) << "getUploadItemOffset" << ": error sending HTTP item resume info request [HTTP code: "
                   << int(status) << "]";
        return handleHttpError(status, output.getString());
    }

    const std::string &response = output.getString();
    // An answer of 200 can still carry an error in its body, so the body decides between a
    // finished upload and a refusal.
    if (m_mediaParser.checkErrorMessages(response)) {
        LOG(INFO) << "Resume is not needed, the upload was complete";
        // A stream placed at this offset would be refused by uploadItemData, so the caller has to
        // skip the upload when offset equals the size.
        setOffset(totalSize);
        return Success;
    }
    std::string code;
    std::string message;
    readServerError(response, code, message);
    LOG(ERROR) << "getUploadItemOffset" << ": SAPI error " << code << " : " << message;
    setOffset(-1);
    // Both branches end in the same status with offset -1. They differ in the log text and in the
    // reset of a refused validation key.
    if (code == "MED-1000" || code == "MED-1005") {
        LOG(ERROR) << "getUploadItemOffset" << ": Resume is not possible due to invalid server item: " << code
                   << ". Start from scratch";
    } else {
        LOG(ERROR) << "getUploadItemOffset" << ": Resume is not possible due to unexpected error: " << code
                   << ". Start from scratch";
        if (code == OVInvalidValidationKey)
            resetValidationKey();
    }
    return UnknownMediaException;
}

// Fetches the item's content into its file and continues a partial file where it ends. Expired
// tells the caller to get a new link, InvalidContentRange that the partial file can't be
// continued.
OVRequestStatus OVMediaRequestManager::downloadItem(DownloadOVSyncItem *item, EventSender &sender)
{
    if (!item) {
        LOG(ERROR) << "downloadItem" << ": invalid sync item";
        return InvalidParam;
    }
    OVSyncItemInfo *record = item->getItem();
    if (!record) {
        LOG(ERROR) << "downloadItem" << ": no item info found in sync item";
        return InvalidParam;
    }
    const std::string url = record->getRemoteItemUrl();
    // A missing link is treated like an outdated one, so the caller needs one way only to renew
    // it.
    if (url.empty()) {
        LOG(WARNING) << "No download url found in item info, consider as expired in order to update it...";
        return Expired;
    }
    FileOutputStream *stream = item->getStream();
    if (!stream) {
        LOG(ERROR) << "downloadItem" << ": invalid output stream in sync item";
        return InvalidParam;
    }

    const int64_t finalSize = record->getSize();
    const int64_t have = stream->size();
    // Bytes already in the file are taken as the beginning of the item. An empty file skips this
    // block and asks for the whole content.
    if (have > 0) {
        // Tested before the comparisons below, which would otherwise report a missing size as an
        // oversized file.
        if (finalSize == 0) {
            LOG(ERROR) << "downloadItem" << ": item info has zero size - can't complete download request";
            return InvalidParam;
        }
        // Asking for more would give a range that starts past the end: with 1000 of 1000 bytes
        // held, "bytes=1000-999".
        if (have == finalSize) {
            LOG(WARNING) << "downloadItem" << ": partial item is already the whole content, no download is done";
            return Success;
        }
        if (have > finalSize) {
            LOG(ERROR) << "downloadItem" << ": partial item downloaded is bigger (" << have
                       << " bytes) than the final item size (" << finalSize << " bytes)";
            LOG(INFO) << "item '" << record->getId() << "' can't be resumed, will be downloaded from scratch next time";
            return InvalidContentRange;
        }
        // With 300 of 1000 bytes held the request is "bytes=300-999": the held bytes are 0 to 299,
        // and both ends are included.
        m_connection->setRequestHeader("Range",
                                       "bytes=" + std::to_string(have) + "-" + std::to_string(finalSize - 1));
    }

    const std::string guid = record->getGuid();
    const std::string name = record->getName();
    // The full size is announced first and the held bytes after it, so a continued download
    // doesn't show as starting at zero.
    sender.fireTransportEvent(finalSize, ReceiveDataBeginEvent, guid, name);
    if (have > 0)
        sender.fireTransportEvent(have, DataReceivedEvent, guid, name);

    m_connection->setCancelable(true);
    const HttpRequestStatus status = performRequest(url, GET, nullptr, *stream, false, false);
    m_connection->setCancelable(false);

    if (status == HttpOk || status == HttpPartialContent) {
        // Whatever the answer says, the file is only complete when it holds the item's bytes and
        // no others.
        const int64_t held = stream->size();
        // A 200 to a range request means that the body starts at byte 0, not at the end of the
        // partial file. This is tested before the sizes, which alone couldn't tell that the
        // content is misplaced.
        if (have > 0 && status == HttpOk) {
            LOG(ERROR) << "downloadItem" << ": the whole item was sent where the bytes from " << have
                       << " on were asked for; the partial item can't be continued";
            sender.fireTransportEvent(0, DataReceivedEvent, guid, name);
            return InvalidContentRange;
        }
        // A negative size switches both size checks off, as there is nothing to compare with. A
        // size of zero is checked and allows no bytes.
        if (finalSize >= 0 && held < finalSize) {
            LOG(ERROR) << "downloadItem" << ": the answer ended after " << held << " of " << finalSize << " bytes";
            sender.fireTransportEvent(0, DataReceivedEvent, guid, name);
            return InvalidResponse;
        }
        if (finalSize >= 0 && held > finalSize) {
            LOG(ERROR) << "downloadItem" << ": " << held << " bytes received for an item of " << finalSize << " bytes";
            sender.fireTransportEvent(0, DataReceivedEvent, guid, name);
            return InvalidContentRange;
        }
        sender.fireTransportEvent(finalSize, DataReceivedEvent, guid, name);
        return Success;
    }

    // A cancel differs from other failures only in the log level; the progress is set back in both
    // cases.
    if (status == HttpCanceled)
        LOG(INFO) << "downloadItem" << ": downloading item canceled by the user (http status = " << int(status) << ")";
    else
        LOG(ERROR) << "downloadItem" << ": error downloading item (http status = " << int(status) << ")";
    sender.fireTransportEvent(0, DataReceivedEvent, guid, name);
    // A refused link has expired: the caller reads the item again for a fresh one.
    if (status == HttpForbidden)
        return Expired;
    // The response was directed to the item's file, so there is no text to hand over for an error
    // code.
    return handleHttpError(status, std::string());
}

// Writes the preview of one item to the stream. No item record is needed, and no events are sent.
OVRequestStatus OVMediaRequestManager::downloadThumbail(const std::string &guid, FileOutputStream *stream)
{
    if (guid.empty()) {
        LOG(ERROR) << "downloadThumbail" << ": empty guid";
        return InvalidParam;
    }
    if (!stream) {
        LOG(ERROR) << "downloadThumbail" << ": invalid output stream";
        return InvalidParam;
    }
    // Guids are decimal; encoding keeps them as they are and keeps anything else a value.
    const std::string url = fillFormat(getThumbnailFmt, {syncUrl(), StringsUtils::urlEncode(guid)});
    // The thumbnail address contains no m_sapiUri, so that isn't checked here as it is for
    // uploads.
    const HttpRequestStatus status = performRequest(url, GET, nullptr, *stream, true, true);
    // Many items have no preview: a 404 is an answer, not a fault.
    if (status != HttpOk && status != HttpNotFound)
        LOG(WARNING) << "Error downloading thumbnail (http status = " << int(status) << ")";
    // Every status passes through here, the 404 included, so the caller can still tell a missing
    // preview from a fetched one.
    return handleHttpError(status, std::string());
}

} // namespace Corvane
